#pragma once
// The real-window tests' harness, whole: each test includes this.
//   processes.hpp   waits, temporary folders, helper commands, the namespace
//   xvfb.hpp        starting a private Xvfb on a number nobody holds
//   display.hpp     a Display: an Xvfb, its screen, a window manager on it
//   compositor.hpp  Wayland compositors: mutter (headless), weston in an Xvfb
//   app.hpp         the program under test
//   windows.hpp     the windows as the X tools see them; keys and closes
//   pictures.hpp    screenshots compared with the expected picture
//   rows.hpp        whether frames stand in rows
//   variant.hpp     what a test runs: a picture variant, or livetint as built
//   programs.hpp    the programs' table: titles, end key, slider, environment
//   running.hpp     Running: a program on a display of its own, its windows found

#include "app.hpp"
#include "compositor.hpp"
#include "display.hpp"
#include "pictures.hpp"
#include "processes.hpp"
#include "programs.hpp"
#include "rows.hpp"
#include "running.hpp"
#include "variant.hpp"
#include "windows.hpp"
#include "xvfb.hpp"
