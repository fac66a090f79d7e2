// read_picture: what it returns, and the one line it writes when it cannot.

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "picture.hpp"
#include "special_files.hpp"

namespace fs = std::filesystem;
using testing::internal::CaptureStderr;
using testing::internal::GetCapturedStderr;

namespace {

const std::string message = "prog: cannot read picture \"" UNIT_PICTURE "\"\n";

void clear_picture() {
    fs::remove_all(UNIT_PICTURE);
    fs::create_directories(fs::path(UNIT_PICTURE).parent_path());
}

void write_bytes(const std::string& bytes) {
    clear_picture();
    std::ofstream(UNIT_PICTURE, std::ios::binary) << bytes;
}

std::string encode(const cv::Mat& picture, const std::string& ext) {
    std::vector<uchar> bytes;
    cv::imencode(ext, picture, bytes);
    return std::string(bytes.begin(), bytes.end());
}

cv::Mat gradient() {
    cv::Mat picture(240, 320, CV_8UC3);
    for (int y = 0; y < picture.rows; ++y)
        for (int x = 0; x < picture.cols; ++x) picture.at<cv::Vec3b>(y, x) = {uchar(x), uchar(y), uchar(x ^ y)};
    return picture;
}


}  // namespace

TEST(ReadPicture, ReturnsThePictureAndSaysNothing) {
    const cv::Mat picture = gradient();
    write_bytes(encode(picture, ".png"));
    CaptureStderr();
    const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR);
    EXPECT_EQ(GetCapturedStderr(), "");
    ASSERT_EQ(read.type(), CV_8UC3);
    EXPECT_EQ(cv::norm(read, picture, cv::NORM_INF), 0);
}

TEST(ReadPicture, KeepsSixteenBitsOnlyWhenAskedForAnyDepth) {
    cv::Mat deep(8, 8, CV_16UC3, cv::Scalar(256 * 10, 256 * 20, 256 * 30));
    write_bytes(encode(deep, ".png"));  // a PNG, though the name says .jpg
    EXPECT_EQ(read_picture("prog", cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH).type(), CV_16UC3);
    const cv::Mat shallow = read_picture("prog", cv::IMREAD_COLOR);
    ASSERT_EQ(shallow.type(), CV_8UC3);
    EXPECT_EQ(shallow.at<cv::Vec3b>(0, 0), cv::Vec3b(10, 20, 30));
}

TEST(ReadPicture, ShowsWhatATruncatedJpegDecodesTo) {
    const std::string jpeg = encode(gradient(), ".jpg");
    write_bytes(jpeg.substr(0, jpeg.size() * 2 / 3));
    CaptureStderr();
    const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR);
    EXPECT_EQ(GetCapturedStderr(), "");  // not the decoder's warning
    EXPECT_EQ(read.size(), gradient().size());
}

TEST(ReadPicture, WritesOneLineWhenThereIsNoPicture) {
    const std::string png_signature = "\x89PNG\r\n\x1a\n";
    const struct {
        const char* what;
        std::string bytes;  // what the file holds; a folder when empty
        bool file;
    } cases[] = {
        {"missing", "", false},
        {"empty file", "", true},
        {"text", "a note, not a picture\n", true},
        {"broken PNG", png_signature + std::string(40, 'x'), true},
        {"JPEG header only", encode(gradient(), ".jpg").substr(0, 20), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.file)
            write_bytes(c.bytes);
        else
            clear_picture();
        CaptureStderr();
        const cv::Mat read = read_picture("prog", cv::IMREAD_COLOR);
        EXPECT_EQ(GetCapturedStderr(), message);
        EXPECT_TRUE(read.empty());
    }
    clear_picture();
}

