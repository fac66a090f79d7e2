// The programs on a far X server, at their start and as a second instance,
// each beside a naive peer (bench/naive_peer.cpp) and, for the start, a
// plain Qt program that shows the same pictures (bench/plain_qt_peer.cpp).
//
// Each program runs on a private Xvfb (its screen a file, -fbdir, read with
// no request to the server) under a window manager, reached through a proxy
// on loopback that delays its X traffic (tests/e2e/lib/x_proxy.hpp). A watcher on its
// own line to the Xvfb looks at the windows every 5 ms: where each frame
// stands, whether each window shows its final picture (the picture it shows
// once everything has settled; for livetint, a camera frame).
//
//   far-display-bench far [--rounds N] [--delays 0,10,50] [--key-delay MS] [--manager M] [PROGRAM...]
//     per program, its naive peer beside it, interleaved, at each round trip:
//     start to final rows, time with a window empty (mapped, not showing its
//     final picture), time with frames over one another, the requests waited
//     for (by name), a key sent 30 round trips (300 ms at least) after the first window maps (during placement)
//     and once settled (after) to the program's end, livetint's frames a
//     second once settled.
//   far-display-bench start [--rounds N] [--photo] [PROGRAM...]
//     straight on the Xvfb (MIT-SHM as on a desktop): start to the final
//     picture in every window and empty time, beside the naive peer and the
//     plain Qt program, then in one more run each through the proxy without
//     delay the pictures put into each window (paints); --photo on a 12 MP
//     photo made from the sample instead of the sample.
//   far-display-bench second [--rounds N] [--manager M] [PROGRAM...]
//     a second instance started once the first has settled: how much of the
//     first's frames the second's cover, and whether the first's moved.
//   far-display-bench proxy [--delays MS] [--manager M]
//     a far X server to run a program on by hand: prints its DISPLAY, and
//     for each line read the requests waited for since the line before.
// Managers: openbox (the default), xfwm4, mutter, kwin_x11.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iostream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <xcb/xcb.h>
#include <xcb/xcbext.h>

#include <opencv2/core.hpp>
#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include "camera_picture.hpp"
#include "move_timing.hpp"
#include "screen_file.hpp"
#include "temp_dir.hpp"
#include "x_proxy.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

double ms_between(Clock::time_point a, Clock::time_point b) {
    return std::chrono::duration<double, std::milli>(b - a).count();
}

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env, bool quiet = true) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    setpgid(0, 0);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // nothing outlives a bench that was stopped
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    if (quiet) dup2(null, STDOUT_FILENO);
    if (quiet) dup2(null, STDERR_FILENO);
    unsetenv("QT_QPA_PLATFORM");
    unsetenv("WAYLAND_DISPLAY");
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

