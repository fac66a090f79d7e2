// How far livetint's window is behind the camera, how many of its frames it
// shows, and the processor time it takes. Runs the real livetint on the
// emulated camera (tests/camera) at each rate and through each capture
// backend, on a private Xvfb whose screen is a file (-fbdir), reads the
// frame number off the screen every 2 ms, and compares it with the newest
// frame the camera had made by then (from the camera's report). The first
// seconds, while the driver's queue fills, are left out.
//   build/bench/livetint-lag [--livetint PATH] [--seconds S] [--warmup S]
//                            [--backend NAME]... [--format F] [--peer P]...
//                            [--rounds N] [--together] [--other PATH]...
//                            [FPS...]   (15 30 60)
// --backend: "default" (nothing set, as a user has it) or one of the
// library's capture backends put first through OPENCV_VIDEOIO_PRIORITY_LIST
// (V4L2, GSTREAMER); given more than once, each in turn (default, V4L2 and
// GSTREAMER). --format: the camera's pixel format (YUYV, MJPEG, YVYU, NV12,
// RGB24). --peer, measured the same way after livetint: "floor"
// (livetint-floor: livetint's conversion, tint and paint without a camera)
// or "gst-launch" (gst-launch-1.0 v4l2src ! videoconvert ! ximagesink on the
// same camera). --rounds: everything N times in turn, then the median of
// each row's processor time and of its ratio, round by round, to the
// first row's and to each peer's. --together: the rows of a round at once,
// each on its own screen and camera, rather than one after another.
// --other: another build of livetint, as a row ("other") after the peers,
// for a before and after.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

#include "camera_picture.hpp"
#include "camera_report.hpp"
#include "screen_file.hpp"
#include "temp_dir.hpp"

namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;  // CLOCK_MONOTONIC, the camera's clock

int64_t now_ns() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct Options {
    std::string livetint = LIVETINT;
    std::string camera = EMULATED_CAMERA;
    std::vector<std::string> backends;
    std::string format = "YUYV";
    double seconds = 10, warmup = 3;
    std::vector<int> rates;
    std::vector<std::string> peers;
    std::vector<std::string> others;  // other builds of livetint
    int rounds = 1;
    bool together = false;
};

// What one row runs: livetint through a backend, or a peer.
struct Subject {
    std::string name;               // the row's name
    std::vector<std::string> argv;
    std::vector<std::string> env;   // more of its environment
    bool on_camera = true;          // reads the emulated camera (livetint-floor does not)
    bool tinted = true;             // shows the frames tinted, in a window called "video"
};

pid_t spawn(const std::vector<std::string>& argv, const std::vector<std::string>& env) {
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int null = open("/dev/null", O_RDWR);
    dup2(null, STDIN_FILENO);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    for (const std::string& e : env) putenv(const_cast<char*>(e.c_str()));
    unsetenv("QT_QPA_PLATFORM");
    std::vector<char*> args;
    for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    execvp(args[0], args.data());
    _exit(127);
}

std::optional<int> wait_for(pid_t pid, Clock::duration timeout) {
    const auto deadline = Clock::now() + timeout;
    int status = 0;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(10ms);
    }
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    return std::nullopt;
}

// A private Xvfb whose screen the bench reads straight from its file.
class Screen {
public:
    explicit Screen(const std::string& dir) {
        int fds[2];
        if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
        server_ = spawn({"Xvfb", "-displayfd", std::to_string(fds[1]), "-screen", "0", "1280x1024x24", "-fbdir",
                         dir, "-nolisten", "tcp", "-noreset"},
                        {});  // the pipe's end is inherited: Xvfb writes its display number there
        close(fds[1]);
        std::string number;
        pollfd reader{fds[0], POLLIN, 0};
        char c;
        while (poll(&reader, 1, 20000) > 0 && read(fds[0], &c, 1) == 1 && c != '\n') number += c;
        close(fds[0]);
        if (number.empty()) throw std::runtime_error("Xvfb did not start");
        name_ = ":" + number;
        file_.emplace(dir);
    }
    ~Screen() {
        file_.reset();
        kill(server_, SIGTERM);
        waitpid(server_, nullptr, 0);
    }
    const std::string& name() const { return name_; }
    const cv::Mat& pixels() const { return file_->pixels(); }  // blue, green, red, unused

private:
    pid_t server_ = -1;
    std::string name_;
    std::optional<camera::ScreenFile> file_;
};

struct Row {
    std::string name;
    std::optional<int> status;
    camera::Report report;
    double shown_per_second = 0, behind = 0, behind_p95 = 0, behind_max = 0, age_ms = 0, cpu_ms_per_s = 0;
    long samples = 0, unreadable = 0, never_dequeued = 0;
};

