// A far X server on loopback: see x_proxy.hpp.
#include "x_proxy.hpp"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <deque>
#include <memory>
#include <stdexcept>

namespace {

using Clock = std::chrono::steady_clock;

// Indexed by a core request's major opcode: the empty string fills slot 0, so CreateWindow is at
// 1, PutImage at 72 and QueryExtension at 98. A name added or dropped in the middle would shift
// the names after it.
const char* const core_requests[] = {
    "", "CreateWindow", "ChangeWindowAttributes", "GetWindowAttributes", "DestroyWindow", "DestroySubwindows",
    "ChangeSaveSet", "ReparentWindow", "MapWindow", "MapSubwindows", "UnmapWindow", "UnmapSubwindows",
    "ConfigureWindow", "CirculateWindow", "GetGeometry", "QueryTree", "InternAtom", "GetAtomName", "ChangeProperty",
    "DeleteProperty", "GetProperty", "ListProperties", "SetSelectionOwner", "GetSelectionOwner", "ConvertSelection",
    "SendEvent", "GrabPointer", "UngrabPointer", "GrabButton", "UngrabButton", "ChangeActivePointerGrab",
    "GrabKeyboard", "UngrabKeyboard", "GrabKey", "UngrabKey", "AllowEvents", "GrabServer", "UngrabServer",
    "QueryPointer", "GetMotionEvents", "TranslateCoordinates", "WarpPointer", "SetInputFocus", "GetInputFocus",
    "QueryKeymap", "OpenFont", "CloseFont", "QueryFont", "QueryTextExtents", "ListFonts", "ListFontsWithInfo",
    "SetFontPath", "GetFontPath", "CreatePixmap", "FreePixmap", "CreateGC", "ChangeGC", "CopyGC", "SetDashes",
    "SetClipRectangles", "FreeGC", "ClearArea", "CopyArea", "CopyPlane", "PolyPoint", "PolyLine", "PolySegment",
    "PolyRectangle", "PolyArc", "FillPoly", "PolyFillRectangle", "PolyFillArc", "PutImage", "GetImage",
    "PolyText8", "PolyText16", "ImageText8", "ImageText16", "CreateColormap", "FreeColormap", "CopyColormapAndFree",
    "InstallColormap", "UninstallColormap", "ListInstalledColormaps", "AllocColor", "AllocNamedColor",
    "AllocColorCells", "AllocColorPlanes", "FreeColors", "StoreColors", "StoreNamedColor", "QueryColors",
    "LookupColor", "CreateCursor", "CreateGlyphCursor", "FreeCursor", "RecolorCursor", "QueryBestSize",
    "QueryExtension", "ListExtensions", "ChangeKeyboardMapping", "GetKeyboardMapping", "ChangeKeyboardControl",
    "GetKeyboardControl", "Bell", "ChangePointerControl", "GetPointerControl", "SetScreenSaver", "GetScreenSaver",
    "ChangeHosts", "ListHosts", "SetAccessControl", "SetCloseDownMode", "KillClient", "RotateProperties",
    "ForceScreenSaver", "SetPointerMapping", "GetPointerMapping", "SetModifierMapping", "GetModifierMapping"};

// Least significant byte first, whatever the host's own order: bytes 02 01 give 0x0102, 258. The
// parsing below therefore relies on connections set up as little-endian.
uint16_t u16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// The top byte is made unsigned before its shift, since 24 places could carry it into an int's
// sign bit.
uint32_t u32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }
// Rounds up to a multiple of four, as X pads its variable fields: 5 gives 8, 8 stays 8, 0 stays 0.
size_t pad4(size_t n) { return (n + 3) & ~size_t{3}; }