void end(pid_t pid) {
    if (pid <= 0) return;
    kill(-pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

// A window of a program as the server has it.
struct Window {
    uint32_t client = 0, pid = 0;
    std::string title;
    bool viewable = false;
    cv::Rect inside, frame;  // the window itself, and with its frame, on the screen
    uint64_t look = 0;       // what it shows, hashed
    bool camera = false;     // shows a whole camera frame
};

// A private Xvfb with a window manager, its screen in a file.
class Desktop {
public:
    Desktop(const std::string& manager, const std::string& dir) : dir_(dir) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1920x1080x24", "-fbdir", dir,
                         "-nolisten", "tcp", "-noreset"},
                        {});
        close(fds[1]);
        std::string number;
        char c;
        while (read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not start");
        number_ = number;
        file_ = std::make_unique<camera::ScreenFile>(dir);
        x_ = xcb_connect((":" + number).c_str(), nullptr);
        if (xcb_connection_has_error(x_)) throw std::runtime_error("cannot reach the Xvfb");
        root_ = xcb_setup_roots_iterator(xcb_get_setup(x_)).data->root;
        std::vector<std::string> env{"DISPLAY=:" + number, "HOME=" + dir, "XDG_CONFIG_HOME=" + dir + "/config",
                                     "XDG_CACHE_HOME=" + dir + "/cache", "XDG_RUNTIME_DIR=" + dir,
                                     "LIBGL_ALWAYS_SOFTWARE=1", "GSETTINGS_BACKEND=memory"};
        std::vector<std::string> argv;
        if (manager == "openbox") argv = {"openbox", "--sm-disable"};
        else if (manager == "xfwm4") argv = {"dbus-run-session", "--", "xfwm4", "--compositor=on", "--vblank=off"};
        else if (manager == "mutter") argv = {"dbus-run-session", "--", "mutter", "--x11", "--replace", "--sm-disable"};
        else if (manager == "kwin_x11") argv = {"dbus-run-session", "--", "kwin_x11", "--replace"};
        else throw std::invalid_argument("no manager " + manager);
        manager_ = spawn(argv, env);
        for (int i = 0; i < 300 && !manager_runs(); ++i) std::this_thread::sleep_for(50ms);
        if (!manager_runs()) throw std::runtime_error(manager + " did not start");
        // The first key from XTEST's keyboard switches the server's keyboard
        // to it, and every client then reloads its keymap (Qt: some 20
        // requests waited for, 0.9 s at 50 ms round trip): done here, before
        // any program runs, with a Shift.
        const uint8_t shift = keycode(0xffe1);
        fake_input(XCB_KEY_PRESS, shift);
        fake_input(XCB_KEY_RELEASE, shift);
        xcb_flush(x_);
        std::this_thread::sleep_for(500ms);
    }
    ~Desktop() {
        xcb_disconnect(x_);
        end(manager_);
        end(server_);
    }

    std::string display() const { return ":" + number_; }
    std::string socket() const { return "@/tmp/.X11-unix/X" + number_; }
    const cv::Mat& screen() const { return file_->pixels(); }

    // Every window of `titles` there is now, bottom to top.
    std::vector<Window> windows(const std::set<std::string>& titles) {
        std::vector<Window> found;
        auto tree = reply(xcb_query_tree_reply(x_, xcb_query_tree(x_, root_), nullptr));
        if (!tree) return found;
        const xcb_window_t* tops = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i) {
            const xcb_window_t client = find_client(tops[i], titles, 0);
            if (!client) continue;
            Window w;
            w.client = client;
            w.title = title(client);
            w.pid = cardinal(client, "_NET_WM_PID", XCB_ATOM_CARDINAL, 1).value_or(std::vector<uint32_t>{0})[0];
            auto attributes = reply(xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, client), nullptr));
            auto top = reply(xcb_get_window_attributes_reply(x_, xcb_get_window_attributes(x_, tops[i]), nullptr));
            w.viewable = attributes && top && attributes->map_state == XCB_MAP_STATE_VIEWABLE &&
                         top->map_state == XCB_MAP_STATE_VIEWABLE;
            auto g = reply(xcb_get_geometry_reply(x_, xcb_get_geometry(x_, client), nullptr));
            auto at = reply(xcb_translate_coordinates_reply(x_, xcb_translate_coordinates(x_, client, root_, 0, 0), nullptr));
            auto tg = reply(xcb_get_geometry_reply(x_, xcb_get_geometry(x_, tops[i]), nullptr));
            if (!g || !at || !tg) continue;
            w.inside = {at->dst_x, at->dst_y, g->width, g->height};
            const auto extents = cardinal(client, "_NET_FRAME_EXTENTS", XCB_ATOM_CARDINAL, 4);
            if (extents && extents->size() == 4) {
                const auto& e = *extents;
                w.frame = {w.inside.x - static_cast<int>(e[0]), w.inside.y - static_cast<int>(e[2]),
                           w.inside.width + static_cast<int>(e[0] + e[1]), w.inside.height + static_cast<int>(e[2] + e[3])};
            } else {
                const int b = tg->border_width;
                w.frame = {tg->x, tg->y, tg->width + 2 * b, tg->height + 2 * b};
            }
            const cv::Rect on_screen = w.inside & cv::Rect(0, 0, screen().cols, screen().rows);
            if (w.viewable && !on_screen.empty()) {
                const cv::Mat shown = screen()(on_screen);
                w.look = hash(shown) ^ (static_cast<uint64_t>(on_screen.width) << 48) ^
                         (static_cast<uint64_t>(on_screen.height) << 32);
                if (on_screen.size() == cv::Size(CAMERA_WIDTH, CAMERA_HEIGHT))
                    w.camera = camera::frame_number(shown).has_value();
            }
            found.push_back(w);
        }
        return found;
    }

    // Presses and lets go of a key (a keysym) in `window`, given the focus.
    void key(uint32_t window, uint32_t keysym) {
        xcb_set_input_focus(x_, XCB_INPUT_FOCUS_POINTER_ROOT, window, XCB_CURRENT_TIME);
        const uint8_t code = keycode(keysym);
        fake_input(XCB_KEY_PRESS, code);
        xcb_flush(x_);
        std::this_thread::sleep_for(15ms);  // held a moment, as a person does
        fake_input(XCB_KEY_RELEASE, code);
        xcb_flush(x_);
    }

