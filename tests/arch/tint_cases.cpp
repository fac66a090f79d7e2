// The tint's output on a fixed set of cases, byte for byte, so that two
// builds (two architectures, or the two builds of the tint on one) can be
// compared with cmp: scripts/check-arch.sh compares every architecture's
// with amd64's.
//   tint-cases [FILE]
// Prints one line a case, "NAME BYTES HASH" (64-bit FNV-1a of every byte of
// the case's buffer after the tint, its padding and guard bytes included), and
// a last line "cases N"; with FILE, writes those buffers there one after
// another. Exit status 1 when a guard byte or a pad byte was written.
// The pictures are made here from a seed with arithmetic of fixed width, so
// every architecture starts from the same bytes.

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "fixtures.hpp"
#include "saturate_sv.hpp"

namespace {

constexpr uint8_t kGuard = 0xA5;

// xorshift32: the same sequence wherever uint32_t is 32 bits wide.
struct Bytes {
    uint32_t state;
    uint8_t next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<uint8_t>(state >> 24);
    }
};

uint64_t fnv1a(const std::vector<uint8_t>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (uint8_t b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

struct Picture {
    std::string name;
    cv::Mat bgr;
};

std::vector<Picture> pictures() {
    std::vector<Picture> all;
    uint32_t seed = 1;
    for (int width : {1, 2, 15, 16, 17, 31, 32, 33, 49, 50, 51, 52, 63, 64, 65, 100, 101, 127, 128, 129, 151, 640, 1921})
        for (int height : {1, 3}) {
            cv::Mat m(height, width, CV_8UC3);
            Bytes bytes{seed++ * 2654435761u};
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < 3 * width; ++x) m.ptr<uint8_t>(y)[x] = bytes.next();
            all.push_back({"noise" + std::to_string(width) + "x" + std::to_string(height), m});
        }
    cv::Mat ramp(17, 256, CV_8UC3);
    for (int y = 0; y < ramp.rows; ++y)
        for (int x = 0; x < ramp.cols; ++x) ramp.at<cv::Vec3b>(y, x) = cv::Vec3b(uint8_t(x), uint8_t(255 - x), uint8_t(x ^ y));
    all.push_back({"ramp256x17", ramp});
    all.push_back({"white50x2", cv::Mat(2, 50, CV_8UC3, cv::Scalar::all(255))});
    all.push_back({"black0x0", cv::Mat(0, 0, CV_8UC3)});
    all.push_back({"shapes", fixtures::shapes_picture()});
    all.push_back({"stripes", fixtures::stripes_picture()});
    all.push_back({"wide_stripes1001", fixtures::wide_stripes_picture(1001, 5)});
    return all;
}

// One layout of a picture in a buffer with guard bytes round it: the tint
// must leave the guards, and the padding of padded rows, as they were.
struct Case {
    std::string name;
    std::vector<uint8_t> buffer;
    std::vector<bool> tintable;  // the bytes that belong to the picture's pixels
};

// whole: its own continuous buffer; view: the middle of a larger picture;
// padded: rows of an odd stride (3 * width + 5 bytes).
Case tint(const Picture& p, const std::string& layout) {
    const int rows = p.bgr.rows, cols = p.bgr.cols, row_bytes = 3 * cols;
    const int margin = layout == "view" ? 2 : 0;  // pixels of the larger picture on each side
    const size_t step = layout == "padded" ? size_t(row_bytes + 5) : size_t(3 * (cols + 2 * margin));
    const size_t guard = 16, body = step * size_t(rows + 2 * margin);
    Case c{p.name + "/" + layout, std::vector<uint8_t>(guard + body + guard, kGuard),
           std::vector<bool>(guard + body + guard, false)};
    uint8_t* origin = c.buffer.data() + guard + step * margin + 3 * margin;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < row_bytes; ++x) {
            origin[y * step + x] = p.bgr.ptr<uint8_t>(y)[x];
            c.tintable[size_t(origin - c.buffer.data()) + y * step + x] = true;
        }
    if (rows > 0 && cols > 0) {
        cv::Mat view(rows, cols, CV_8UC3, origin, step);
        saturate_sv(view);
    }
    return c;
}

}  // namespace

int main(int argc, char** argv) {
    std::ofstream out;
    if (argc > 1) out.open(argv[1], std::ios::binary);
    int cases = 0, faults = 0;
    for (const Picture& p : pictures())
        for (const char* layout : {"whole", "view", "padded"}) {
            const Case c = tint(p, layout);
            for (size_t i = 0; i < c.buffer.size(); ++i)
                if (!c.tintable[i] && c.buffer[i] != kGuard) {
                    std::printf("%s: byte %zu outside the picture written\n", c.name.c_str(), i);
                    ++faults;
                    break;
                }
            std::printf("%s %zu %016llx\n", c.name.c_str(), c.buffer.size(), (unsigned long long)fnv1a(c.buffer));
            if (out) out.write(reinterpret_cast<const char*>(c.buffer.data()), std::streamsize(c.buffer.size()));
            ++cases;
        }
    std::printf("cases %d\n", cases);
    return faults ? 1 : 0;
}