// Bytes on their way, each chunk due at its time.
struct Pipe {
    // Chunks are queued in the order they were read, each due the same half trip later, so the
    // front one is the first due and the queue needs no sorting.
    struct Chunk {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
        // How much of bytes the receiving socket has taken; a short send resumes from here.
        size_t sent = 0;
    };
    std::deque<Chunk> chunks;
    // Client bytes are copied here for counting while the originals are queued at once; server
    // bytes wait here until their message is whole, and are queued from here.
    std::vector<uint8_t> unparsed;  // read, not yet a whole message
};

}  // namespace

// One client connection and its own connection to the server. It owns both sockets, so dropping a
// Link hangs up on both sides. The proxy's thread alone uses it, so its fields need no lock.
struct XProxy::Link {
    int client = -1, server = -1, number = 0;
    Pipe up, down;  // to the server, to the client
    bool client_setup = false, server_setup = false;
    // Counted here because requests carry no number on the wire. Replies name the low 16 bits, so
    // comparisons cast this down: request 70000 is answered as 4464.
    uint32_t sequence = 0;  // of the client's latest request
    Clock::time_point last_request;
    std::map<uint16_t, std::string> asked;  // sequence -> request name, for requests not answered yet
    std::map<uint16_t, std::string> query_extension;  // sequence -> extension asked for
    // Learned from QueryExtension replies as they pass, since the server hands out these opcodes
    // at run time.
    std::map<int, std::string> extensions;  // major opcode -> name
    // A reply delivered while the client had sent nothing after its request.
    bool pending = false;
    // When the reply reaches the client, half a trip after the proxy read it; it may still lie
    // ahead.
    Clock::time_point pending_at;
    std::string pending_request;
    double pending_sent_ms = 0;
    ~Link() {
        if (client >= 0) close(client);
        if (server >= 0) close(server);
    }
};

// Binds the first free port, then starts the thread last, when the members that run() reads are
// set. Throws where no port can be had, or listening or the wake pipe fails.
XProxy::XProxy(std::string unix_socket, std::chrono::microseconds round_trip, bool hide_shm,
               std::chrono::microseconds waited_within)
    : socket_(std::move(unix_socket)), half_(round_trip / 2), within_(waited_within), hide_shm_(hide_shm),
      epoch_(Clock::now()) {
    listener_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int yes = 1;
    setsockopt(listener_, SOL_SOCKET, SO_REUSEADDR, &yes, sizeof yes);
    // X display N is TCP port 6000 + N, so this tries ports 6100 to 6399; display_ stays empty
    // when none can be bound.
    for (int n = 100; n < 400; ++n) {
        sockaddr_in at{};
        at.sin_family = AF_INET;
        at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);  // loopback only
        at.sin_port = htons(static_cast<uint16_t>(6000 + n));
        if (bind(listener_, reinterpret_cast<sockaddr*>(&at), sizeof at) == 0) {
            display_ = "127.0.0.1:" + std::to_string(n);
            break;
        }
    }
    if (display_.empty() || listen(listener_, 16) != 0 || pipe2(wake_, O_CLOEXEC) != 0)
        throw std::runtime_error("the proxy cannot listen on 127.0.0.1");
    thread_ = std::thread([this] { run(); });
}

// The flag is set before the byte is written, so the thread woken from poll finds it set. The
// descriptors are closed after the join, because run() polls them until it returns. Bytes still on
// their way are dropped with the links.
XProxy::~XProxy() {
    stop_ = true;
    const char c = 0;
    // A failed write merely delays the join until poll times out, within about a second.
    if (write(wake_[1], &c, 1) < 0) {}
    thread_.join();
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
}

std::map<uint32_t, long> XProxy::put_images() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return put_images_;
}

std::vector<XProxy::Wait> XProxy::waits() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return waits_;
}

// Links already open keep their numbers and their pending reply. A request sent 5 ms before the
// reset and answered after it can therefore be reported at -5 ms.
void XProxy::reset() {
    std::lock_guard<std::mutex> lock(mutex_);
    waits_.clear();
    put_images_.clear();
    opened_ = 0;
    requests_ = 0;
    replies_ = 0;
    // Under the lock because the proxy's thread reads it in ms_since.
    epoch_ = Clock::now();
}