private:
    template <class T>
    static std::unique_ptr<T, decltype(&std::free)> reply(T* r) {
        return {r, &std::free};
    }

    bool manager_runs() { return cardinal(root_, "_NET_SUPPORTING_WM_CHECK", XCB_ATOM_WINDOW, 1).has_value(); }

    std::optional<std::vector<uint32_t>> cardinal(uint32_t window, const char* name, uint32_t type, uint32_t count) {
        xcb_atom_t& atom = atoms_[name];
        if (!atom) {
            auto a = reply(xcb_intern_atom_reply(x_, xcb_intern_atom(x_, 0, static_cast<uint16_t>(std::strlen(name)), name),
                                                 nullptr));
            if (!a) return std::nullopt;
            atom = a->atom;
        }
        auto p = reply(xcb_get_property_reply(x_, xcb_get_property(x_, 0, window, atom, type, 0, count), nullptr));
        if (!p || p->format != 32 || xcb_get_property_value_length(p.get()) == 0) return std::nullopt;
        const auto* data = static_cast<const uint32_t*>(xcb_get_property_value(p.get()));
        return std::vector<uint32_t>(data, data + xcb_get_property_value_length(p.get()) / 4);
    }

    std::string title(uint32_t window) {
        auto p = reply(xcb_get_property_reply(
            x_, xcb_get_property(x_, 0, window, XCB_ATOM_WM_NAME, XCB_GET_PROPERTY_TYPE_ANY, 0, 256), nullptr));
        if (!p) return {};
        return std::string(static_cast<const char*>(xcb_get_property_value(p.get())),
                           static_cast<size_t>(xcb_get_property_value_length(p.get())));
    }

    uint32_t find_client(uint32_t window, const std::set<std::string>& titles, int depth) {
        if (titles.count(title(window))) return window;
        if (depth >= 3) return 0;
        auto tree = reply(xcb_query_tree_reply(x_, xcb_query_tree(x_, window), nullptr));
        if (!tree) return 0;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        for (int i = 0; i < xcb_query_tree_children_length(tree.get()); ++i)
            if (const uint32_t c = find_client(children[i], titles, depth + 1)) return c;
        return 0;
    }

    static uint64_t hash(const cv::Mat& m) {
        uint64_t h = 1469598103934665603ull;
        for (int y = 0; y < m.rows; y += 3) {
            const auto* row = m.ptr<uint32_t>(y);
            for (int x = 0; x < m.cols; x += 3) h = (h ^ (row[x] & 0xffffff)) * 1099511628211ull;
        }
        return h;
    }

    uint8_t keycode(uint32_t keysym) {
        const xcb_setup_t* setup = xcb_get_setup(x_);
        const int count = setup->max_keycode - setup->min_keycode + 1;
        auto map = reply(xcb_get_keyboard_mapping_reply(
            x_, xcb_get_keyboard_mapping(x_, setup->min_keycode, static_cast<uint8_t>(count)), nullptr));
        if (!map) return 0;
        const xcb_keysym_t* syms = xcb_get_keyboard_mapping_keysyms(map.get());
        for (int i = 0; i < count * map->keysyms_per_keycode; ++i)
            if (syms[i] == keysym) return static_cast<uint8_t>(setup->min_keycode + i / map->keysyms_per_keycode);
        return 0;
    }

    // XTEST's FakeInput, as a user's keyboard: no library for it is needed.
    // xcb fills in the request's first four bytes (opcodes and length).
    void fake_input(uint8_t type, uint8_t code) {
        static xcb_extension_t xtest{"XTEST", 0};
        struct {
            uint8_t major, minor;
            uint16_t length;
            uint8_t type, detail;
            uint16_t pad0;
            uint32_t time, root, pad1, pad2;
            int16_t x, y;
            uint8_t pad3[7], device;
        } request{0, 0, 0, type, code, 0, 0, root_, 0, 0, 0, 0, {}, 0};
        static_assert(sizeof request == 36, "FakeInput is 36 bytes");
        iovec parts[4];
        parts[2].iov_base = &request;
        parts[2].iov_len = sizeof request;
        parts[3].iov_base = nullptr;
        parts[3].iov_len = 0;
        xcb_protocol_request_t how{2, &xtest, 2 /* FakeInput */, 1 /* no reply */};
        xcb_send_request(x_, 0, parts + 2, &how);
    }

    std::string dir_, number_;
    pid_t server_ = -1, manager_ = -1;
    std::unique_ptr<camera::ScreenFile> file_;
    xcb_connection_t* x_ = nullptr;
    uint32_t root_ = 0;
    std::map<std::string, xcb_atom_t> atoms_;
};

struct Program {
    std::string name;  // outliner, tripane, duopane, livetint
    std::vector<std::string> titles;
};

const std::vector<Program> programs = {
    {"outliner", {"Contours"}},
    {"tripane", {"Nama windows1", "Nama windows2 YCRCB", "Nama windows3 HSV"}},
    {"duopane", {"Nama windows", "Nama windows1"}},
    {"livetint", {"video"}},
};

// Who runs: ours, the naive peer or the plain Qt program.
enum class Who { ours, naive, plain };
const char* name_of(Who who) { return who == Who::ours ? "ours" : who == Who::naive ? "naive" : "plain Qt"; }

