#pragma once
// The programs as the real-window tests know them, one row each: their
// windows, a key that ends them, their slider, what they need of their
// environment here. A new program is a row of all_programs() (and, where it
// reads the picture, its name in tests/e2e/picture_variants.txt).

#include <ostream>
#include <string>
#include <vector>

#include <opencv2/core.hpp>

#include "picture_variants.hpp"
#include "pictures.hpp"
#include "variant.hpp"

namespace e2e {

struct Program {
    std::string name;                 // as it names itself in its messages
    std::vector<std::string> titles;  // its windows, in the order it makes them
    std::string key;                  // a key that ends it, as xdotool names it
    std::string key_code;             // the same key as a Linux key code (mutter's virtual keyboard)
    bool slider = false;              // a slider's row under its picture
    bool reads_picture = true;        // the fixed picture, or a fixture as a picture variant; else a camera
    std::vector<std::string> env;     // what it needs of its environment here (livetint: the emulated camera)
    std::string built;                // as built (or installed, TESTED_PROGRAMS_DIR), on the fixed picture path

    // The rows under its picture: the slider's, or none.
    int below() const { return slider ? slider_row : 0; }
};

// How gtest prints a program in its failures.
inline void PrintTo(const Program& p, std::ostream* os) { *os << p.name; }

// Every program, in the order outliner, tripane, duopane, livetint.
const std::vector<Program>& all_programs();
// Those that read the picture: outliner, tripane, duopane.
std::vector<Program> still_viewers();
const Program& outliner();
const Program& tripane();
const Program& duopane();
const Program& livetint();
// The program that `variant` runs.
const Program& program_of(const Variant& variant);

// livetint as built, on the camera its environment gives it.
inline constexpr Variant livetint_as_built{"livetint", "livetint", LIVETINT, ""};

// A picture variant, and the size of the picture it reads.
struct Picture {
    Variant variant;
    cv::Size size;
};
inline void PrintTo(const Picture& p, std::ostream* os) { *os << p.variant.name; }

// The emulated camera through the library's V4L2 backend alone: no other
// backend tries it first.
inline const std::string v4l2_only = "OPENCV_VIDEOIO_PRIORITY_LIST=V4L2";

}  // namespace e2e
