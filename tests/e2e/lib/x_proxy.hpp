#pragma once
// A far X server on loopback: a proxy between a TCP port on 127.0.0.1 and a
// local X server's socket that holds every byte for half the round trip in
// each direction, as a network link does, hides MIT-SHM (there is no shared
// memory across a link, as over ssh -X; optional, for a near display), counts
// the requests whose replies a client waited for and the pictures put into
// each window.
//
// A request counts as waited for when its client sent nothing after it until
// its reply was delivered and then sent its next request within
// `waited_within` of the delivery: a client that blocks on a reply goes on at
// once, one that was merely idle does not. The count is a lower bound (a
// client that works longer than that after the reply is not counted).

#include <atomic>
#include <chrono>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class XProxy {
public:
    // Forwards connections to the X server listening on `unix_socket`, a path,
    // or with a leading '@' an abstract name (which, unlike the files in
    // /tmp/.X11-unix, servers in other network namespaces cannot replace).
    XProxy(std::string unix_socket, std::chrono::microseconds round_trip, bool hide_shm = true,
           std::chrono::microseconds waited_within = std::chrono::milliseconds(10));
    ~XProxy();
    XProxy(const XProxy&) = delete;
    XProxy& operator=(const XProxy&) = delete;

    // The DISPLAY that reaches the server through the proxy (127.0.0.1:N).
    const std::string& display() const { return display_; }

    // One waited-for request: when it was sent, by which connection (numbered
    // from 0 in the order they were opened), and its name ("GetGeometry",
    // "RANDR:42").
    struct Wait {
        double ms;
        int connection;
        std::string request;
    };
    // Every wait so far, and the requests and replies counted so far.
    std::vector<Wait> waits() const;
    long requests() const { return requests_; }
    long replies() const { return replies_; }
    // Pictures put so far (PutImage, MIT-SHM's ShmPutImage, and CopyArea,
    // with which Qt copies its backing store's pixmap to a window), by the
    // window or pixmap drawn into.
    std::map<uint32_t, long> put_images() const;
    // Forgets what was counted; connections opened from now on are numbered from 0.
    void reset();

private:
    struct Link;
    void run();

    std::string socket_, display_;
    std::chrono::microseconds half_, within_;
    bool hide_shm_;
    int listener_ = -1;
    int wake_[2] = {-1, -1};
    std::thread thread_;
    std::atomic<bool> stop_{false};
    mutable std::mutex mutex_;
    std::vector<Wait> waits_;
    std::atomic<long> requests_{0}, replies_{0};
    std::atomic<int> opened_{0};
    std::map<uint32_t, long> put_images_;
    std::chrono::steady_clock::time_point epoch_;
};