struct Paths {
    std::string bin, camera, sample, photo;
};

std::vector<std::string> command(const Paths& p, const Program& program, Who who, bool photo) {
    const std::string picture = photo ? p.photo : p.sample;
    if (who == Who::naive) {
        if (program.name == "livetint") return {p.bin + "/naive-peer", "livetint"};
        return {p.bin + "/naive-peer", program.name, picture};
    }
    if (who == Who::plain) return {p.bin + "/plain-qt-peer", program.name, picture};
    if (program.name == "livetint") return {LIVETINT};
    return {p.bin + "/" + program.name + (photo ? "-photo" : "-idle")};
}

// One run's timeline, and what follows from it.
struct Run {
    std::vector<std::pair<double, std::vector<Window>>> seen;  // ms from the start, the windows then
    bool settled = false;
    double key_ms = -1;       // from the key to the program's end
    double key_at = -1;       // when the key was sent, from the start
    double fps = -1;          // livetint's frames a second once settled
    std::vector<XProxy::Wait> waits;
    std::vector<XProxy::Wait> key_waits;  // between the key and the end
    std::map<uint32_t, long> paints;  // pictures put into each of its windows, until settled
};

struct Figures {
    double rows = -1, picture = -1, empty = 0, overlap = 0, key = -1, fps = -1;
    bool overlap_stays = false;  // the final frames stand over one another
    long waited = 0, paints = 0;
    std::map<std::string, long> waited_by, key_waited_by;
};

bool shows(const Window& w, const Window& last, bool camera) {
    return w.viewable && (camera ? w.camera && w.inside.size() == last.inside.size() : w.look == last.look);
}

Figures figures(const Run& run, const Program& program) {
    Figures f;
    if (run.seen.empty()) return f;
    const bool camera = program.name == "livetint";
    const std::vector<Window>& last = run.seen.back().second;
    const auto final_of = [&](const Window& w) -> const Window* {
        for (const Window& l : last)
            if (l.client == w.client) return &l;
        return nullptr;
    };
    double rows_from = -1;  // the first look of the final run of looks
    for (size_t i = 0; i < run.seen.size(); ++i) {
        const auto& [ms, windows] = run.seen[i];
        const double dt = i + 1 < run.seen.size() ? run.seen[i + 1].first - ms : 0;
        bool all_final = windows.size() == program.titles.size(), all_shown = all_final, empty = false, overlap = false;
        for (size_t a = 0; a < windows.size(); ++a) {
            const Window& w = windows[a];
            const Window* l = final_of(w);
            const bool right = l && shows(w, *l, camera);
            if (w.viewable && !right) empty = true;
            all_shown = all_shown && right;
            all_final = all_final && right && l && w.frame == l->frame;
            for (size_t b = a + 1; b < windows.size(); ++b)
                if (w.viewable && windows[b].viewable && !(w.frame & windows[b].frame).empty()) overlap = true;
        }
        if (empty) f.empty += dt;
        if (overlap) f.overlap += dt;
        if (all_shown && f.picture < 0) f.picture = ms;
        if (all_final && rows_from < 0) rows_from = ms;
        if (!all_final) rows_from = -1;
        if (i + 1 == run.seen.size()) f.overlap_stays = overlap;
    }
    if (run.settled) f.rows = rows_from;
    f.key = run.key_ms;
    f.fps = run.fps;
    f.waited = static_cast<long>(run.waits.size());
    for (const auto& w : run.waits) ++f.waited_by["connection " + std::to_string(w.connection) + " " + w.request];
    for (const auto& w : run.key_waits) ++f.key_waited_by["connection " + std::to_string(w.connection) + " " + w.request];
    for (const Window& w : last) {
        const auto p = run.paints.find(w.client);
        if (p != run.paints.end()) f.paints += p->second;
    }
    return f;
}

struct Setup {
    Desktop* desktop;
    XProxy* proxy;  // null: straight to the Xvfb
    Paths paths;
    std::string dir;
    double settle_ms;
    double key_delay_ms = 300;  // from the first map to the key during placement
};

