// Writes the pictures of bench/picture_budget.sh into the folder argv[1]:
// small files that declare huge pictures or endless work, a file of 1 GiB,
// a real 20000×20000 JPEG and a 12 MP photo to compare with.
//   bomb.jpg   a 634-byte JPEG declaring 30000×30000
//   bomb.png   a 2.6 MB PNG of 30000×30000 deflated zeros
//   junk.jpg   a JPEG's first 600 bytes, then 1 GiB of random bytes
//   zeros.jpg  the same, then 1 GiB of zeros (a sparse file)
//   scans.jpg  a flat 4000×4000 progressive JPEG, its last scan 20000 times (714 KB)
//   scans2000.jpg  the same, 2000 times (156 KB)
//   big.jpg    a flat 20000×20000 JPEG
//   photo.jpg  a 4000×3000 photo-like picture (grain and gradients)

#include <fcntl.h>
#include <unistd.h>
#include <zlib.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include <opencv2/imgproc.hpp>

#include "bombs.hpp"

namespace {

bool write_file(const std::string& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), std::streamsize(bytes.size()));
    return bool(out);
}

void chunk(std::string& png, const char* type, const std::string& data) {
    std::string length(4, '\0');
    fixtures::put_be32(length, 0, uint32_t(data.size()));
    const std::string body = std::string(type, 4) + data;
    std::string crc(4, '\0');
    fixtures::put_be32(crc, 0, uint32_t(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
    png += length + body + crc;
}

// Every row there, all zeros, deflated as tightly as zlib does.
std::string png_of_zeros(uint32_t width, uint32_t height) {
    std::string png = "\x89PNG\r\n\x1a\n";
    std::string header(13, '\0');
    fixtures::put_be32(header, 0, width);
    fixtures::put_be32(header, 4, height);
    header[8] = 8;  // bits a sample
    header[9] = 2;  // RGB
    chunk(png, "IHDR", header);
    z_stream z{};
    deflateInit(&z, 9);
    const std::vector<Bytef> row(size_t(width) * 3 + 1, 0);
    std::vector<Bytef> out(1 << 16);
    std::string data;
    for (uint32_t y = 0; y <= height; ++y) {
        z.next_in = const_cast<Bytef*>(row.data());
        z.avail_in = y < height ? uInt(row.size()) : 0;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, y < height ? Z_NO_FLUSH : Z_FINISH);
            data.append(reinterpret_cast<const char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    chunk(png, "IDAT", data);
    chunk(png, "IEND", "");
    return png;
}

bool sparse_after(const std::string& path, const std::string& start, off_t size) {
    if (!write_file(path, start)) return false;
    const int fd = open(path.c_str(), O_WRONLY | O_CLOEXEC);
    const bool ok = fd >= 0 && ftruncate(fd, size) == 0;
    if (fd >= 0) close(fd);
    return ok;
}

bool random_after(const std::string& path, const std::string& start, size_t size) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << start;
    std::vector<uint64_t> block(1 << 17);
    uint64_t state = 0x9e3779b97f4a7c15u;
    for (size_t written = 0; written < size && out; written += block.size() * 8) {
        for (uint64_t& word : block) {  // xorshift64
            state ^= state << 13;
            state ^= state >> 7;
            state ^= state << 17;
            word = state;
        }
        out.write(reinterpret_cast<const char*>(block.data()), std::streamsize(block.size() * 8));
    }
    return bool(out);
}

cv::Mat photo_like(cv::Size size) {
    cv::Mat picture(size, CV_8UC3);
    for (int y = 0; y < size.height; ++y)
        for (int x = 0; x < size.width; ++x)
            picture.at<cv::Vec3b>(y, x) = {uchar(x * 255 / size.width), uchar(y * 255 / size.height), uchar((x + y) / 64)};
    cv::Mat grain(size, CV_8UC3);
    cv::randn(grain, 0, 6);
    return picture + grain;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make-bombs FOLDER\n");
        return 2;
    }
    const std::string dir = argv[1];
    bool ok = write_file(dir + "/bomb.jpg", fixtures::jpeg_declaring(30000, 30000));
    ok = write_file(dir + "/bomb.png", png_of_zeros(30000, 30000)) && ok;
    const std::string jpeg = fixtures::encoded(cv::Mat(8, 8, CV_8UC3, cv::Scalar(40, 80, 120)), ".jpg");
    ok = random_after(dir + "/junk.jpg", jpeg.substr(0, jpeg.size() - 40), size_t(1) << 30) && ok;
    ok = sparse_after(dir + "/zeros.jpg", jpeg.substr(0, jpeg.size() - 40), off_t(1) << 30) && ok;
    ok = write_file(dir + "/scans.jpg", fixtures::scan_bomb({4000, 4000}, 20000)) && ok;
    ok = write_file(dir + "/scans2000.jpg", fixtures::scan_bomb({4000, 4000}, 2000)) && ok;
    ok = write_file(dir + "/big.jpg", fixtures::encoded(cv::Mat(20000, 20000, CV_8UC3, cv::Scalar(90, 140, 200)), ".jpg")) && ok;
    ok = write_file(dir + "/photo.jpg", fixtures::encoded(photo_like({4000, 3000}), ".jpg")) && ok;
    if (!ok) std::fprintf(stderr, "make-bombs: cannot write into %s\n", dir.c_str());
    return ok ? 0 : 1;
}
