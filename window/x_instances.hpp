#pragma once
// The windows of this program's other instances on the X server, for
// placement to leave alone: found and read without waiting for the server.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include <opencv2/core.hpp>
#include <xcb/xcb.h>


// Another instance is another X client whose top-level windows carry our
// WM_CLASS. The one that mapped a window first, by the window manager's
// _NET_CLIENT_LIST (which lists windows in the order they were first
// mapped; without a manager, the root's stacking order), is the earlier:
// its windows never make way for a later one's, a later one's go round
// them. An instance marks its windows while it places them
// (_CVDEMOS_PLACING), so that a later one keeps following them until they
// stand.
//
// Every request goes out at once and its reply is taken when it has come
// (take_replies, called when the connection has something to read): the
// event loop never waits for the server.
class OtherInstances {
public:
    // On our own connection to the server, with this root window; does
    // nothing where `x` is null.
    OtherInstances(xcb_connection_t* x, uint32_t root);
    OtherInstances(const OtherInstances&) = delete;
    OtherInstances& operator=(const OtherInstances&) = delete;

    // Our windows (Qt's ids): they get our WM_CLASS where Qt gave them
    // none (the library's Qt has no program name), and are left out of the
    // others. Asks the server anew.
    void ours(const std::vector<uint32_t>& windows);
    // Marks our windows as being placed, or clears the mark.
    void mark_placing(bool placing);

    // Asks what the others have now. One asked while an answer is on its
    // way is asked again once it has come.
    void survey();
    // Takes the replies that have come, in the order they were asked. It
    // may read events off the connection meanwhile: their reader is to
    // take those queued (xcb_poll_for_queued_event), as the socket will not
    // tell of them again.
    struct Taken {
        bool any = false;        // a reply was taken
        bool completed = false;  // they completed a survey
    };
    Taken take_replies();
    // Whether the event tells of a change to the others: a window mapped or
    // gone in the manager's list, one of theirs moved, resized, marked.
    bool concerns(const xcb_generic_event_t* event) const;

    // Whether a survey has completed (or there is no server to ask).
    bool surveyed() const { return completed_ || !x_; }
    // Whether one has, and none is asked since.
    bool current() const;
    // The frames of the shown windows of the instances earlier than ours,
    // as the latest survey found them.
    std::vector<cv::Rect> earlier_frames() const;
    // Whether one of those is still placing its windows.
    bool earlier_placing() const;

private:
    struct Window {
        uint32_t id = 0;
        int order = 0;  // in the manager's list, or the stacking order
        bool has_class = false;
        bool ours_class = false;
        bool viewable = false;
        bool placing = false;
        cv::Rect client;
        bool has_extents = false;
        cv::Vec4i extents;  // the frame's edges the manager says: left, right, top, bottom
        cv::Rect frame;
        int waiting = 0;    // replies still to come
        bool read = false;  // its first replies are in
    };
    using Then = std::function<void(void* reply)>;
    template <class Reply>
    static const Reply* as(const void* reply) {
        return static_cast<const Reply*>(reply);
    }
    void ask(unsigned int sequence, Then then);
    void intern(const char* name, uint32_t* atom);
    void start_survey();  // x_instances_survey.cpp, with the four below
    void read_window(size_t index);
    void climb_to_frame(size_t index, uint32_t window, int depth);
    void got(size_t index);
    void watch(uint32_t window);
    // The clients of the earlier instances, and whether each is placing.
    std::map<uint32_t, bool> earlier() const;
    void set_class();
    uint32_t owner(uint32_t window) const;

    xcb_connection_t* x_ = nullptr;
    uint32_t root_ = 0;
    uint32_t id_mask_ = 0;  // the bits of a resource id its client picks; the others name the client
    uint32_t client_list_ = 0, frame_extents_ = 0, placing_ = 0;
    int atoms_waiting_ = 0;
    std::vector<uint32_t> ours_;
    std::string class_;  // ours: instance and class, each ending in a zero byte
    bool class_asked_ = false;
    bool class_set_ = false;  // by us: Qt gave none
    bool placing_marked_ = false;

    struct Pending {
        unsigned int sequence;
        Then then;
    };
    std::deque<Pending> pending_;  // in the order asked
    bool wanted_ = false;     // a survey asked, not started yet
    bool running_ = false;    // one under way
    bool completed_ = false;  // one has completed
    bool just_completed_ = false;
    uint64_t round_ = 0;      // the survey under way; replies of an older one are dropped
    std::vector<Window> seen_;    // the survey under way
    std::vector<Window> found_;   // the latest completed
    int our_order_ = -1;          // ours in the latest completed, -1 where none of ours is listed
    std::vector<uint32_t> listed_;  // the windows of the survey under way, in their order
    std::vector<uint32_t> watched_;  // theirs, whose changes we are told of
};