// Runs `who`'s `program` until its windows have stood unchanged for
// settle_ms; with `key_during`, presses a key key_delay_ms after its first window maps and
// times its end there; else, once settled, times livetint's frames and a
// key's end. `keep` leaves it running: its pid is returned in `kept`.
Run run_once(const Setup& s, const Program& program, Who who, bool photo, bool key_during, bool measure_key = true,
             pid_t* kept = nullptr, const std::set<uint32_t>& others = {}) {
    Run run;
    const std::string runtime = s.dir + "/runtime-" + std::to_string(std::rand());
    mkdir(runtime.c_str(), 0700);
    const bool camera = program.name == "livetint";
    std::vector<std::string> env{"DISPLAY=" + (s.proxy ? s.proxy->display() : s.desktop->display()),
                                 "XDG_RUNTIME_DIR=" + runtime, "HOME=" + runtime};
    if (camera) {
        env.push_back("LD_PRELOAD=" + s.paths.camera);
        env.push_back("EMULATED_CAMERA_FPS=30");
        env.push_back("GST_REGISTRY=" + runtime + "/gstreamer-registry.bin");
    }
    const std::set<std::string> titles(program.titles.begin(), program.titles.end());
    // The windows of a run before, killed, may stand a moment longer.
    for (int i = 0; i < 500; ++i) {
        const auto left = s.desktop->windows(titles);
        if (std::none_of(left.begin(), left.end(), [&](const Window& w) { return !others.count(w.client); })) break;
        std::this_thread::sleep_for(10ms);
    }
    if (s.proxy) s.proxy->reset();
    const auto start = Clock::now();
    const pid_t pid = spawn(command(s.paths, program, who, photo), env, !std::getenv("FAR_DEBUG"));
    const uint32_t keysym = camera ? 0xff1b : 'a';  // Escape, or any key
    std::vector<Window> before;
    auto changed = start;
    int status = -1;
    bool exited = false;
    const auto exit_time = [&](Clock::time_point from, Clock::duration limit) {
        for (const auto until = from + limit; Clock::now() < until;) {
            if (waitpid(pid, &status, WNOHANG) == pid) return ms_between(from, Clock::now());
            std::this_thread::sleep_for(1ms);
        }
        return -1.0;
    };
    while (ms_between(start, Clock::now()) < 60000) {
        std::vector<Window> now;
        for (Window& w : s.desktop->windows(titles))
            if (!others.count(w.client) && (w.pid == 0 || w.pid == static_cast<uint32_t>(pid))) now.push_back(w);
        const double ms = ms_between(start, Clock::now());
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exited = true;
            break;
        }
        const auto same = [&] {
            if (now.size() != before.size()) return false;
            for (size_t i = 0; i < now.size(); ++i)
                if (now[i].client != before[i].client || now[i].viewable != before[i].viewable ||
                    now[i].frame != before[i].frame || (camera ? now[i].camera != before[i].camera : now[i].look != before[i].look))
                    return false;
            return true;
        };
        if (!same()) changed = Clock::now();
        run.seen.emplace_back(ms, now);
        before = now;
        if (key_during) {
            auto mapped = std::find_if(now.begin(), now.end(), [](const Window& w) { return w.viewable; });
            if (mapped != now.end()) {
                // A key in the first moments after a window maps is lost on
                // openbox, the naive peer's too (at 50 ms round trip, one
                // 600 ms after tripane's first map still is, one 1500 ms after
                // is not): the key waits 30 round trips, 300 ms at least.
                std::this_thread::sleep_for(std::chrono::duration<double, std::milli>(s.key_delay_ms));
                const auto sent = Clock::now();
                run.key_at = ms_between(start, sent);
                s.desktop->key(mapped->client, keysym);
                if (std::getenv("FAR_DEBUG")) std::fprintf(stderr, "key at %.0f to %x %s viewable %d\n", run.key_at, mapped->client, mapped->title.c_str(), mapped->viewable);
                run.key_ms = exit_time(sent, 20s);
                exited = run.key_ms >= 0;
                break;
            }
        }
        if (now.size() == program.titles.size() &&
            std::all_of(now.begin(), now.end(), [](const Window& w) { return w.viewable; }) &&
            ms_between(changed, Clock::now()) >= s.settle_ms) {
            run.settled = true;
            break;
        }
        std::this_thread::sleep_for(5ms);
    }
    if (std::getenv("FAR_DEBUG"))
        std::fprintf(stderr, "%s %s: %.0f ms, %zu samples, settled %d, exited %d status %d, requests %ld\n",
                     program.name.c_str(), name_of(who), ms_between(start, Clock::now()), run.seen.size(), run.settled,
                     exited, status, s.proxy ? s.proxy->requests() : -1L);
    if (s.proxy) {
        run.waits = s.proxy->waits();
        run.paints = s.proxy->put_images();
    }
    if (run.settled && camera) {
        for (const Window& w : before) {
            const cv::Rect r = w.inside & cv::Rect(0, 0, s.desktop->screen().cols, s.desktop->screen().rows);
            if (r.size() != cv::Size(CAMERA_WIDTH, CAMERA_HEIGHT)) continue;
            const auto sightings = camera::watch(s.desktop->screen()(r), 3s);
            std::set<uint32_t> frames;
            for (const auto& sighting : sightings)
                if (sighting.frame) frames.insert(*sighting.frame);
            run.fps = static_cast<double>(frames.size()) / 3.0;
        }
    }
    if (kept && run.settled) {
        *kept = pid;
        return run;
    }
    if (run.settled && measure_key && !key_during && !before.empty() && who != Who::plain) {
        const auto sent = Clock::now();
        s.desktop->key(before.back().client, keysym);
        run.key_ms = exit_time(sent, 20s);
        exited = run.key_ms >= 0;
        if (s.proxy) {
            const double key_at = ms_between(start, sent);
            for (const XProxy::Wait& w : s.proxy->waits())
                if (w.ms >= key_at - 1) run.key_waits.push_back(w);
        }
    }
    if (!exited) end(pid);
    return run;
}

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

