#pragma once
// What a picture file declares in its header, read before any pixel is
// decoded: its size, the bytes of each sample and, for a progressive JPEG,
// how many scans it holds. A few bytes are read from the file's start (and,
// for a progressive JPEG, its markers to the end), never the whole file.

#include <cstdint>
#include <optional>

namespace picture_header {

enum class Format { jpeg, png, webp, tiff, bmp, pnm, pam, pfm, sun_raster, radiance_hdr, openexr, jpeg2000 };

struct Declared {
    Format format = Format::jpeg;
    int64_t width = 0;
    int64_t height = 0;
    int bytes_per_sample = 1;  // as decoded with IMREAD_ANYDEPTH: 1, 2, 4 (float), 8 (double)
    int channels = 0;          // PAM only (its DEPTH); 0 elsewhere
    // Bytes a pixel that the decoder holds beside the picture it returns: a
    // progressive JPEG's coefficients, JPEG 2000's 32-bit samples, the float
    // picture that Radiance HDR and PFM are read into first.
    int decoder_bytes = 0;
    bool progressive = false;  // a progressive JPEG
    int64_t scans = 0;         // progressive JPEG only: scans counted, up to scan_limit + 1
    // JPEG only: the file ends, or its image ends, before any scan, so the
    // decoder finds no picture in it (width and height 0 where it has no
    // frame header either).
    bool no_scan = false;
};

// The header of the picture in `fd` (a regular file, read with pread), in
// every format the image library reads from a file here (JPEG, PNG, WebP,
// TIFF, BMP, PNM, PAM, PFM, Sun raster, Radiance HDR, OpenEXR, JPEG 2000),
// or nothing where the format is another or the header cannot be read.
// Counting a progressive JPEG's scans stops once there are more than
// `scan_limit`.
std::optional<Declared> read(int fd, int64_t scan_limit);

}  // namespace picture_header
