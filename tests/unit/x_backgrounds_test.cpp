// The pixels a window's X background is made of: a colour's value under each
// TrueColor visual's masks, in the server's byte order whatever the host's.

#include <cstdint>
#include <vector>

#include <gtest/gtest.h>
#include <QImage>

#include "x_backgrounds.hpp"

namespace {

struct Case {
    const char* name;
    XBackgrounds::Masks masks;
    bool msb_first;
    QRgb colour;
    std::vector<uint8_t> bytes;  // the pixel, as the server reads it
};

void PrintTo(const Case& c, std::ostream* os) { *os << c.name; }

class BackgroundPixels : public ::testing::TestWithParam<Case> {};

TEST_P(BackgroundPixels, AreTheServersBytes) {
    const Case& c = GetParam();
    ASSERT_TRUE(XBackgrounds::usable_masks(c.masks));
    // Two rows of three, the colour last: each pixel's place in the rows.
    QImage image(3, 2, QImage::Format_RGB32);
    image.fill(qRgb(0, 0, 0));
    image.setPixel(2, 1, c.colour);
    std::vector<uint8_t> out;
    XBackgrounds::write_pixels(image, c.masks, c.msb_first, out);
    ASSERT_EQ(out.size(), 3u * 2u * 4u);
    EXPECT_EQ(std::vector<uint8_t>(out.end() - 4, out.end()), c.bytes);
    // Black has no bit of any colour: only those of none (alpha) are set.
    std::vector<uint8_t> black = {0, 0, 0, 0};
    if (c.masks.depth == 32) black[c.msb_first ? 0 : 3] = 0xff;
    EXPECT_EQ(std::vector<uint8_t>(out.begin(), out.begin() + 4), black);
}

INSTANTIATE_TEST_SUITE_P(
    Visuals, BackgroundPixels,
    ::testing::Values(
        Case{"rgb24_lsb", {0xff0000, 0xff00, 0xff, 24}, false, qRgb(0x12, 0x34, 0x56), {0x56, 0x34, 0x12, 0x00}},
        Case{"rgb24_msb", {0xff0000, 0xff00, 0xff, 24}, true, qRgb(0x12, 0x34, 0x56), {0x00, 0x12, 0x34, 0x56}},
        Case{"bgr24_lsb", {0xff, 0xff00, 0xff0000, 24}, false, qRgb(0x12, 0x34, 0x56), {0x12, 0x34, 0x56, 0x00}},
        Case{"argb32_lsb", {0xff0000, 0xff00, 0xff, 32}, false, qRgb(0x12, 0x34, 0x56), {0x56, 0x34, 0x12, 0xff}},
        Case{"argb32_msb", {0xff0000, 0xff00, 0xff, 32}, true, qRgb(0x12, 0x34, 0x56), {0xff, 0x12, 0x34, 0x56}},
        // 10 bits a channel: 255 is 1023, 128 is 514 (rounded), 0 is 0.
        Case{"rgb30_lsb", {0x3ff00000, 0xffc00, 0x3ff, 30}, false, qRgb(255, 128, 0),
             {0x00, 0x08, 0xf8, 0x3f}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(BackgroundMasks, ThatCannotBeFilledAreRefused) {
    using Masks = XBackgrounds::Masks;
    EXPECT_FALSE(XBackgrounds::usable_masks(Masks{0xf0f000, 0xff00, 0xff, 24}));   // two runs
    EXPECT_FALSE(XBackgrounds::usable_masks(Masks{0xff0000, 0xff80, 0xff, 24}));   // overlapping
    EXPECT_FALSE(XBackgrounds::usable_masks(Masks{0xff000000, 0xff00, 0xff, 24})); // past the depth
    EXPECT_FALSE(XBackgrounds::usable_masks(Masks{0, 0xff00, 0xff, 24}));          // no red
    EXPECT_TRUE(XBackgrounds::usable_masks(Masks{0xf800, 0x7e0, 0x1f, 16}));
}

}  // namespace