std::string ms(double v) {
    char b[32];
    if (v < 0) return "-";
    std::snprintf(b, sizeof b, "%.0f", v);
    return b;
}

struct Options {
    std::string mode, manager = "openbox";
    int rounds = 3;
    double key_delay_ms = -1;  // the key during placement, after the first map; -1: max(300, 12 round trips)
    std::vector<int> delays{0, 10, 50};
    bool photo = false;
    std::vector<Program> programs;
};

Options parse(int argc, char** argv) {
    Options o;
    if (argc < 2) throw std::invalid_argument("usage: far-display-bench far|start|second [options] [PROGRAM...]");
    o.mode = argv[1];
    for (int i = 2; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--rounds" && i + 1 < argc) o.rounds = std::stoi(argv[++i]);
        else if (a == "--manager" && i + 1 < argc) o.manager = argv[++i];
        else if (a == "--photo") o.photo = true;
        else if (a == "--key-delay" && i + 1 < argc) o.key_delay_ms = std::stod(argv[++i]);
        else if (a == "--delays" && i + 1 < argc) {
            o.delays.clear();
            std::stringstream list(argv[++i]);
            for (std::string d; std::getline(list, d, ',');) o.delays.push_back(std::stoi(d));
        } else {
            const auto p = std::find_if(programs.begin(), programs.end(), [&](const Program& q) { return q.name == a; });
            if (p == programs.end()) throw std::invalid_argument("no program " + a);
            o.programs.push_back(*p);
        }
    }
    if (o.programs.empty()) o.programs = programs;
    return o;
}

std::string bin_dir(const char* argv0) {
    return std::filesystem::canonical("/proc/self/exe").parent_path().string();
    (void)argv0;
}

void far(const Options& o, const Paths& paths) {
    TempDir dir("far-display");
    Desktop desktop(o.manager, dir.path());
    std::printf("far X server: the programs through a proxy that delays X traffic, %s, %d rounds, load %s\n",
                o.manager.c_str(), o.rounds, "at start");
    std::printf("%-8s %-6s %5s %8s %8s %8s %8s %8s %7s %6s %6s\n", "program", "who", "rtt", "rows", "empty", "overlap",
                "key in", "key aft", "waited", "fps", "paints");
    struct Key {
        std::string program, who;
        int delay;
        bool operator<(const Key& k) const {
            return std::tie(program, who, delay) < std::tie(k.program, k.who, k.delay);
        }
    };
    std::map<Key, std::vector<Figures>> after, during;
    std::map<Key, std::map<std::string, long>> waited_by, key_waited_by;
    for (int round = 0; round < o.rounds; ++round) {
        for (int delay : o.delays) {
            XProxy proxy(desktop.socket(), std::chrono::milliseconds(delay));
            Setup s{&desktop, &proxy, paths, dir.path(), delay >= 50 ? 3500.0 : 1500.0, o.key_delay_ms >= 0 ? o.key_delay_ms : std::max(300.0, 30.0 * delay)};
            for (const Program& p : o.programs) {
                std::vector<Who> order{Who::ours, Who::naive};
                if (round % 2) std::reverse(order.begin(), order.end());
                for (Who who : order) {
                    const Key k{p.name, name_of(who), delay};
                    const Figures a = figures(run_once(s, p, who, false, false), p);
                    const Figures d = figures(run_once(s, p, who, false, true), p);
                    after[k].push_back(a);
                    during[k].push_back(d);
                    for (const auto& [name, n] : a.waited_by) waited_by[k][name] += n;
                    for (const auto& [name, n] : a.key_waited_by) key_waited_by[k][name] += n;
                    std::printf("%-8s %-6s %5d %8s %8s %8s %8s %8s %7ld %6.1f %6ld\n", p.name.c_str(), name_of(who), delay,
                                ms(a.rows).c_str(), ms(a.empty).c_str(), a.overlap_stays ? "stays" : ms(a.overlap).c_str(), ms(d.key).c_str(),
                                ms(a.key).c_str(), a.waited, a.fps, a.paints);
                    std::fflush(stdout);
                }
            }
        }
    }
    std::printf("\nmedians over %d rounds, ms (rows: start to final rows; empty, overlap: time with a window mapped\n"
                "without its final picture, with frames over one another; key in: a key max(300 ms, 30 round trips) after the first window maps,\n"
                "to the end; key aft: a key once settled; waited: requests waited for until settled)\n",
                o.rounds);
    for (const auto& [k, list] : after) {
        const auto med = [&](auto field, const std::vector<Figures>& l) {
            std::vector<double> v;
            for (const Figures& f : l) v.push_back(field(f));
            return median(v);
        };
        std::printf("%-8s %-6s %5d rows %6s empty %6s overlap %6s key in %6s key after %6s waited %4s fps %5.1f\n",
                    k.program.c_str(), k.who.c_str(), k.delay, ms(med([](const Figures& f) { return f.rows; }, list)).c_str(),
                    ms(med([](const Figures& f) { return f.empty; }, list)).c_str(),
                    std::all_of(list.begin(), list.end(), [](const Figures& f) { return f.overlap_stays; })
                        ? "stays"
                        : ms(med([](const Figures& f) { return f.overlap_stays ? -1.0 : f.overlap; }, list)).c_str(),
                    ms(med([](const Figures& f) { return f.key; }, during[k])).c_str(),
                    ms(med([](const Figures& f) { return f.key; }, list)).c_str(),
                    ms(med([](const Figures& f) { return static_cast<double>(f.waited); }, list)).c_str(),
                    med([](const Figures& f) { return f.fps; }, list));
    }
    const auto by_name = [&](const char* what, const std::map<Key, std::map<std::string, long>>& table) {
        std::printf("\n%s, by connection (0: the first the program opened) and name, a round's mean:\n", what);
        for (const auto& [k, names] : table) {
            if (names.empty()) continue;
            std::printf("%s %s %d ms:", k.program.c_str(), k.who.c_str(), k.delay);
            for (const auto& [name, n] : names) std::printf("  %s %.1f", name.c_str(), static_cast<double>(n) / o.rounds);
            std::printf("\n");
        }
    };
    by_name("requests waited for until settled", waited_by);
    by_name("requests waited for between a key once settled and the end", key_waited_by);
}

