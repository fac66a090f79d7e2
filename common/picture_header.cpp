// picture_header::read: each format's header read where the decoder reads
// it, through a window on the file, never the whole file.

#include "picture_header.hpp"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "picture_bytes.hpp"

namespace picture_header {
namespace {

std::optional<Declared> sized(int64_t width, int64_t height, int bytes_per_sample = 1) {
    Declared d;
    d.width = width;
    d.height = height;
    d.bytes_per_sample = bytes_per_sample;
    return d;
}

int bytes_for_bits(int64_t bits) { return bits > 32 ? 8 : bits > 16 ? 4 : bits > 8 ? 2 : 1; }

// JPEG: the first frame header (SOF), the first scan (SOS) after it, and for
// a progressive one every scan to the end. Like the decoder, bytes that stand
// where a marker should are passed over, and each segment is stepped over by
// its length. The decoder reads its header up to the first scan: where the
// file or its end-of-image marker comes first, it finds no picture (the
// whole file gone through, past a run of zeros of any length), and nor does
// this reader: `no_scan`.
std::optional<Declared> jpeg(Bytes& b, int64_t scan_limit) {
    std::optional<Declared> found;
    bool scan = false;
    int64_t pos = 2;
    for (;;) {
        int64_t p = b.next_ff(pos);
        if (p < 0) break;
        while (b.at(p + 1) == 0xff) ++p;
        const int m = b.at(p + 1);
        if (m < 0 || m == 0xd9) break;  // the end, or end of image
        if (m == 0x00 || m == 0x01 || m == 0xd8 || (m >= 0xd0 && m <= 0xd7)) {
            pos = p + 2;  // data, or a marker without a length
            continue;
        }
        if (m == 0xda) scan = true;
        if (m == 0xda && found && !found->progressive) return found;
        const int64_t length = b.be(p + 2, 2);
        if (length < 2 || !b.has(p + 2, 2)) return found;
        const bool sof = m >= 0xc0 && m <= 0xcf && m != 0xc4 && m != 0xc8 && m != 0xcc;
        if (sof && !found) {
            if (!b.has(p + 4, 5)) break;
            found = sized(b.be(p + 7, 2), b.be(p + 5, 2), b.at(p + 4) > 8 ? 2 : 1);
            found->progressive = (m & 3) == 2;
        }
        if (m == 0xda && found && ++found->scans > scan_limit) return found;
        pos = p + 2 + length;
    }
    if (!scan) {
        if (!found) found = sized(0, 0);
        found->no_scan = true;
    }
    return found;
}

std::optional<Declared> png(Bytes& b) {
    if (!b.starts(12, "IHDR", 4) || !b.has(16, 10)) return std::nullopt;
    return sized(b.be(16, 4), b.be(20, 4), b.at(24) == 16 ? 2 : 1);
}

std::optional<Declared> webp(Bytes& b) {
    const int64_t data = 20;
    if (b.starts(12, "VP8 ", 4) && b.be(data + 3, 3) == 0x9d012a)
        return sized(b.le(data + 6, 2) & 0x3fff, b.le(data + 8, 2) & 0x3fff);
    if (b.starts(12, "VP8L", 4) && b.at(data) == 0x2f) {
        const uint64_t bits = b.le(data + 1, 4);
        return sized((bits & 0x3fff) + 1, ((bits >> 14) & 0x3fff) + 1);
    }
    if (b.starts(12, "VP8X", 4) && b.has(data, 10)) return sized(b.le(data + 4, 3) + 1, b.le(data + 7, 3) + 1);
    return std::nullopt;
}

// TIFF, classic or BigTIFF: the first directory, the page the library reads.
std::optional<Declared> tiff(Bytes& b) {
    const bool little = b.at(0) == 'I';
    const auto num = [&](int64_t at, int n) -> uint64_t { return little ? b.le(at, n) : b.be(at, n); };
    const bool big = num(2, 2) == 43;
    const int offset_size = big ? 8 : 4;
    const int64_t dir = int64_t(num(big ? 8 : 4, offset_size));
    const uint64_t count = num(dir, big ? 8 : 2);
    if (!b.has(dir, big ? 8 : 2) || count > 4096) return std::nullopt;
    int64_t width = -1, height = -1, bits = 8;
    const int entry_size = big ? 20 : 12;
    for (uint64_t i = 0; i < count; ++i) {
        const int64_t entry = dir + (big ? 8 : 2) + int64_t(i) * entry_size;
        const uint64_t tag = num(entry, 2), type = num(entry + 2, 2);
        const int64_t value = entry + 4 + offset_size;
        const int64_t first = int64_t(type == 3 ? num(value, 2) : type == 16 ? num(value, 8) : num(value, 4));
        if (tag == 256) width = first;
        if (tag == 257) height = first;
        if (tag == 258) {  // bits per sample: inline when one value, else at an offset
            const uint64_t n = num(entry + 4, offset_size);
            bits = n * 2 <= uint64_t(offset_size) ? int64_t(num(value, 2))
                                                  : int64_t(num(int64_t(num(value, offset_size)), 2));
        }
    }
    if (width < 0 || height < 0) return std::nullopt;
    return sized(width, height, bytes_for_bits(bits));
}

std::optional<Declared> bmp(Bytes& b) {
    if (!b.has(14, 12)) return std::nullopt;
    if (b.le(14, 4) == 12) return sized(b.le(18, 2), b.le(20, 2));
    const auto signed32 = [&](int64_t at) { return int64_t(int32_t(uint32_t(b.le(at, 4)))); };
    const int64_t height = signed32(22);
    return sized(signed32(18), height < 0 ? -height : height);
}

// Netpbm's text headers: whitespace-separated numbers, # to the end of a line
// a comment.
class Tokens {
public:
    Tokens(Bytes& b, int64_t from) : b_(b), pos_(from) {}
    std::string next() {
        std::string word;
        for (int c; (c = b_.at(pos_)) >= 0 && word.size() < 64; ++pos_) {
            if (c == '#' && word.empty()) {
                while ((c = b_.at(pos_)) >= 0 && c != '\n' && c != '\r') ++pos_;
                continue;
            }
            if (c == 0 || std::strchr(" \t\r\n\v\f", c)) {
                if (!word.empty()) break;
                continue;
            }
            word += char(c);
        }
        return word;
    }
    int64_t number() {
        const std::string word = next();
        if (word.empty() || word.size() > 18 || word.find_first_not_of("0123456789") != std::string::npos) return -1;
        return std::stoll(word);
    }

private:
    Bytes& b_;
    int64_t pos_;
};

std::optional<Declared> pnm(Bytes& b) {
    const int kind = b.at(1);
    Tokens t(b, 2);
    if (kind == '7') {  // PAM: WIDTH, HEIGHT, DEPTH, MAXVAL, ... ENDHDR
        Declared d;
        int64_t maxval = 255;
        for (int i = 0; i < 64; ++i) {
            const std::string key = t.next();
            if (key.empty() || key == "ENDHDR") break;
            if (key == "TUPLTYPE") continue;
            if (key == "WIDTH") d.width = t.number();
            if (key == "HEIGHT") d.height = t.number();
            if (key == "DEPTH") d.channels = int(std::min<int64_t>(t.number(), 1 << 16));
            if (key == "MAXVAL") maxval = t.number();
        }
        if (d.width < 0 || d.height < 0) return std::nullopt;
        d.bytes_per_sample = maxval > 255 ? 2 : 1;
        return d;
    }
    const int64_t width = t.number(), height = t.number();
    const int64_t maxval = kind == '1' || kind == '4' ? 1 : t.number();
    if (width < 0 || height < 0) return std::nullopt;
    return sized(width, height, maxval > 255 ? 2 : 1);
}

std::optional<Declared> pfm(Bytes& b) {
    Tokens t(b, 2);
    const int64_t width = t.number(), height = t.number();
    if (width < 0 || height < 0) return std::nullopt;
    return sized(width, height, 4);
}

// Radiance HDR: header lines up to an empty one, then "-Y rows +X columns"
// (or another orientation, columns first when X comes first).
std::optional<Declared> hdr(Bytes& b) {
    std::string line;
    bool blank = false;
    for (int64_t pos = 0; pos < (1 << 16); ++pos) {
        const int c = b.at(pos);
        if (c < 0) return std::nullopt;
        if (c != '\n') {
            line += char(c);
            continue;
        }
        if (blank) {
            char a[3] = {}, x[3] = {};
            long long first = -1, second = -1;
            if (std::sscanf(line.c_str(), "%2s %lld %2s %lld", a, &first, x, &second) != 4) return std::nullopt;
            return a[1] == 'Y' ? sized(second, first, 4) : sized(first, second, 4);
        }
        blank = line.empty();
        line.clear();
    }
    return std::nullopt;
}

// OpenEXR: the first header's attributes, up to its data window.
std::optional<Declared> exr(Bytes& b) {
    int64_t pos = 8;
    const auto text = [&](int64_t& p) {
        std::string s;
        for (int c; (c = b.at(p)) > 0 && s.size() < 256; ++p) s += char(c);
        ++p;
        return s;
    };
    for (int i = 0; i < 1024; ++i) {
        const std::string name = text(pos);
        if (name.empty()) return std::nullopt;
        const std::string type = text(pos);
        const int64_t size = int64_t(b.le(pos, 4));
        pos += 4;
        if (name == "dataWindow" && type == "box2i" && b.has(pos, 16)) {
            const auto s32 = [&](int64_t at) { return int64_t(int32_t(uint32_t(b.le(at, 4)))); };
            return sized(s32(pos + 8) - s32(pos) + 1, s32(pos + 12) - s32(pos + 4) + 1, 4);
        }
        if (size < 0 || !b.has(pos, size)) return std::nullopt;
        pos += size;
    }
    return std::nullopt;
}

// JPEG 2000: a codestream's SIZ segment, or a JP2 file's image header box.
std::optional<Declared> j2k(Bytes& b, int64_t siz) {
    if (!b.has(siz, 42)) return std::nullopt;
    return sized(int64_t(b.be(siz + 6, 4)) - b.be(siz + 14, 4), int64_t(b.be(siz + 10, 4)) - b.be(siz + 18, 4),
                 bytes_for_bits((b.at(siz + 40) & 0x7f) + 1));
}

std::optional<Declared> jp2(Bytes& b) {
    int64_t pos = 0, end = INT64_MAX;
    for (int i = 0; i < 1024 && b.has(pos, 8) && pos < end; ++i) {
        int64_t length = b.be(pos, 4), header = 8;
        if (length == 1) {
            length = int64_t(b.be(pos + 8, 4)) << 32 | b.be(pos + 12, 4);
            header = 16;
        }
        if (b.starts(pos + 4, "jp2h", 4)) {  // a box of boxes: look inside
            end = length ? pos + length : INT64_MAX;
            pos += header;
            continue;
        }
        if (b.starts(pos + 4, "ihdr", 4))
            return sized(b.be(pos + 12, 4), b.be(pos + 8, 4), bytes_for_bits((b.at(pos + 18) & 0x7f) + 1));
        if (b.starts(pos + 4, "jp2c", 4)) return j2k(b, pos + header + 2);
        if (length < header) return std::nullopt;
        pos += length;
    }
    return std::nullopt;
}

// What the parser found, as `format`, with what its decoder holds beside.
std::optional<Declared> as(Format format, std::optional<Declared> found, int decoder_bytes = 0) {
    if (found) {
        found->format = format;
        found->decoder_bytes = decoder_bytes;
    }
    return found;
}

std::optional<Declared> identify(Bytes& b, int64_t scan_limit) {
    if (b.starts(0, "\xff\xd8\xff", 3)) {  // what the library takes for a JPEG
        std::optional<Declared> found = as(Format::jpeg, jpeg(b, scan_limit));
        // Every coefficient, 2 bytes, of up to 3 full-size components.
        if (found && found->progressive) found->decoder_bytes = 6;
        return found;
    }
    if (b.starts(0, "\x89PNG\r\n\x1a\n", 8)) return as(Format::png, png(b));
    if (b.starts(0, "RIFF", 4) && b.starts(8, "WEBP", 4)) return as(Format::webp, webp(b), 4);  // its RGBA
    if (b.starts(0, "II", 2) || b.starts(0, "MM", 2)) {
        const int v = b.starts(0, "II", 2) ? b.at(2) : b.at(3);
        if (v == 42 || v == 43) return as(Format::tiff, tiff(b));
    }
    if (b.starts(0, "BM", 2)) return as(Format::bmp, bmp(b));
    if (b.at(0) == 'P' && b.at(1) == '7') return as(Format::pam, pnm(b));
    if (b.at(0) == 'P' && b.at(1) >= '1' && b.at(1) <= '6') return as(Format::pnm, pnm(b));
    if ((b.starts(0, "PF", 2) || b.starts(0, "Pf", 2)) && b.at(2) > 0 && std::strchr(" \t\r\n", b.at(2)))
        return as(Format::pfm, pfm(b), 24);  // read as float, then converted
    if (b.starts(0, "\x59\xa6\x6a\x95", 4)) return as(Format::sun_raster, sized(b.be(4, 4), b.be(8, 4)));
    if (b.starts(0, "#?RADIANCE", 10) || b.starts(0, "#?RGBE", 6)) return as(Format::radiance_hdr, hdr(b), 24);
    if (b.starts(0, "\x76\x2f\x31\x01", 4)) return as(Format::openexr, exr(b), 12);
    // 32 bits a sample, of up to 4 components.
    if (b.starts(0, "\xff\x4f\xff\x51", 4)) return as(Format::jpeg2000, j2k(b, 2), 16);
    if (b.starts(0, "\x00\x00\x00\x0cjP  \r\n\x87\n", 12)) return as(Format::jpeg2000, jp2(b), 16);
    return std::nullopt;
}

}  // namespace

std::optional<Declared> read(int fd, int64_t scan_limit) {
    Bytes b(fd);
    return identify(b, scan_limit);
}

}  // namespace picture_header
