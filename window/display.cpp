#include "display.hpp"

#include <atomic>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include <opencv2/highgui.hpp>

#include <QRegularExpression>
#include <QString>
#include <QtGlobal>
#include <netdb.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <xcb/xcb.h>
// Last: Xlib's macros (None, Status, ...) would clash with Qt's names.
#include <X11/Xlib.h>

#include "closed_display.hpp"
#include "quiet_stderr.hpp"

namespace {

// Whether something accepts connections on the stream socket at `address`.
bool answers(const sockaddr* address, socklen_t length, int family) {
    const int fd = socket(family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool connected = connect(fd, address, length) == 0;
    close(fd);
    return connected;
}

bool unix_socket_answers(const std::string& path, bool abstract) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const size_t skip = abstract ? 1 : 0;  // an abstract name starts with a zero byte
    if (path.size() + skip >= sizeof address.sun_path) return false;
    std::memcpy(address.sun_path + skip, path.data(), path.size());
    const auto length = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + skip + path.size() + (abstract ? 0 : 1));
    return answers(reinterpret_cast<const sockaddr*>(&address), length, AF_UNIX);
}

// Whether an X server listens where `name` points, whether or not it lets
// us in: a server that refuses us is there all the same.
bool x_server_listens(const char* name) {
    char* host = nullptr;
    int display = 0;
    if (!xcb_parse_display(name, &host, &display, nullptr)) return false;
    const std::string where = host ? host : "";
    std::free(host);
    if (where.empty() || where == "unix") {
        const std::string path = "/tmp/.X11-unix/X" + std::to_string(display);
        return unix_socket_answers(path, true) || unix_socket_answers(path, false);
    }
    addrinfo hints{};
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(where.c_str(), std::to_string(6000 + display).c_str(), &hints, &found) != 0) return false;
    bool listens = false;
    for (const addrinfo* a = found; a && !listens; a = a->ai_next) listens = answers(a->ai_addr, a->ai_addrlen, a->ai_family);
    freeaddrinfo(found);
    return listens;
}

// Why Qt could not draw on the X display that DISPLAY names, or "" when it can.
std::string x_display_problem() {
    const char* name = std::getenv("DISPLAY");
    if (!name || !*name) return "DISPLAY is not set";
    bool reached = false;
    {
        QuietStderr quiet;  // the library prints a refusing server's reason itself, in two lines
        xcb_connection_t* x = xcb_connect(name, nullptr);
        reached = !xcb_connection_has_error(x);
        xcb_disconnect(x);
    }
    if (reached) return "";
    const std::string quoted = std::string("\"") + name + "\"";
    return x_server_listens(name) ? "cannot connect to display " + quoted : "no display server at " + quoted;
}

// Why Qt could not draw on the Wayland compositor that WAYLAND_DISPLAY names
// (a name in XDG_RUNTIME_DIR, or a path), or "" when it can. Unset, it
// names "wayland-0" as for every Wayland client, if `default_name`.
std::string wayland_problem(bool default_name) {
    const char* set = std::getenv("WAYLAND_DISPLAY");
    if ((!set || !*set) && !default_name) return "WAYLAND_DISPLAY is not set";
    const std::string name = set && *set ? set : "wayland-0";
    std::string path = name;
    if (name.front() != '/') {
        const char* runtime = std::getenv("XDG_RUNTIME_DIR");
        if (!runtime || !*runtime) return "no Wayland compositor at \"" + name + "\": XDG_RUNTIME_DIR is not set";
        path = std::string(runtime) + "/" + name;
    }
    return unix_socket_answers(path, false) ? "" : "no Wayland compositor at \"" + path + "\"";
}

bool gl_off_by_us = false;

// The XInput extension's request code on the display in DISPLAY, -1 where
// it has none; asked once, on a line of our own (every client sees the same).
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
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const std::string platform = chosen ? std::string(chosen).substr(0, std::string(chosen).find(':')) : "";
    if (platform == "xcb") return x_server_listens(std::getenv("DISPLAY") ? std::getenv("DISPLAY") : "");
    if (platform.rfind("wayland", 0) == 0) return wayland_problem(true).empty();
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

void handle_qt_message(QtMsgType type, const QMessageLogContext& context, const QString& message) {
    if (display_gone(message)) end_now("the display closed");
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

void watch_qt_messages(const char* program) {
    program_name = program;
    next_handler = qInstallMessageHandler(handle_qt_message);
    XSetIOErrorHandler(on_x_connection_lost);
    // A write to a display that has gone would end the process by SIGPIPE
    // before the connection's own error could say so in our line.
    std::signal(SIGPIPE, SIG_IGN);
    catch_faults_of_a_closed_display(program);
    // The windows draw no OpenGL: without Qt's GLX integration, making a
    // window never enters the GL driver, which crashed there when the X
    // server went away meanwhile.
    if (!std::getenv("QT_XCB_GL_INTEGRATION")) {
        setenv("QT_XCB_GL_INTEGRATION", "none", 1);
        gl_off_by_us = true;
    }
}

}  // namespace

bool can_open_windows(const char* program) {
    const auto refuse = [program](const std::string& why) {
        std::fprintf(stderr, "%s: cannot open a window: %s\n", program, why.c_str());
        return false;
    };
    watch_qt_messages(program);
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    if (chosen && *chosen) {
        // The user's platform. Only the two that need a display server are
        // checked; Qt aborts on either when it cannot reach it.
        const std::string platform = std::string(chosen).substr(0, std::string(chosen).find(':'));
        if (platform == "xcb") {
            const std::string why = x_display_problem();
            return why.empty() || refuse(why);
        }
        if (platform.rfind("wayland", 0) == 0 && platform.find(';') == std::string::npos) {
            const std::string why = wayland_problem(true);
            if (!why.empty()) return refuse(why);
        }
        return true;
    }
    // Qt 5 would take Wayland wherever the session is Wayland's, GNOME's
    // included, and there draw its own title bars on windows that cannot be
    // placed. Through X, where the desktop offers it, the desktop frames our
    // windows itself and they stand side by side.
    const auto set = [](const char* name) { return std::getenv(name) && *std::getenv(name); };
    if (!set("DISPLAY") && !set("WAYLAND_DISPLAY")) return refuse("neither WAYLAND_DISPLAY nor DISPLAY is set");
    const std::string x_why = x_display_problem();
    if (x_why.empty()) {
        setenv("QT_QPA_PLATFORM", "xcb", 1);
        return true;
    }
    if (!set("WAYLAND_DISPLAY")) return refuse(x_why);
    const std::string wayland_why = wayland_problem(false);
    if (wayland_why.empty()) {
        setenv("QT_QPA_PLATFORM", "wayland", 1);
        return true;
    }
    return refuse(set("DISPLAY") ? wayland_why + "; " + x_why : wayland_why);
}