void start(const Options& o, const Paths& paths) {
    TempDir dir("far-display");
    Desktop desktop(o.manager, dir.path());
    // Timed straight on the Xvfb, MIT-SHM and all, as on a local desktop; the
    // pictures put into each window are counted in one more run per program
    // through a proxy without delay (which must hide MIT-SHM: its descriptors
    // do not pass over TCP).
    Setup s{&desktop, nullptr, paths, dir.path(), 1000.0};
    XProxy proxy(desktop.socket(), 0us);
    Setup counted{&desktop, &proxy, paths, dir.path(), 1000.0};
    std::printf("start on %s (%s), %d rounds: start to the final picture in every window, ms\n",
                o.photo ? "a 12 MP photo" : "the sample", o.manager.c_str(), o.rounds);
    std::map<std::pair<std::string, std::string>, std::vector<Figures>> all;
    std::map<std::pair<std::string, std::string>, std::vector<double>> ratios;
    std::map<std::pair<std::string, std::string>, std::string> paints;
    for (int round = 0; round <= o.rounds; ++round) {
        for (const Program& p : o.programs) {
            if (p.name == "livetint") continue;
            std::vector<Who> order{Who::ours, Who::naive, Who::plain};
            std::rotate(order.begin(), order.begin() + round % 3, order.end());
            std::map<Who, Figures> got;
            for (Who who : order) {
                if (round == o.rounds) {  // the counting run
                    const Run r = run_once(counted, p, who, o.photo, false, false);
                    std::string per;
                    for (const Window& w : r.seen.empty() ? std::vector<Window>{} : r.seen.back().second) {
                        const auto n = r.paints.find(w.client);
                        per += (per.empty() ? "" : ",") + std::to_string(n == r.paints.end() ? 0 : n->second);
                    }
                    paints[{p.name, name_of(who)}] = per;
                    continue;
                }
                got[who] = figures(run_once(s, p, who, o.photo, false, false), p);
                all[{p.name, name_of(who)}].push_back(got[who]);
                std::printf("%-8s %-8s picture %6s rows %6s empty %5s\n", p.name.c_str(), name_of(who),
                            ms(got[who].picture).c_str(), ms(got[who].rows).c_str(), ms(got[who].empty).c_str());
                std::fflush(stdout);
            }
            if (round == o.rounds) continue;
            for (Who who : {Who::naive, Who::plain})
                if (got[Who::ours].picture > 0 && got[who].picture > 0)
                    ratios[{p.name, name_of(who)}].push_back(got[Who::ours].picture / got[who].picture);
        }
    }
    std::printf("\nmedians (picture: start to the final picture in every window; empty: time with a window mapped\n"
                "without it; paints: pictures put into each window until settled, window by window, one run;\n"
                "ratios: ours against the peer, round by round)\n");
    for (const auto& [k, list] : all) {
        std::vector<double> picture, empty;
        for (const Figures& f : list) {
            picture.push_back(f.picture);
            empty.push_back(f.empty);
        }
        std::printf("%-8s %-8s picture %6s empty %5s paints %-8s", k.first.c_str(), k.second.c_str(),
                    ms(median(picture)).c_str(), ms(median(empty)).c_str(), paints[k].c_str());
        if (k.second == "ours")
            for (const char* peer : {"naive", "plain Qt"})
                std::printf("  %.2fx %s", median(ratios[{k.first, peer}]), peer);
        std::printf("\n");
    }
}

