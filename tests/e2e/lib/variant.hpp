#pragma once
// What a test runs: a still viewer linked a second time from its own objects
// to read a fixture picture instead of the fixed path (a picture variant,
// listed in tests/e2e/picture_variants.txt; the list's constants are in the
// generated picture_variants.hpp), or livetint as built.

#include <ostream>

namespace e2e {

struct Variant {
    const char* name;     // PROGRAM_PICTURE as a C identifier: outliner_shapes_png
    const char* program;  // the program it is, as it names itself
    const char* exe;      // the executable
    const char* picture;  // the path it reads the picture from ("" for livetint)
};

// How gtest prints a variant in its failures.
inline void PrintTo(const Variant& v, std::ostream* os) { *os << v.name; }

}  // namespace e2e
