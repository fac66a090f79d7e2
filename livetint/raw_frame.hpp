#pragma once
// A camera's frame as the driver hands it over, turned into 8-bit BGR here:
// every line where the driver's line length puts it, 4:2:2 and 4:2:0 chroma
// at odd sizes too (a line then holds one sample past the edge), planes in
// their order. The library's own conversions assume lines of its own length
// and take NV12 for RGB, so livetint converts the raw frame itself.

#include <cstddef>
#include <cstdint>
#include <string>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "jpeg_frame.hpp"

// A pixel format by its four characters, as V4L2 names it.
constexpr uint32_t fourcc(char a, char b, char c, char d) {
    return static_cast<uint32_t>(static_cast<unsigned char>(a)) | static_cast<uint32_t>(static_cast<unsigned char>(b)) << 8 |
           static_cast<uint32_t>(static_cast<unsigned char>(c)) << 16 | static_cast<uint32_t>(static_cast<unsigned char>(d)) << 24;
}

// Its four characters, for a message ("NV12"); unprintable ones as '?'.
inline std::string fourcc_name(uint32_t code) {
    std::string name;
    for (int i = 0; i < 4; ++i) {
        const char c = static_cast<char>((code >> (8 * i)) & 0xFF);
        name += c >= 0x20 && c < 0x7F ? c : '?';
    }
    while (!name.empty() && name.back() == ' ') name.pop_back();
    return name;
}

// How a frame lies in the driver's buffer: its format, its size in pixels
// and the bytes from one line to the next (of the first plane, for planar
// formats; 0 for compressed ones).
struct RawLayout {
    uint32_t format;
    int width, height;
    size_t line_bytes;
};

// Turns raw frames of one layout into BGR, into one buffer of its own that
// every frame reuses: the frame handed back shares it.
class RawFrames {
public:
    // The formats it converts, in the order livetint asks the driver for them.
    static constexpr uint32_t formats[] = {
        fourcc('B', 'G', 'R', '3'), fourcc('R', 'G', 'B', '3'), fourcc('Y', 'V', '1', '2'), fourcc('Y', 'U', '1', '2'),
        fourcc('Y', 'U', 'Y', 'V'), fourcc('U', 'Y', 'V', 'Y'), fourcc('N', 'V', '1', '2'), fourcc('N', 'V', '2', '1'),
        fourcc('X', 'R', '2', '4'), fourcc('A', 'R', '2', '4'), fourcc('M', 'J', 'P', 'G'), fourcc('J', 'P', 'E', 'G'),
        fourcc('G', 'R', 'E', 'Y'),
    };

    explicit RawFrames(const RawLayout& layout) : layout_(layout) {}

    // Whether frames of this layout can be converted: a known format, lines
    // long enough for its pixels. (YU12 and YV12 only with lines of the
    // frame's width and even sizes, as the library lays out their planes.)
    bool convertible() const { return layout_.width > 0 && layout_.height > 0 && (compressed() || needed_bytes() > 0); }