// Processor time of every thread of `pid` so far, in nanoseconds, but for
// the emulated camera's own thread, which a real camera does not have.
int64_t cpu_ns(pid_t pid) {
    int64_t sum = 0;
    std::error_code ignored;
    for (const auto& task : std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", ignored)) {
        std::ifstream comm(task.path() / "comm");
        std::string name;
        if (std::getline(comm, name) && name == "emulated-camera") continue;
        FILE* f = std::fopen((task.path() / "schedstat").c_str(), "r");
        if (!f) continue;
        long long ns = 0;
        if (std::fscanf(f, "%lld", &ns) == 1) sum += ns;
        std::fclose(f);
    }
    return sum;
}

Row measure(const Options& o, int fps, const Subject& subject) {
    Row row;
    row.name = subject.name;
    TempDir dir("livetint-lag");
    const std::string runtime = dir.path() + "/runtime", report = dir.path() + "/camera-report";
    mkdir(runtime.c_str(), 0700);
    Screen screen(dir.path());
    std::vector<std::string> env{"DISPLAY=" + screen.name(), "XDG_RUNTIME_DIR=" + runtime,
                                 "LD_PRELOAD=" + o.camera, "EMULATED_CAMERA_FPS=" + std::to_string(fps),
                                 "EMULATED_CAMERA_FORMAT=" + o.format, "EMULATED_CAMERA_REPORT=" + report,
                                 "GST_REGISTRY=" + dir.path() + "/gstreamer-registry.bin"};
    env.insert(env.end(), subject.env.begin(), subject.env.end());
    const pid_t app = spawn(subject.argv, env);

    // Wait for the first frame on screen: tinted anywhere, or plain in the
    // top-left corner, where a window stands on a screen without a manager.
    std::optional<cv::Rect> place;
    cv::Mat bgr;
    const cv::Rect corner(0, 0, CAMERA_WIDTH, CAMERA_HEIGHT);
    for (const auto deadline = Clock::now() + 30s; !place && Clock::now() < deadline;) {
        std::this_thread::sleep_for(50ms);
        cv::cvtColor(screen.pixels(), bgr, cv::COLOR_BGRA2BGR);
        if (subject.tinted) place = camera::find_tinted_frame(bgr);
        else if (camera::frame_number(bgr(corner))) place = corner;
    }
    if (!place) {
        kill(app, SIGKILL);
        waitpid(app, nullptr, 0);
        throw std::runtime_error(subject.name + " showed no camera picture at " + std::to_string(fps) + " fps");
    }

    const cv::Mat picture = screen.pixels()(*place);
    std::vector<camera::Sighting> samples = camera::watch(picture, std::chrono::duration<double>(o.warmup));
    const int64_t cpu_from = cpu_ns(app), measured_from = now_ns();
    const std::vector<camera::Sighting> measured = camera::watch(picture, std::chrono::duration<double>(o.seconds));
    row.cpu_ms_per_s = static_cast<double>(cpu_ns(app) - cpu_from) / static_cast<double>(now_ns() - measured_from) * 1e3;
    samples.insert(samples.end(), measured.begin(), measured.end());
    if (subject.tinted) {
        const pid_t key = spawn({"xdotool", "search", "--name", "^video$", "key", "--window", "%1", "Escape"},
                                {"DISPLAY=" + screen.name()});
        wait_for(key, 20s);
    } else {
        kill(app, SIGINT);  // gst-launch-1.0 stops its pipeline and ends
    }
    row.status = wait_for(app, 20s);
    if (!subject.on_camera) {
        // Frames shown a second, from the changes of the number on screen.
        long changes = 0;
        std::optional<uint32_t> last;
        int64_t first_ns = 0, last_ns = 0;
        for (const camera::Sighting& s : measured) {
            if (!s.frame) continue;
            if (!first_ns) first_ns = s.ns;
            last_ns = s.ns;
            if (last && last != s.frame) ++changes;
            last = s.frame;
        }
        if (last_ns > first_ns) row.shown_per_second = static_cast<double>(changes) * 1e9 / static_cast<double>(last_ns - first_ns);
        return row;
    }
    row.report = camera::read_report(report).value_or(camera::Report{});

    // The newest frame at time t: frames are numbered 1, 2, ... in the order made.
    const camera::Report& r = row.report;
    std::set<uint32_t> dequeued;
    for (const auto& d : r.dequeues) dequeued.insert(d.first);
    const auto newest = [&](int64_t t) {
        return static_cast<long>(std::upper_bound(r.ready.begin(), r.ready.end(), t) - r.ready.begin());
    };
    const int64_t from = r["stream_on_ns"] + static_cast<int64_t>(o.warmup * 1e9);
    std::vector<long> behinds;
    double behind_sum = 0, age_sum = 0;
    long changes = 0, ages = 0;
    std::optional<uint32_t> last;
    int64_t first_ns = 0, last_ns = 0;
    for (const camera::Sighting& s : samples) {
        if (s.ns < from) continue;
        ++row.samples;
        if (!s.frame) {
            ++row.unreadable;
            continue;
        }
        if (!first_ns) first_ns = s.ns;
        last_ns = s.ns;
        const long behind = newest(s.ns) - static_cast<long>(*s.frame);
        behind_sum += static_cast<double>(behind);
        behinds.push_back(behind);
        row.behind_max = std::max(row.behind_max, static_cast<double>(behind));
        if (last != s.frame) {
            if (last) ++changes;
            if (*s.frame >= 1 && *s.frame <= r.ready.size()) {
                age_sum += static_cast<double>(s.ns - r.ready[*s.frame - 1]) / 1e6;
                ++ages;
            }
            if (!dequeued.count(*s.frame)) ++row.never_dequeued;
            last = s.frame;
        }
    }
    const long readable = row.samples - row.unreadable;
    if (readable > 0) {
        row.behind = behind_sum / static_cast<double>(readable);
        const auto p95 = behinds.begin() + static_cast<long>(behinds.size() * 95 / 100);
        std::nth_element(behinds.begin(), p95, behinds.end());
        row.behind_p95 = static_cast<double>(*p95);
    }
    if (ages > 0) row.age_ms = age_sum / static_cast<double>(ages);
    if (last_ns > first_ns) row.shown_per_second = static_cast<double>(changes) * 1e9 / static_cast<double>(last_ns - first_ns);
    return row;
}

