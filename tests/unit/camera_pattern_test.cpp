// The emulated camera's frames: what the library's YUYV conversion makes of
// them is the picture the tests expect, and each frame's number reads back.

#include <gtest/gtest.h>
#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera_picture.hpp"
#include "fixtures.hpp"

// Checks the pattern in steps that build on one another: single pixels, whole converted frames,
// then the numbers read from pictures. Once camera::picture() is shown to equal OpenCV's
// conversion, the number tests can use it directly. Every comparison is exact.
TEST(CameraPattern, TheTwoLumaLevelsAreBlackAndWhiteByTheFormula) {
    EXPECT_EQ(camera::bt601_bgr(CAMERA_DARK, CAMERA_NEUTRAL, CAMERA_NEUTRAL), cv::Vec3b(0, 0, 0));
    EXPECT_EQ(camera::bt601_bgr(CAMERA_LIGHT, CAMERA_NEUTRAL, CAMERA_NEUTRAL), cv::Vec3b(255, 255, 255));
}

TEST(CameraPattern, TheLibrarysConversionOfAFrameIsItsPicture) {
    // YUYV takes two bytes a pixel, hence two channels; the fill gets only a pointer and relies on
    // the rows lying without gaps.
    cv::Mat yuyv(CAMERA_HEIGHT, CAMERA_WIDTH, CV_8UC2), bgr;
    for (uint32_t n : {0u, 1u, 2u, 0x5A5Au, 0xFFFFu}) {
        SCOPED_TRACE(n);
        camera_fill_yuyv(yuyv.data, n);
        cv::cvtColor(yuyv, bgr, cv::COLOR_YUV2BGR_YUYV);
        EXPECT_EQ(cv::norm(bgr, camera::picture(n), cv::NORM_INF), 0);
    }
}

TEST(CameraPattern, EachFrameTellsItsNumberTintedOrNot) {
    for (uint32_t n : {1u, 2u, 300u, 0x8001u, 0xFFFEu}) {
        SCOPED_TRACE(n);
        EXPECT_EQ(camera::frame_number(camera::picture(n)), n);
        EXPECT_EQ(camera::frame_number(fixtures::tinted(camera::picture(n))), n);
    }
}

TEST(CameraPattern, APictureMixedFromTwoFramesTellsNoNumber) {
    cv::Mat mixed = camera::picture(41);
    // The top CAMERA_CELL rows stay from 41, everything below comes from 42.
    const cv::Rect lower(0, CAMERA_CELL, CAMERA_WIDTH, CAMERA_HEIGHT - CAMERA_CELL);
    camera::picture(42)(lower).copyTo(mixed(lower));
    EXPECT_EQ(camera::frame_number(mixed), std::nullopt);
}