    // Converts the `size` bytes at `bytes` into `frame` (BGR, the layout's
    // size; an MJPEG frame at the size it decodes to). Returns false, `frame`
    // then undefined, for a frame too short for the layout, or an MJPEG
    // frame that is not whole.
    bool convert(const uchar* bytes, size_t size, cv::Mat& frame) {
        if (compressed()) {
            if (!decode_jpeg_frame(cv::Mat(1, static_cast<int>(size), CV_8U, const_cast<uchar*>(bytes)), {}, full_))
                return false;
            frame = full_;
            return true;
        }
        const size_t needed = needed_bytes();
        if (needed == 0 || size < needed) return false;
        uchar* base = const_cast<uchar*>(bytes);
        const int w = layout_.width, h = layout_.height, w2 = (w + 1) / 2 * 2, h2 = (h + 1) / 2 * 2;
        const size_t line = layout_.line_bytes;
        switch (layout_.format) {
        case fourcc('Y', 'U', 'Y', 'V'):
        case fourcc('U', 'Y', 'V', 'Y'):  // whole pairs, the last one's second pixel past the edge
            cv::cvtColor(cv::Mat(h, w2, CV_8UC2, base, line), full_,
                         layout_.format == fourcc('Y', 'U', 'Y', 'V') ? cv::COLOR_YUV2BGR_YUYV : cv::COLOR_YUV2BGR_UYVY);
            break;
        case fourcc('N', 'V', '1', '2'):
        case fourcc('N', 'V', '2', '1'):
            // At an odd height the luma plane's line past the edge is the
            // first chroma line: converted, then cut off.
            cv::cvtColorTwoPlane(cv::Mat(h2, w2, CV_8U, base, line), cv::Mat(h2 / 2, w2 / 2, CV_8UC2, base + line * h, line),
                                 full_, layout_.format == fourcc('N', 'V', '1', '2') ? cv::COLOR_YUV2BGR_NV12 : cv::COLOR_YUV2BGR_NV21);
            break;
        case fourcc('Y', 'U', '1', '2'):
        case fourcc('Y', 'V', '1', '2'):
            cv::cvtColor(cv::Mat(h * 3 / 2, w, CV_8U, base), full_,
                         layout_.format == fourcc('Y', 'U', '1', '2') ? cv::COLOR_YUV2BGR_IYUV : cv::COLOR_YUV2BGR_YV12);
            break;
        case fourcc('R', 'G', 'B', '3'): cv::cvtColor(cv::Mat(h, w, CV_8UC3, base, line), full_, cv::COLOR_RGB2BGR); break;
        case fourcc('B', 'G', 'R', '3'): cv::Mat(h, w, CV_8UC3, base, line).copyTo(full_); break;
        case fourcc('X', 'R', '2', '4'):
        case fourcc('A', 'R', '2', '4'): cv::cvtColor(cv::Mat(h, w, CV_8UC4, base, line), full_, cv::COLOR_BGRA2BGR); break;
        case fourcc('G', 'R', 'E', 'Y'): cv::cvtColor(cv::Mat(h, w, CV_8U, base, line), full_, cv::COLOR_GRAY2BGR); break;
        default: return false;
        }
        frame = full_.cols == w && full_.rows == h ? full_ : full_(cv::Rect(0, 0, w, h));
        return true;
    }

    // What the camera sends, for a message: "NV12 frames of 641×481".
    std::string describe() const {
        return fourcc_name(layout_.format) + " frames of " + std::to_string(layout_.width) + "\u00D7" +
               std::to_string(layout_.height);
    }

private:
    bool compressed() const {
        return layout_.format == fourcc('M', 'J', 'P', 'G') || layout_.format == fourcc('J', 'P', 'E', 'G');
    }

    // The bytes a whole frame takes in the buffer; 0 where the layout cannot be converted.
    size_t needed_bytes() const {
        const size_t w = static_cast<size_t>(layout_.width), h = static_cast<size_t>(layout_.height);
        const size_t w2 = (w + 1) / 2 * 2, h2 = (h + 1) / 2 * 2, line = layout_.line_bytes;
        const auto lines = [&](size_t pixel_bytes, size_t rows) { return line >= pixel_bytes ? line * (rows - 1) + pixel_bytes : 0; };
        switch (layout_.format) {
        case fourcc('Y', 'U', 'Y', 'V'):
        case fourcc('U', 'Y', 'V', 'Y'): return lines(w2 * 2, h);
        case fourcc('N', 'V', '1', '2'):
        case fourcc('N', 'V', '2', '1'): return line >= w2 ? line * (h + h2 / 2 - 1) + w2 : 0;
        case fourcc('Y', 'U', '1', '2'):
        case fourcc('Y', 'V', '1', '2'): return line == w && w % 2 == 0 && h % 2 == 0 ? w * h * 3 / 2 : 0;
        case fourcc('R', 'G', 'B', '3'):
        case fourcc('B', 'G', 'R', '3'): return lines(w * 3, h);
        case fourcc('X', 'R', '2', '4'):
        case fourcc('A', 'R', '2', '4'): return lines(w * 4, h);
        case fourcc('G', 'R', 'E', 'Y'): return lines(w, h);
        default: return 0;
        }
    }

    RawLayout layout_;
    cv::Mat full_;  // the converted frame, past the edge too where the format covers more
};