Options parse(int argc, char** argv) {
    Options o;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        const bool has_value = i + 1 < argc;
        if (a == "--livetint" && has_value) o.livetint = argv[++i];
        else if (a == "--seconds" && has_value) o.seconds = std::stod(argv[++i]);
        else if (a == "--warmup" && has_value) o.warmup = std::stod(argv[++i]);
        else if (a == "--backend" && has_value) o.backends.push_back(argv[++i]);
        else if (a == "--format" && has_value) o.format = argv[++i];
        else if (a == "--peer" && has_value && (std::string(argv[i + 1]) == "floor" || std::string(argv[i + 1]) == "gst-launch"))
            o.peers.push_back(argv[++i]);
        else if (a == "--rounds" && has_value && std::atoi(argv[i + 1]) > 0) o.rounds = std::atoi(argv[++i]);
        else if (a == "--together") o.together = true;
        else if (a == "--other" && has_value) o.others.push_back(argv[++i]);
        else if (!a.empty() && std::isdigit(static_cast<unsigned char>(a[0]))) o.rates.push_back(std::stoi(a));
        else throw std::invalid_argument("usage: livetint-lag [--livetint PATH] [--seconds S] [--warmup S] "
                                         "[--backend NAME]... [--format F] [--peer floor|gst-launch]... "
                                         "[--rounds N] [--together] [--other PATH]... [FPS...]");
    }
    if (o.rates.empty()) o.rates = {15, 30, 60};
    if (o.backends.empty()) o.backends = {"default", "V4L2", "GSTREAMER"};
    return o;
}

// The rows of one rate: livetint through each backend, then each peer.
std::vector<Subject> subjects(const Options& o, int fps) {
    std::vector<Subject> out;
    for (const std::string& backend : o.backends) {
        Subject s{backend, {o.livetint}, {}};
        if (backend != "default") s.env.push_back("OPENCV_VIDEOIO_PRIORITY_LIST=" + backend);
        out.push_back(s);
    }
    for (const std::string& peer : o.peers) {
        if (peer == "floor") out.push_back({"floor", {LIVETINT_FLOOR, std::to_string(fps)}, {}, false});
        if (peer == "gst-launch")
            out.push_back({"gst-launch",
                           {"gst-launch-1.0", "-q", "v4l2src", "device=/dev/video0", "!", "videoconvert", "!", "ximagesink"},
                           {},
                           true,
                           false});
    }
    for (const std::string& other : o.others) out.push_back({"other", {other}, {}});
    return out;
}

