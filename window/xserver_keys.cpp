// The keys pressed in our windows, as our own connection hears them: the keyboard's map, and each key press told by the server.
#include <xcb/xcb.h>

#include "keys.hpp"
#include "xserver.hpp"
#include "xserver_replies.hpp"

// A key's first keysym says whether it is a modifier: Shift_L, Control_R,
// ISO_Level3_Shift and their like stand first on the keys that bear them.
void XServer::ask_keymap() {
    const xcb_setup_t* setup = xcb_get_setup(x_);
    const uint8_t first = setup->min_keycode;
    const auto count = static_cast<uint8_t>(setup->max_keycode - first + 1);
    ask(xcb_get_keyboard_mapping(x_, first, count).sequence, [this, first](const void* reply) {
        const auto* map = as<xcb_get_keyboard_mapping_reply_t>(reply);
        keysyms_.clear();
        first_keycode_ = first;
        if (!map || map->keysyms_per_keycode == 0) return;
        const xcb_keysym_t* keysyms = xcb_get_keyboard_mapping_keysyms(map);
        const int length = xcb_get_keyboard_mapping_keysyms_length(map);
        for (int at = 0; at < length; at += map->keysyms_per_keycode) keysyms_.push_back(keysyms[at]);
    });
}

void XServer::take_key(const xcb_key_press_event_t* key) {
    if (!mirrored(key->event)) return;
    // Before the map is in, a key cannot be told from a modifier: not
    // counted (a modifier taken for a key would have a program's last wait
    // drop the windows' changes, and the wait go on).
    const unsigned at = static_cast<unsigned>(key->detail) - first_keycode_;
    if (key->detail < first_keycode_ || at >= keysyms_.size()) return;
    const uint32_t keysym = keysyms_[at];
    const int code = static_cast<int>(keysym);
    if (keysym != 0 && !is_modifier(code) && !starts_composition(code)) ++keys_;
}
