// Qt's messages: its noise kept off stderr, and a display that has gone told in one line of ours.
#include "qt_messages.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <QRegularExpression>
#include <QString>
#include <QtGlobal>
#include <unistd.h>
#include <xcb/xcb.h>
// Last: Xlib's macros (None, Status, ...) would clash with Qt's names.
#include <X11/Xlib.h>

#include "closed_display.hpp"
#include "display_target.hpp"

namespace {

DisplayTarget display;  // the program's, copied before Qt starts
bool gl_off_by_us = false;

// The XInput extension's request code on the display in DISPLAY, -1 where
// it has none; asked once, on a connection of our own (every client sees
// the same).
int xinput_opcode() {
    static const int opcode = [] {
        int found = -1;
        xcb_connection_t* x = xcb_connect(nullptr, nullptr);
        if (!xcb_connection_has_error(x)) {
            static const char name[] = "XInputExtension";
            xcb_query_extension_reply_t* reply =
                xcb_query_extension_reply(x, xcb_query_extension(x, sizeof name - 1, name), nullptr);
            if (reply && reply->present) found = reply->major_opcode;
            std::free(reply);
        }
        xcb_disconnect(x);
        return found;
    }();
    return opcode;
}

// Qt 5 on a big-endian machine (s390x) asks for its XInput 2 mouse events in
// a request the X server refuses (XISelectEvents, the extension's request
// 46); the clicks come all the same. That error alone, and only there.
bool is_refused_xinput_selection(const QString& message) {
    if (Q_BYTE_ORDER != Q_BIG_ENDIAN) return false;
    static const QRegularExpression error(
        "^QXcbConnection: XCB error: \\d+ \\(\\w+\\), sequence: \\d+, resource id: \\d+, "
        "major code: (\\d+) \\(Unknown\\), minor code: 46$");
    const QRegularExpressionMatch match = error.match(message);
    return match.hasMatch() && match.captured(1).toInt() == xinput_opcode();
}

// Qt's lines that tell the user nothing they can act on.
bool is_noise(const QMessageLogContext& context, const QString& message) {
    // When the window with the focus closes, Qt asks the compositor to
    // activate another; one without the activation protocol (weston) cannot.
    if (message == "Wayland does not support QWindow::requestActivate()") return true;
    // KDE's platform theme asks its settings for a key it has not got.
    if (message == "QSettings::value: Empty key passed") return true;
    // Under sudo: Qt makes a runtime folder of its own and says so.
    if (message.startsWith("QStandardPaths: XDG_RUNTIME_DIR not set")) return true;
    if (is_refused_xinput_selection(message)) return true;
    // Without GLX (below), KDE's theme, which asks for OpenGL, is told so
    // and draws in software.
    if (gl_off_by_us && (message.startsWith("QXcbIntegration: Cannot create platform OpenGL context") ||
                         message == "Warning: fallback to QtQuick software backend."))
        return true;
    // The X event reader's count of events it had to store on the heap.
    return qstrcmp(context.category, "qt.qpa.events.reader") == 0 && message.startsWith("[heap]");
}

// Qt's words for a display server that has gone, at its start or later.
bool display_gone(const QString& message) {
    return message.startsWith("could not connect to display") || message.startsWith("The X11 connection broke") ||
           message.startsWith("The Wayland connection");
}

// Whether the display server that Qt draws on answers now.
bool display_answers_now() {
    if (display.system == WindowSystem::x) return x_server_listens(display);
    if (display.system == WindowSystem::wayland) return wayland_answers(display);
    return true;
}

// Whether the display server still answers. Qt may hear that its connection
// broke a moment before the server's socket closes, so a warning is checked
// again a few times over a tenth of a second; a program that warns often
// spends no more than a fifth of a second so in all.
bool display_answers() {
    static int checks_left = 10;
    for (int again = 5;; --again) {
        if (!display_answers_now()) return false;
        if (again == 0 || checks_left == 0) return true;
        --checks_left;
        usleep(20000);
    }
}

const char* program_name = "";
QtMessageHandler next_handler = nullptr;

// One line naming the program, status 1: where Qt would abort (a signal,
// its lines naming no program) or leave through exit, whose destructors
// then talk to a display that is no longer there.
// Qt's threads may each find the display gone: the first one says so.
[[noreturn]] void end_now(const std::string& why) {
    static std::atomic_flag ending = ATOMIC_FLAG_INIT;
    if (ending.test_and_set())
        for (;;) pause();  // until the first one ends the process
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", program_name, why.c_str());
    std::_Exit(1);
}

// Whether the display server answers throughout `ms` milliseconds.
bool display_answers_for(int ms) {
    for (int waited = 0;; waited += 20) {
        if (!display_answers_now()) return false;
        if (waited >= ms) return true;
        usleep(20000);
    }
}

void handle_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (display_gone(message)) end_now("the display closed");
    // Qt's X platform fails to load where its connection fails: most often a
    // server that is going away as the program starts, which a loaded machine
    // may take a while to finish. Qt ends the program next unless another
    // platform is named after it, so the check may take its time.
    if (message.startsWith("Could not load the Qt platform plugin") && !display_answers_for(1000))
        end_now("the display closed");
    if (is_noise(context, message)) return;
    // A server that dies as Qt starts makes it warn about whatever it asked
    // last (its keyboard, shared memory, the screen) before it tells of the
    // broken connection, or instead.
    const bool serious = type != QtDebugMsg && type != QtInfoMsg;
    if (serious && !display_answers()) end_now("the display closed");
    if (type == QtFatalMsg) end_now(message.simplified().toStdString());
    if (next_handler)
        next_handler(type, context, message);
    else
        std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, message)));
}

// Qt's X platform also talks through Xlib, which ends the process itself,
// in a line of its own, when it finds the connection broken.
int on_x_connection_lost(::Display*) { end_now("the display closed"); }

}  // namespace

void filter_qt_messages(const char* program, const DisplayTarget& target) {
    display = target;
    program_name = program;
    next_handler = qInstallMessageHandler(handle_qt_message);
}

void end_in_one_line_when_display_closes(const char* program, const DisplayTarget& target) {
    display = target;
    program_name = program;
    XSetIOErrorHandler(on_x_connection_lost);
    // A write to a display that has gone would end the process by SIGPIPE
    // before the connection's own error could say so in our line.
    std::signal(SIGPIPE, SIG_IGN);
    catch_faults_of_a_closed_display(program, target);
}

void draw_without_glx() {
    // Without Qt's GLX integration, making a window never enters the GL
    // driver, which crashed there when the X server went away meanwhile.
    if (std::getenv("QT_XCB_GL_INTEGRATION")) return;  // the user's choice
    setenv("QT_XCB_GL_INTEGRATION", "none", 1);
    gl_off_by_us = true;
}