double median(std::vector<double> v) {
    if (v.empty()) return 0;
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options o = parse(argc, argv);
        std::printf("livetint %s, %s camera, %.0f s measured after %.0f s, %d round(s)\n", o.livetint.c_str(),
                    o.format.c_str(), o.seconds, o.warmup, o.rounds);
        std::printf("%5s %-10s %7s %5s %7s %4s %8s %9s %9s %7s %s\n", "fps", "row", "behind", "p95", "(ms)", "max",
                    "shown/s", "dropped", "cpu ms/s", "age ms", "status");
        for (int fps : o.rates) {
            const std::vector<Subject> rows = subjects(o, fps);
            std::vector<std::vector<double>> cpu(rows.size());  // by row, round by round
            for (int round = 0; round < o.rounds; ++round) {
                std::vector<Row> results(rows.size());
                if (o.together) {
                    // Each row on its own screen and camera, all at once: a
                    // shared machine's load then weighs on each alike.
                    std::vector<std::exception_ptr> errors(rows.size());
                    std::vector<std::thread> threads;
                    for (size_t i = 0; i < rows.size(); ++i)
                        threads.emplace_back([&, i] {
                            try {
                                results[i] = measure(o, fps, rows[i]);
                            } catch (...) {
                                errors[i] = std::current_exception();
                            }
                        });
                    for (std::thread& t : threads) t.join();
                    for (const std::exception_ptr& e : errors)
                        if (e) std::rethrow_exception(e);
                } else {
                    for (size_t i = 0; i < rows.size(); ++i) results[i] = measure(o, fps, rows[i]);
                }
                for (size_t i = 0; i < rows.size(); ++i) {
                    const Row& r = results[i];
                    cpu[i].push_back(r.cpu_ms_per_s);
                    const std::string status = r.status ? std::to_string(*r.status) : "hung";
                    if (!rows[i].on_camera) {
                        std::printf("%5d %-10s %7s %5s %7s %4s %8.1f %9s %9.1f %7s %s\n", fps, r.name.c_str(), "-", "-",
                                    "-", "-", r.shown_per_second, "-", r.cpu_ms_per_s, "-", status.c_str());
                        std::fflush(stdout);
                        continue;
                    }
                    char dropped[32];
                    std::snprintf(dropped, sizeof dropped, "%lld/%lld", r.report["dropped"], r.report["produced"]);
                    std::printf("%5d %-10s %7.2f %5.0f %7.1f %4.0f %8.1f %9s %9.1f %7.1f %s", fps, r.name.c_str(),
                                r.behind, r.behind_p95, r.behind * 1000 / fps, r.behind_max, r.shown_per_second, dropped,
                                r.cpu_ms_per_s, r.age_ms, status.c_str());
                    if (r.unreadable) std::printf("  (%ld of %ld samples unreadable)", r.unreadable, r.samples);
                    if (r.never_dequeued) std::printf("  (%ld frames shown that were never dequeued!)", r.never_dequeued);
                    std::printf("\n");
                    std::fflush(stdout);
                }
            }
            if (o.rounds < 2) continue;
            std::printf("%5d medians of %d rounds: cpu ms/s", fps, o.rounds);
            for (size_t i = 0; i < rows.size(); ++i) std::printf("  %s %.1f", rows[i].name.c_str(), median(cpu[i]));
            std::printf("\n");
            for (size_t j = 1; j < rows.size(); ++j) {
                std::vector<double> ratios;
                for (int round = 0; round < o.rounds; ++round)
                    if (cpu[j][round] > 0) ratios.push_back(cpu[0][round] / cpu[j][round]);
                std::printf("%5d %s / %s, round by round: median %.2f, from %.2f to %.2f\n", fps, rows[0].name.c_str(),
                            rows[j].name.c_str(), median(ratios), *std::min_element(ratios.begin(), ratios.end()),
                            *std::max_element(ratios.begin(), ratios.end()));
            }
        }
        std::printf(
            "row: a backend for livetint (default is nothing set, as a user has it; others are put first with\n"
            "OPENCV_VIDEOIO_PRIORITY_LIST), or a peer: floor (livetint's conversion, tint and paint, no camera),\n"
            "gst-launch (v4l2src ! videoconvert ! ximagesink);\n"
            "behind: newest frame made minus frame on screen over 2 ms samples, mean, 95th percentile, most;\n"
            "(ms): the mean times the frame time; shown/s: distinct frames on screen a second;\n"
            "dropped: by the driver, no buffer free; cpu: the row's processor time per second of live view;\n"
            "age: from a frame's making to its first sight on screen\n");
    } catch (const std::exception& e) {
        std::fprintf(stderr, "livetint-lag: %s\n", e.what());
        return 1;
    }
}
