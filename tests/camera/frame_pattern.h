/* What the emulated camera shows in frame n, shared by the camera and the
 * tests that read its frames back. C and C++.
 *
 * 640x480 YUYV, chroma neutral (U = V = 128) everywhere, luma one of two
 * levels, dark (16) or light (235): the library's BT.601 conversion makes
 * them black (0) and white (255) in every channel, so that after the tint
 * the blue channel still tells them apart.
 *   - y 0..39: the frame number in 16 cells of 40x40, bit 15 first, light
 *     for a one;
 *   - y 40..79: the same cells inverted, so that a picture mixed from two
 *     frames cannot pass for a third;
 *   - below: a fixed checkerboard of 80-pixel squares, light where
 *     x / 80 + y / 80 is odd, to check the picture's geometry.
 * Other sizes (camera_yuv) show the same: the cells stand in the top-left
 * corner, the checkerboard fills the rest. With colours, the dark squares
 * take one of three colours (CAMERA_COLOURS) in turn, so that a picture
 * with its channels swapped or its rows shifted differs from the frame.
 * Every square is 80 pixels on a side, so that each 2x2 block of pixels
 * has one chroma, as 4:2:2 and 4:2:0 formats carry it.
 */
#ifndef CAMERA_FRAME_PATTERN_H
#define CAMERA_FRAME_PATTERN_H

#include <stdint.h>
#include <string.h>

enum {
    CAMERA_WIDTH = 640,
    CAMERA_HEIGHT = 480,
    CAMERA_FRAME_BYTES = CAMERA_WIDTH * CAMERA_HEIGHT * 2, /* YUYV: 2 bytes a pixel */
    CAMERA_CELL = 40,
    CAMERA_BITS = 16,
    CAMERA_CHECKER = 80,
    CAMERA_DARK = 16,
    CAMERA_LIGHT = 235,
    CAMERA_NEUTRAL = 128
};

/* Whether pixel (x, y) of frame n is light. */
static inline int camera_light(uint32_t n, int x, int y) {
    if (y < 2 * CAMERA_CELL) {
        const int bit = (int)((n >> (CAMERA_BITS - 1 - x / CAMERA_CELL)) & 1u);
        return y < CAMERA_CELL ? bit : !bit;
    }
    return (x / CAMERA_CHECKER + y / CAMERA_CHECKER) & 1;
}

/* The three colours of the dark squares, as Y, U, V; BT.601 (studio
 * swing) makes each channel of them a level far from any rounding edge. */
static const uint8_t CAMERA_COLOURS[3][3] = {{81, 90, 240}, {41, 240, 110}, {126, 100, 170}};

/* Y, U and V of pixel (x, y) of frame n; `colours`: the dark squares in
 * colour. */
static inline void camera_yuv(uint32_t n, int x, int y, int colours, uint8_t yuv[3]) {
    const int light = camera_light(n, x, y);
    yuv[0] = (uint8_t)(light ? CAMERA_LIGHT : CAMERA_DARK);
    yuv[1] = yuv[2] = CAMERA_NEUTRAL;
    if (colours && !light && y >= 2 * CAMERA_CELL) {
        const uint8_t* c = CAMERA_COLOURS[(x / CAMERA_CHECKER + 2 * (y / CAMERA_CHECKER)) % 3];
        memcpy(yuv, c, 3);
    }
}

/* Y, U, V to red, green, blue by BT.601 with studio-swing luma, rounded
 * half away from zero and kept within 0..255 (camera_picture.hpp's
 * bt601_bgr, in C). */
static inline int camera_level(double c) {
    const int rounded = (int)(c < 0 ? c - 0.5 : c + 0.5);
    return rounded < 0 ? 0 : rounded > 255 ? 255 : rounded;
}
static inline void camera_bt601_rgb(const uint8_t yuv[3], int rgb[3]) {
    const double luma = 1.164 * (yuv[0] - 16), u = yuv[1] - 128, v = yuv[2] - 128;
    rgb[0] = camera_level(luma + 1.596 * v);
    rgb[1] = camera_level(luma - 0.813 * v - 0.391 * u);
    rgb[2] = camera_level(luma + 2.018 * u);
}

/* Writes frame n as the camera delivers it: CAMERA_FRAME_BYTES of YUYV. */
static inline void camera_fill_yuyv(uint8_t* out, uint32_t n) {
    const int stride = CAMERA_WIDTH * 2;
    for (int y = 0; y < CAMERA_HEIGHT; ++y) {
        uint8_t* row = out + y * stride;
        if (y % CAMERA_CELL != 0) { /* every band is a whole number of cells high */
            memcpy(row, row - stride, (size_t)stride);
            continue;
        }
        for (int x = 0; x < CAMERA_WIDTH; ++x) {
            row[2 * x] = (uint8_t)(camera_light(n, x, y) ? CAMERA_LIGHT : CAMERA_DARK);
            row[2 * x + 1] = CAMERA_NEUTRAL; /* U on even pixels, V on odd ones */
        }
    }
}

#endif