TEST(ReadPicture, RefusesAnythingButARegularFileWithoutWaitingForIt) {
    const std::string refusal = "prog: cannot read picture \"" UNIT_PICTURE "\": not a regular file\n";
    const std::string elsewhere = fs::path(UNIT_PICTURE).parent_path() / "elsewhere";
    const struct {
        const char* what;
        std::function<void()> make;
    } cases[] = {
        {"a folder", [] { fs::create_directory(UNIT_PICTURE); }},
        // No writer: opening it to read would wait for one, forever.
        {"a FIFO", [] { ASSERT_EQ(mkfifo(UNIT_PICTURE, 0600), 0); }},
        {"a FIFO behind a symbolic link",
         [&] {
             ASSERT_EQ(mkfifo(elsewhere.c_str(), 0600), 0);
             fs::create_symlink(elsewhere, UNIT_PICTURE);
         }},
        {"a socket", [] { ASSERT_TRUE(fixtures::make_socket(UNIT_PICTURE)) << UNIT_PICTURE; }},
        {"a device, behind a symbolic link", [] { fs::create_symlink("/dev/zero", UNIT_PICTURE); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        clear_picture();
        fs::remove(elsewhere);
        c.make();
        CaptureStderr();
        EXPECT_TRUE(read_picture("prog", cv::IMREAD_COLOR).empty());
        EXPECT_EQ(GetCapturedStderr(), refusal);
    }
    clear_picture();
    fs::remove(elsewhere);
}

TEST(ReadPicture, ReadsARegularFileBehindASymbolicLink) {
    clear_picture();
    const std::string target = fs::path(UNIT_PICTURE).parent_path() / "target.png";
    std::ofstream(target, std::ios::binary) << encode(gradient(), ".png");
    fs::create_symlink(target, UNIT_PICTURE);
    EXPECT_EQ(cv::norm(read_picture("prog", cv::IMREAD_COLOR), gradient(), cv::NORM_INF), 0);
    clear_picture();
    fs::remove(target);
}

namespace {

// A JPEG with an Exif block saying: turn it a quarter right to show it
// (orientation 6).
std::string jpeg_turned_right(const cv::Mat& picture) {
    const std::string jpeg = encode(picture, ".jpg");
    const std::string tiff("MM\0\x2a\0\0\0\x08\0\x01\x01\x12\0\x03\0\0\0\x01\0\x06\0\0\0\0\0\0", 26);
    const std::string exif = std::string("Exif\0\0", 6) + tiff;
    const size_t length = exif.size() + 2;
    return jpeg.substr(0, 2) + "\xff\xe1" + char(length >> 8) + char(length & 0xff) + exif + jpeg.substr(2);
}

}  // namespace

TEST(ReadPicture, ReadsEveryKindOfPictureAsTheLibraryReadsItsFileWithoutACopyOfItsOwn) {
    const cv::Mat picture = gradient();
    cv::Mat light;
    picture.convertTo(light, CV_32FC3, 1.0 / 255);
    std::vector<uchar> progressive;
    cv::imencode(".jpg", picture, progressive, {cv::IMWRITE_JPEG_PROGRESSIVE, 1});
    const struct {
        const char* what;
        std::string bytes;
        int flags;
        cv::Size size;
        int type;
    } cases[] = {
        {"a JPEG", encode(picture, ".jpg"), cv::IMREAD_COLOR, picture.size(), CV_8UC3},
        {"a progressive JPEG", std::string(progressive.begin(), progressive.end()), cv::IMREAD_COLOR, picture.size(),
         CV_8UC3},
        {"a JPEG to be turned by its Exif orientation", jpeg_turned_right(picture), cv::IMREAD_COLOR,
         {picture.rows, picture.cols}, CV_8UC3},
        {"a 16-bit PNG", encode(cv::Mat(8, 8, CV_16UC3, cv::Scalar::all(4000)), ".png"),
         cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH, {8, 8}, CV_16UC3},
        // Pictures whose decoders read only from a file.
        {"a Radiance HDR picture", encode(light, ".hdr"), cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH, picture.size(),
         CV_32FC3},
        {"a PFM picture", encode(light, ".pfm"), cv::IMREAD_COLOR | cv::IMREAD_ANYDEPTH, picture.size(), CV_32FC3},
    };
    // Where the library would put a copy of a picture it cannot decode from
    // memory: a folder that is not there, so that such a copy fails.
    setenv("OPENCV_TEMP_PATH", "/nonexistent/folder", 1);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_FALSE(c.bytes.empty());
        write_bytes(c.bytes);
        CaptureStderr();
        const cv::Mat read = read_picture("prog", c.flags);
        EXPECT_EQ(GetCapturedStderr(), "");
        EXPECT_EQ(read.size(), c.size);
        EXPECT_EQ(read.type(), c.type);
        const cv::Mat want = cv::imread(UNIT_PICTURE, c.flags);
        ASSERT_EQ(want.size(), read.size());
        EXPECT_EQ(cv::norm(read, want, cv::NORM_INF), 0) << "as the library reads the file";
    }
    unsetenv("OPENCV_TEMP_PATH");
    clear_picture();
}

TEST(ReadPicture, LeavesStderrWorkingAfterwards) {
    clear_picture();
    CaptureStderr();
    read_picture("prog", cv::IMREAD_COLOR);
    std::fputs("after\n", stderr);
    EXPECT_EQ(GetCapturedStderr(), message + "after\n");
}
