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
