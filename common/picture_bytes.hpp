#pragma once
// A picture file's bytes by offset, for reading its header: through one
// window of 64 KiB that pread refills, never the whole file, and never a
// sparse file's holes.

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <vector>

namespace picture_header {

// The file's bytes by offset, read through one 64 KiB window.
class Bytes {
public:
    explicit Bytes(int fd) : fd_(fd), window_(1 << 16) {}

    // The byte at `at`, or -1 past the end (or on a read error).
    int at(int64_t at) {
        if (at < 0) return -1;
        if (at < start_ || at >= start_ + length_) fill(at);
        return at < start_ + length_ ? window_[at - start_] : -1;
    }
    bool has(int64_t at, int64_t n) { return n <= 0 || this->at(at + n - 1) >= 0; }

    uint32_t be(int64_t at, int n) {
        uint32_t v = 0;
        for (int i = 0; i < n; ++i) v = v << 8 | uint32_t(this->at(at + i) & 0xff);
        return v;
    }
    uint64_t le(int64_t at, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | uint64_t(this->at(at + i) & 0xff);
        return v;
    }
    bool starts(int64_t at, const char* text, size_t n) {
        for (size_t i = 0; i < n; ++i)
            if (this->at(at + int64_t(i)) != static_cast<unsigned char>(text[i])) return false;
        return true;
    }
    // Where the next 0xFF byte at or after `from` stands, or -1. The holes
    // of a sparse file hold zeros only: they are stepped over, not read.
    int64_t next_ff(int64_t from) {
        for (;;) {
            if (at(from) < 0) return -1;
            const unsigned char* begin = window_.data() + (from - start_);
            const void* found = std::memchr(begin, 0xff, size_t(start_ + length_ - from));
            if (found) return from + (static_cast<const unsigned char*>(found) - begin);
            from = start_ + length_;
#ifdef SEEK_DATA
            const off_t data = lseek(fd_, off_t(from), SEEK_DATA);
            if (data < 0 && errno == ENXIO) return -1;  // nothing but a hole to the end
            if (data > off_t(from)) from = int64_t(data);
#endif
        }
    }

private:
    void fill(int64_t at) {
        start_ = at;
        length_ = 0;
        for (;;) {
            const ssize_t got = pread(fd_, window_.data(), window_.size(), off_t(at));
            if (got < 0 && errno == EINTR) continue;
            length_ = got > 0 ? got : 0;
            return;
        }
    }

    int fd_;
    std::vector<unsigned char> window_;
    int64_t start_ = 0;
    int64_t length_ = 0;
};

}  // namespace picture_header
