#pragma once
// Which keys are modifiers, or begin a composition, as the library reports keys: by their X keysyms.

// Modifiers have codes of their own there; their low byte alone would
// collide with Latin-1 letters (Alt_L, 0xffe9, has the low byte of e acute).
constexpr bool is_modifier(int keysym) {
    return (keysym >= 0xffe1 && keysym <= 0xffee)     // Shift, Ctrl, Caps and Shift Lock, Meta, Alt, Super, Hyper
           || keysym == 0xff7e || keysym == 0xff7f     // Mode_switch, Num_Lock
           || (keysym >= 0xfe01 && keysym <= 0xfe13);  // ISO level and group keys: AltGr is ISO_Level3_Shift
}

// Keys that may begin a composition (dead keys, Compose), which the input
// method keeps until the composed key comes: not a key of their own either.
constexpr bool starts_composition(int keysym) {
    return (keysym >= 0xfe50 && keysym <= 0xfe93)  // dead_grave to dead_longsolidusoverlay
           || keysym == 0xff20;                     // Multi_key: Compose
}