// The part of the first's frames the second's cover, 0 to 1.
double covered(const std::vector<Window>& first, const std::vector<Window>& second) {
    double area = 0, hidden = 0;
    for (const Window& a : first) {
        area += a.frame.area();
        cv::Mat mask = cv::Mat::zeros(a.frame.size(), CV_8U);
        for (const Window& b : second) {
            const cv::Rect over = (a.frame & b.frame) - a.frame.tl();
            if (!over.empty()) mask(over).setTo(1);
        }
        hidden += cv::countNonZero(mask);
    }
    return area > 0 ? hidden / area : 0;
}

void second(const Options& o, const Paths& paths) {
    TempDir dir("far-display");
    Desktop desktop(o.manager, dir.path());
    Setup s{&desktop, nullptr, paths, dir.path(), 1500.0};
    std::printf("a second instance (%s), %d rounds: the first's frames the second's cover\n", o.manager.c_str(), o.rounds);
    for (int round = 0; round < o.rounds; ++round) {
        for (const Program& p : o.programs) {
            for (Who who : {Who::ours, Who::naive}) {
                pid_t first = -1, second = -1;
                const Run a = run_once(s, p, who, false, false, false, &first);
                if (first < 0) {
                    std::printf("%-8s %-6s the first did not settle\n", p.name.c_str(), name_of(who));
                    continue;
                }
                std::set<uint32_t> firsts;
                for (const Window& w : a.seen.back().second) firsts.insert(w.client);
                const Run b = run_once(s, p, who, false, false, false, &second, firsts);
                const std::set<std::string> titles(p.titles.begin(), p.titles.end());
                std::vector<Window> now_first, now_second;
                for (const Window& w : desktop.windows(titles)) (firsts.count(w.client) ? now_first : now_second).push_back(w);
                bool moved = false;
                for (const Window& w : now_first)
                    for (const Window& was : a.seen.back().second)
                        if (w.client == was.client && w.frame != was.frame) moved = true;
                std::printf("%-8s %-6s covered %5.1f%%  first moved: %s  second settled: %s\n", p.name.c_str(),
                            name_of(who), 100 * covered(now_first, now_second), moved ? "yes" : "no",
                            b.settled ? "yes" : "no");
                std::fflush(stdout);
                end(second);
                end(first);
            }
        }
    }
}

// A far X server to try a program on by hand (or under a debugger): prints
// the DISPLAY that reaches it through the proxy, then, for each line read,
// the requests waited for since the line before, with their times.
void proxy(const Options& o) {
    TempDir dir("far-display");
    Desktop desktop(o.manager, dir.path());
    XProxy proxy(desktop.socket(), std::chrono::milliseconds(o.delays.front()));
    std::printf("DISPLAY=%s\n", proxy.display().c_str());
    std::fflush(stdout);
    for (std::string line; std::getline(std::cin, line);) {
        for (const XProxy::Wait& w : proxy.waits())
            std::printf("%9.1f ms  connection %d  %s\n", w.ms, w.connection, w.request.c_str());
        std::printf("%zu waited, %ld requests, %ld replies\n", proxy.waits().size(), proxy.requests(), proxy.replies());
        std::fflush(stdout);
        proxy.reset();
    }
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        Paths paths;
        paths.bin = bin_dir(argv[0]);
        paths.camera = EMULATED_CAMERA;
        paths.sample = BENCH_SAMPLE;
        paths.photo = BENCH_PHOTO;
        if (o.photo && !std::filesystem::exists(paths.photo))
            cv::imwrite(paths.photo, twelve_megapixels(BENCH_SAMPLE, 2), {cv::IMWRITE_JPEG_QUALITY, 92});
        if (o.mode == "far") far(o, paths);
        else if (o.mode == "start") start(o, paths);
        else if (o.mode == "second") second(o, paths);
        else if (o.mode == "proxy") proxy(o);
        else throw std::invalid_argument("usage: far-display-bench far|start|second [options] [PROGRAM...]");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "far-display-bench: %s\n", e.what());
        return 1;
    }
}