void XProxy::run() {
    std::vector<std::unique_ptr<Link>> links;
    // Takes mutex_ itself, so it must not be called with the lock held.
    const auto ms_since = [this](Clock::time_point t) {
        std::lock_guard<std::mutex> lock(mutex_);
        return std::chrono::duration<double, std::milli>(t - epoch_).count();
    };

    // The client's bytes, parsed into requests as they come.
    const auto from_client = [&](Link& l, Clock::time_point now) {
        std::vector<uint8_t>& b = l.up.unparsed;
        // Bytes parsed so far; they are erased in one go after the loop, and an incomplete request
        // stays for the next read.
        size_t at = 0;
        bool requested = false;
        for (;;) {
            const uint8_t* p = b.data() + at;
            const size_t left = b.size() - at;
            if (!l.client_setup) {
                if (left < 12) break;
                // The setup's two authorization strings are padded separately: a name of 18 bytes
                // and data of 16 make 12 + 20 + 16 = 48. The setup is no request, so the first
                // request after it is number 1.
                const size_t size = 12 + pad4(u16(p + 6)) + pad4(u16(p + 8));
                if (left < size) break;
                l.client_setup = true;
                at += size;
                continue;
            }
            if (left < 4) break;
            // The length counts units of four bytes and includes the header.
            size_t size = size_t{u16(p + 2)} * 4;
            size_t head = 4;  // the fields follow the header, and the length that
                              // BIG-REQUESTS puts after it where the request is long
            if (size == 0) {  // BIG-REQUESTS: the length follows
                if (left < 8) break;
                size = size_t{u32(p + 4)} * 4;
                head = 8;
            }
            // A long-form length of 0 would otherwise leave the position where it is and loop
            // forever.
            if (size < 4) size = 4;
            if (left < size) break;
            const int opcode = p[0];
            ++l.sequence;
            ++requests_;
            requested = true;
            std::string name;
            if (opcode < 128) {
                name = core_requests[opcode];
            } else {
                const auto e = l.extensions.find(opcode);
                // An extension whose reply has not been seen is named by its opcode, followed by
                // the minor opcode.
                name = (e != l.extensions.end() ? e->second : std::to_string(opcode)) + ":" + std::to_string(p[1]);
            }
            const uint16_t seq = static_cast<uint16_t>(l.sequence);
            l.asked[seq] = name;
            // A reply does not take its entry out, so this cap is what keeps the map from growing
            // with the connection.
            if (l.asked.size() > 4096) l.asked.erase(l.asked.begin());
            const bool shm_put = opcode >= 128 && p[1] == 3 && name.rfind("MIT-SHM:", 0) == 0;
            // The size check keeps the read of the drawable inside this request. The drawable is
            // at byte 4, or at byte 8 in the long form.
            if ((opcode == 72 || shm_put) && size >= head + 4) {  // PutImage, ShmPutImage: the drawable first
                std::lock_guard<std::mutex> lock(mutex_);
                ++put_images_[u32(p + head)];
            } else if (opcode == 62 && size >= head + 8) {  // CopyArea: source, then destination
                std::lock_guard<std::mutex> lock(mutex_);
                ++put_images_[u32(p + head + 4)];
            }
            if (opcode == 98 && size >= 8) {  // QueryExtension
                // The stated length is cut to what the request holds, so a wrong one cannot read
                // into the next request.
                const size_t length = std::min<size_t>(u16(p + 4), size - 8);
                l.query_extension[seq] = std::string(reinterpret_cast<const char*>(p + 8), length);
            }
            at += size;
        }
        b.erase(b.begin(), b.begin() + static_cast<long>(at));
        if (requested) {
            // Decided once per read, however many requests came in it. With a 40 ms round trip and
            // a reply read at 100 ms, the client has it at 120: a request at 121 counts as a wait,
            // one at 110 was sent without the reply, and one at 135 is past a limit of 10 ms.
            if (l.pending && now >= l.pending_at && now - l.pending_at <= within_) {
                std::lock_guard<std::mutex> lock(mutex_);
                waits_.push_back({l.pending_sent_ms, l.number, l.pending_request});
            }
            l.pending = false;
            l.last_request = now;
        }
    };

    // The server's bytes, cut into whole messages (a reply's tail included),
    // each of which is forwarded as it is but for MIT-SHM's presence.
    const auto from_server = [&](Link& l, Clock::time_point now) {
        std::vector<uint8_t>& b = l.down.unparsed;
        size_t at = 0;
        for (;;) {
            uint8_t* p = b.data() + at;
            const size_t left = b.size() - at;
            if (!l.server_setup) {
                if (left < 8) break;
                const size_t size = 8 + size_t{u16(p + 6)} * 4;
                if (left < size) break;
                l.server_setup = true;
                at += size;
                continue;
            }
            if (left < 32) break;
            size_t size = 32;
            // Errors and most events are 32 bytes. Replies, and generic events (type 35, the top
            // bit marking one sent by a client), add a length in units of four: 3 makes 32 + 12 =
            // 44.
            if (p[0] == 1 || (p[0] & 0x7f) == 35) size += size_t{u32(p + 4)} * 4;
            if (left < size) break;
            if (p[0] == 1) {
                ++replies_;
                const uint16_t seq = u16(p + 2);
                if (const auto q = l.query_extension.find(seq); q != l.query_extension.end()) {
                    // Changed in place, before the bytes are copied into the chunk below. The next
                    // line then sees the extension as absent and records no opcode for it.
                    if (q->second == "MIT-SHM" && hide_shm_) p[8] = 0;  // not present: no memory is shared across a link
                    if (p[8]) l.extensions[p[9]] = q->second;
                    l.query_extension.erase(q);
                }
                // Whether the client waited is known once it sends again.
                if (seq == static_cast<uint16_t>(l.sequence)) {
                    l.pending = true;
                    l.pending_at = now + half_;  // when the client has it
                    const auto a = l.asked.find(seq);
                    // The name may have been dropped by the cap on asked.
                    l.pending_request = a != l.asked.end() ? a->second : "?";
                    l.pending_sent_ms = ms_since(l.last_request);
                }
            }
            at += size;
        }
        // Forward what is whole: a message is never split across chunks.
        Pipe::Chunk c{now + half_, std::vector<uint8_t>(b.begin(), b.begin() + static_cast<long>(at))};
        b.erase(b.begin(), b.begin() + static_cast<long>(at));
        if (!c.bytes.empty()) l.down.chunks.push_back(std::move(c));
    };

    std::vector<uint8_t> buffer(1 << 16);
    while (!stop_) {
        std::vector<pollfd> fds{{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
        // With nothing queued, poll still wakes after a second.
        Clock::time_point next = Clock::now() + std::chrono::seconds(1);
        for (const auto& l : links) {
            fds.push_back({l->client, static_cast<short>(POLLIN), 0});
            fds.push_back({l->server, static_cast<short>(POLLIN), 0});
            for (const Pipe* pipe : {&l->up, &l->down})
                if (!pipe->chunks.empty()) {
                    next = std::min(next, pipe->chunks.front().due);
                    if (pipe->chunks.front().due <= Clock::now())
                        fds[fds.size() - (pipe == &l->up ? 1 : 2)].events |= POLLOUT;
                }
        }
        const auto wait = std::chrono::duration_cast<std::chrono::microseconds>(next - Clock::now()).count();
        // Rounded up to whole milliseconds: 300 microseconds become 1. Rounded down they would be
        // 0, and the loop would spin until the chunk was due.
        const int timeout = wait <= 0 ? 0 : static_cast<int>((wait + 999) / 1000);
        if (poll(fds.data(), fds.size(), timeout) < 0 && errno != EINTR) break;
        const Clock::time_point now = Clock::now();
        const size_t polled = links.size();  // a link accepted now is polled from the next round
        if (fds[1].revents & POLLIN) {
            const int client = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (client >= 0) {
                auto l = std::make_unique<Link>();
                l->client = client;
                l->number = opened_++;
                const int yes = 1;
                // Otherwise small writes could be held back by TCP itself, adding to the delay set
                // here.
                setsockopt(client, IPPROTO_TCP, TCP_NODELAY, &yes, sizeof yes);
                l->server = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
                sockaddr_un at{};
                at.sun_family = AF_UNIX;
                const size_t length = std::min(socket_.size(), sizeof at.sun_path - 1);
                std::memcpy(at.sun_path, socket_.data(), length);
                if (socket_[0] == '@') at.sun_path[0] = '\0';  // abstract
                // An abstract name is exactly the bytes counted, so trailing zeros must stay out
                // of the size: "@/tmp/.X11-unix/X5" counts 18 bytes after the family field.
                const auto size = static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + length);
                // Where the server cannot be reached, l goes out of scope and closes the client's
                // socket too.
                if (connect(l->server, reinterpret_cast<sockaddr*>(&at), size) == 0) {
                    fcntl(l->server, F_SETFL, O_NONBLOCK);
                    links.push_back(std::move(l));
                }
            }
        }
        // Dead links are marked and removed after the loop, since erasing one here would break the
        // match between links and fds.
        std::vector<bool> dead(links.size(), false);
        for (size_t i = 0; i < polled; ++i) {
            Link& l = *links[i];
            const pollfd& c = fds[2 + 2 * i];
            const pollfd& s = fds[3 + 2 * i];
            // Reads; each side's bytes are due after half the round trip.
            for (const auto& [fd, revents, up] : {std::tuple{l.client, c.revents, true}, {l.server, s.revents, false}}) {
                // A hangup or error is read as well, so that read reports it and the link is
                // marked dead.
                if (!(revents & (POLLIN | POLLHUP | POLLERR))) continue;
                const ssize_t n = read(fd, buffer.data(), buffer.size());
                if (n <= 0) {
                    if (n == 0 || (errno != EAGAIN && errno != EINTR)) dead[i] = true;
                    continue;
                }
                Pipe& pipe = up ? l.up : l.down;
                pipe.unparsed.insert(pipe.unparsed.end(), buffer.begin(), buffer.begin() + n);
                if (up) {
                    // The client's bytes go on as read; the parse only counts.
                    pipe.chunks.push_back({now + half_, std::vector<uint8_t>(buffer.begin(), buffer.begin() + n)});
                    from_client(l, now);
                } else {
                    from_server(l, now);
                }
            }
            // Writes of what is due.
            for (auto [pipe, fd] : {std::pair{&l.up, l.server}, {&l.down, l.client}}) {
                while (!pipe->chunks.empty() && pipe->chunks.front().due <= now) {
                    Pipe::Chunk& chunk = pipe->chunks.front();
                    // A peer gone as the program ends is a link that ends,
                    // not a SIGPIPE that kills the test or bench hosting the proxy.
                    const ssize_t n =
                        send(fd, chunk.bytes.data() + chunk.sent, chunk.bytes.size() - chunk.sent, MSG_NOSIGNAL);
                    if (n < 0) {
                        if (errno != EAGAIN && errno != EINTR) dead[i] = true;
                        break;
                    }
                    chunk.sent += static_cast<size_t>(n);
                    // The socket is full; the rest stays at the front so that the order of bytes
                    // holds.
                    if (chunk.sent < chunk.bytes.size()) break;
                    pipe->chunks.pop_front();
                }
            }
        }
        // From the back, so that an erase does not move links still to be looked at.
        for (size_t i = links.size(); i-- > 0;)
            if (dead[i]) links.erase(links.begin() + static_cast<long>(i));
    }
}
