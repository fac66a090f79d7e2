// read_picture: what it returns, and the one line it writes when it cannot.

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <opencv2/imgcodecs.hpp>

#include "picture.hpp"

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
    fs::create_directory(UNIT_PICTURE);
    CaptureStderr();
    EXPECT_TRUE(read_picture("prog", cv::IMREAD_COLOR).empty());
    EXPECT_EQ(GetCapturedStderr(), message) << "a folder";
    clear_picture();
}

TEST(ReadPicture, LeavesStderrWorkingAfterwards) {
    clear_picture();
    CaptureStderr();
    read_picture("prog", cv::IMREAD_COLOR);
    std::fputs("after\n", stderr);
    EXPECT_EQ(GetCapturedStderr(), message + "after\n");
}
