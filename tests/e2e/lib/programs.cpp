// The programs' table, and finding a variant's row in it.

#include "programs.hpp"

#include <stdexcept>

namespace e2e {

const std::vector<Program>& all_programs() {
    // name, titles, key, key code, slider, reads the picture, environment, as built
    static const std::vector<Program> all{
        {"outliner", {"Contours"}, "a", "30", true, true, {}, BIN_DIR "/outliner"},
        {"tripane", {"Nama windows1", "Nama windows2 YCRCB", "Nama windows3 HSV"}, "space", "57", false, true, {},
         BIN_DIR "/tripane"},
        {"duopane", {"Nama windows", "Nama windows1"}, "a", "30", false, true, {}, BIN_DIR "/duopane"},
        // The emulated camera (tests/camera) preloaded; GStreamer keeps its
        // list of plugins in the build tree, not in $HOME.
        {"livetint", {"video"}, "Escape", "1", false, false,
         {"LD_PRELOAD=" EMULATED_CAMERA, "GST_REGISTRY=" GSTREAMER_REGISTRY}, LIVETINT},
    };
    return all;
}

std::vector<Program> still_viewers() {
    std::vector<Program> still;
    for (const Program& p : all_programs())
        if (p.reads_picture) still.push_back(p);
    return still;
}

const Program& outliner() { return all_programs()[0]; }
const Program& tripane() { return all_programs()[1]; }
const Program& duopane() { return all_programs()[2]; }
const Program& livetint() { return all_programs()[3]; }

const Program& program_of(const Variant& variant) {
    for (const Program& p : all_programs())
        if (p.name == variant.program) return p;
    throw std::logic_error(std::string("no program ") + variant.program);
}

}  // namespace e2e
