/* An emulated V4L2 camera at /dev/video0, for tests of programs that capture
 * from it. Preloaded (LD_PRELOAD) into the program, it answers open, stat,
 * ioctl, mmap, munmap, dup and close on that path the way a capture driver
 * does, and hands every other call to the C library.
 *
 * The device: 640x480 (or another size) in one pixel format at a fixed
 * rate, memory-mapped buffers only. After VIDIOC_STREAMON, frame n (1, 2, ...) is ready n / fps
 * seconds later; it goes into the buffer the program queued longest ago, or
 * is dropped when none is queued. Each frame shows its number
 * (frame_pattern.h).
 * The descriptor is a real eventfd that is readable while a filled buffer
 * waits to be dequeued, so select() and poll() on it sleep until the next
 * frame as they would on a driver. The frames are made by a thread of the
 * program's own process, named "emulated-camera".
 *
 * Environment:
 *   EMULATED_CAMERA_FPS     frames a second, a whole number from 1 to 240 (30)
 *   EMULATED_CAMERA_FORMAT  the one pixel format it offers (YUYV):
 *                           YUYV, MJPEG (every frame a baseline JPEG, 4:2:2,
 *                           decoding to the same black and white as YUYV),
 *                           YVYU (YUYV with U and V swapped), NV12 (a plane
 *                           of Y, then one of U and V interleaved, 4:2:0) or
 *                           RGB24 (red, green, blue, as the YUYV frames
 *                           convert). Lines hold whole 2x2 chroma blocks: at
 *                           an odd width YUYV's last pair and NV12's last
 *                           chroma sample cover one pixel past the edge.
 *   EMULATED_CAMERA_SIZE    WxH, the frame size, 2x2 to 1920x1080 (640x480);
 *                           frames under 640x80 show no number
 *   EMULATED_CAMERA_RESIZE  N:WxH: from frame N on, MJPEG frames are WxH, as
 *                           from a camera that changes its size mid-stream
 *                           (the format still says the first size)
 *   EMULATED_CAMERA_COLOURS when set, the dark squares of the checkerboard
 *                           are in colour (frame_pattern.h); MJPEG frames
 *                           stay black and white
 *   EMULATED_CAMERA_BUSY    when set, opening it fails with EBUSY, as when
 *                           another program has the camera
 *   EMULATED_CAMERA_FRAMES  frames it makes before it is gone (default: no end):
 *                           from then on every ioctl fails with ENODEV, as
 *                           on a camera that was unplugged
 *   EMULATED_CAMERA_STALL   frames it makes before it stalls (default: never):
 *                           from then on no frame comes and nothing fails,
 *                           as on a camera whose firmware has hung; 0: not
 *                           even a first frame
 *   EMULATED_CAMERA_STREAMON_ERROR  ENOSPC or EIO: VIDIOC_STREAMON fails so,
 *                           as on a USB bus without the bandwidth (ENOSPC)
 *                           or a camera that does not answer (EIO)
 *   EMULATED_CAMERA_BAD_FRAMES  frames delivered damaged, as "N:KIND,...":
 *                           KIND empty (bytesused 0) or short (only the
 *                           first third of its bytes, a JPEG without its
 *                           end), e.g. "3:empty,5:short"
 *   EMULATED_CAMERA_REPORT  file for the report, written on close and at exit
 *   EMULATED_CAMERA_TRACE   when set, every open, dup, close and request, and
 *                           its outcome, on stderr
 *
 * The report, one fact a line ("name value..."): fps, buffers (the number
 * last allocated), stream_on_ns, produced, dropped, dequeued, streamoff
 * (calls), mapped (mappings still in place), closed (0 or 1), "ioctl NAME
 * COUNT" for every request seen, then "frame N READY_NS BUFFER" (-1:
 * dropped), "dequeue N NS" and "requeue N NS" (the buffer that held frame N
 * queued again) in the order they happened. Times are CLOCK_MONOTONIC
 * nanoseconds.
 */
#define _GNU_SOURCE
#include <dlfcn.h>
#include <errno.h>
#include <fcntl.h>
#include <linux/videodev2.h>
#include <pthread.h>
#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <jpeglib.h> /* after stdio.h, which it needs */
#include <stdlib.h>
#include <string.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h> /* binds ioctl to the symbol this system's callers use */
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/time.h>
#include <time.h>
#include <unistd.h>

#include "frame_pattern.h"

#define DEVICE_PATH "/dev/video0"
#define CAMERA_THREAD "emulated-camera" /* the name of the thread that makes the frames */
#define MAX_MAPPINGS 64
#define MAX_FDS 8 /* the device's descriptor and its duplicates */
#define MAX_REQUESTS 64
#define LOG_CAPACITY (1u << 17) /* over half an hour at 60 fps */

enum buffer_state { BUFFER_USER, BUFFER_QUEUED, BUFFER_DONE };

struct buffer {
    int memfd;
    uint8_t* data; /* the driver's own view of it */
    enum buffer_state state;
    uint64_t queued_order;
    uint32_t frame; /* the frame it holds, 0 for none */
    uint32_t used;  /* its bytes, once it holds a frame */
    struct timeval stamp;
};

struct mapping {
    void* addr;
    size_t length;
};

struct event {
    uint32_t frame;
    int32_t buffer;
    int64_t ns;
};

struct request_count {
    unsigned long request;
    unsigned count;
};

struct event_log {
    struct event* events;
    size_t count;
};

static struct {
    pthread_mutex_t lock;
    pthread_cond_t changed; /* a frame, a stop or the end of the device */
    pid_t pid;              /* the process that opened it: children write no report */
    int is_open, fd, nonblocking, closed, trace;
    int fds[MAX_FDS]; /* every descriptor open on the device; fd is one of them */
    unsigned fd_count;
    int fps;
    uint32_t pixelformat;
    int width, height;              /* the frame size the format says */
    uint64_t resize_at;             /* from this frame on, MJPEG frames are */
    int resize_width, resize_height; /* this size; 0: never */
    int colours;
    uint32_t buffer_bytes;          /* each buffer's size: the largest frame */
    uint8_t* jpeg; /* the next frame, encoded ahead of its time */
    size_t jpeg_size;
    uint64_t frame_limit; /* 0: no end */
    int64_t stall_after;  /* frames before it stalls; -1: never */
    int streamon_error;   /* what STREAMON fails with; 0: it works */
    char bad_frames[2048]; /* EMULATED_CAMERA_BAD_FRAMES */
    char report[4096];

    int streaming, gone, producing;
    pthread_t producer;
    int64_t stream_on_ns;

    struct buffer buffers[VIDEO_MAX_FRAME];
    unsigned buffer_count, requested;
    uint64_t queued_order;
    struct mapping mappings[MAX_MAPPINGS];
    unsigned mapping_count;

    uint64_t produced, dropped, dequeued, streamoffs;
    struct request_count requests[MAX_REQUESTS];
    unsigned request_kinds;
    struct event_log frames, dequeues, requeues;
} cam = {.lock = PTHREAD_MUTEX_INITIALIZER, .fd = -1};

/* ---- the C library's own functions --------------------------------------- */

/* Where a 32-bit system builds with 64-bit off_t (and time_t), as Debian's
 * armhf and armel do, the C library's headers bind open, openat, mmap and
 * stat to open64, openat64, mmap64 and stat64 (__stat64_time64), and ioctl
 * to __ioctl_time64: the functions below defined by their plain names are
 * then those symbols, as the image library built here calls them. The real
 * ones are looked up by the same symbols, so that a 64-bit off_t is never
 * handed to a function that takes 32 bits. The names left over (the *64 ones
 * where they differ, the plain ones of the other width) are defined further
 * down. */
#ifdef __USE_FILE_OFFSET64
#define LFS_SYMBOL(name) #name "64"
#define LFS_OTHER(name) #name
#define OFF_OTHER __off_t
#else
#define LFS_SYMBOL(name) #name
#define LFS_OTHER(name) #name "64"
#define OFF_OTHER __off64_t
#endif
/* glibc 2.39 and later say so with __USE_TIME64_REDIRECTS and define
 * __USE_TIME_BITS64 wherever time_t has 64 bits, 64-bit systems included;
 * earlier ones with __USE_TIME_BITS64 alone, on 32-bit systems only. */
#if defined __USE_TIME64_REDIRECTS || (defined __USE_TIME_BITS64 && __TIMESIZE == 32)
#define TIME64_REDIRECTS 1
#endif
#ifdef TIME64_REDIRECTS
#define IOCTL_SYMBOL "__ioctl_time64"
#else
#define IOCTL_SYMBOL "ioctl"
#endif

#define REAL(name) ((__typeof__(&name))dlsym(RTLD_NEXT, #name))
#define REAL_LFS(name) ((__typeof__(&name))dlsym(RTLD_NEXT, LFS_SYMBOL(name)))

static int real_openat(int dirfd, const char* path, int flags, mode_t mode) {
    static __typeof__(&openat) f;
    if (!f) f = REAL_LFS(openat);
    return f(dirfd, path, flags, mode);
}

static int real_close(int fd) {
    static __typeof__(&close) f;
    if (!f) f = REAL(close);
    return f(fd);
}

static void* real_mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    static __typeof__(&mmap) f;
    if (!f) f = REAL_LFS(mmap);
    return f(addr, length, prot, flags, fd, offset);
}

static int real_munmap(void* addr, size_t length) {
    static __typeof__(&munmap) f;
    if (!f) f = REAL(munmap);
    return f(addr, length);
}

static int real_ioctl(int fd, unsigned long request, void* arg) {
    static int (*f)(int, unsigned long, ...);
    if (!f) f = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, IOCTL_SYMBOL);
    return f(fd, request, arg);
}

/* ---- bookkeeping ----------------------------------------------------------- */

static int64_t now_ns(void) {
    struct timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return (int64_t)t.tv_sec * 1000000000 + t.tv_nsec;
}

static void log_event(struct event_log* log, uint32_t frame, int32_t buffer, int64_t ns) {
    if (!log->events || log->count == LOG_CAPACITY) return;
    log->events[log->count++] = (struct event){frame, buffer, ns};
}

static const char* request_name(unsigned long request) {
    switch (request) {
#define NAME(r) \
    case r: return #r + 7; /* without "VIDIOC_" */
        NAME(VIDIOC_QUERYCAP) NAME(VIDIOC_ENUM_FMT) NAME(VIDIOC_G_FMT) NAME(VIDIOC_S_FMT)
        NAME(VIDIOC_TRY_FMT) NAME(VIDIOC_REQBUFS) NAME(VIDIOC_QUERYBUF) NAME(VIDIOC_QBUF)
        NAME(VIDIOC_DQBUF) NAME(VIDIOC_STREAMON) NAME(VIDIOC_STREAMOFF) NAME(VIDIOC_G_PARM)
        NAME(VIDIOC_S_PARM) NAME(VIDIOC_ENUMINPUT) NAME(VIDIOC_G_INPUT) NAME(VIDIOC_S_INPUT)
        NAME(VIDIOC_ENUM_FRAMESIZES) NAME(VIDIOC_ENUM_FRAMEINTERVALS) NAME(VIDIOC_G_CTRL)
        NAME(VIDIOC_S_CTRL) NAME(VIDIOC_QUERYCTRL) NAME(VIDIOC_QUERY_EXT_CTRL)
        NAME(VIDIOC_G_EXT_CTRLS) NAME(VIDIOC_S_EXT_CTRLS) NAME(VIDIOC_TRY_EXT_CTRLS)
        NAME(VIDIOC_QUERYMENU) NAME(VIDIOC_CROPCAP) NAME(VIDIOC_G_CROP) NAME(VIDIOC_S_CROP)
        NAME(VIDIOC_G_SELECTION) NAME(VIDIOC_S_SELECTION) NAME(VIDIOC_G_STD) NAME(VIDIOC_S_STD)
        NAME(VIDIOC_ENUMSTD) NAME(VIDIOC_QUERYSTD) NAME(VIDIOC_EXPBUF) NAME(VIDIOC_CREATE_BUFS)
        NAME(VIDIOC_PREPARE_BUF) NAME(VIDIOC_G_PRIORITY) NAME(VIDIOC_S_PRIORITY)
        NAME(VIDIOC_SUBSCRIBE_EVENT) NAME(VIDIOC_UNSUBSCRIBE_EVENT) NAME(VIDIOC_DQEVENT)
        NAME(VIDIOC_LOG_STATUS) NAME(VIDIOC_ENUMAUDIO) NAME(VIDIOC_G_AUDIO) NAME(VIDIOC_G_TUNER)
        NAME(VIDIOC_G_FREQUENCY) NAME(VIDIOC_G_JPEGCOMP) NAME(VIDIOC_ENUM_DV_TIMINGS)
        NAME(VIDIOC_QUERY_DV_TIMINGS) NAME(VIDIOC_DV_TIMINGS_CAP)
#undef NAME
    default: return NULL;
    }
}

static void count_request(unsigned long request) {
    for (unsigned i = 0; i < cam.request_kinds; ++i)
        if (cam.requests[i].request == request) {
            ++cam.requests[i].count;
            return;
        }
    if (cam.request_kinds < MAX_REQUESTS) cam.requests[cam.request_kinds++] = (struct request_count){request, 1};
}

static void write_log(FILE* out, const char* what, const struct event_log* log, int with_buffer) {
    for (size_t i = 0; i < log->count; ++i) {
        const struct event* e = &log->events[i];
        if (with_buffer)
            fprintf(out, "%s %u %lld %d\n", what, e->frame, (long long)e->ns, e->buffer);
        else
            fprintf(out, "%s %u %lld\n", what, e->frame, (long long)e->ns);
    }
}

/* Called with the lock held. */
static void write_report(void) {
    if (!cam.report[0]) return;
    FILE* out = fopen(cam.report, "w");
    if (!out) return;
    fprintf(out, "fps %d\nbuffers %u\nstream_on_ns %lld\n", cam.fps, cam.requested, (long long)cam.stream_on_ns);
    fprintf(out, "produced %llu\ndropped %llu\ndequeued %llu\n", (unsigned long long)cam.produced,
            (unsigned long long)cam.dropped, (unsigned long long)cam.dequeued);
    fprintf(out, "streamoff %llu\nmapped %u\nclosed %d\n", (unsigned long long)cam.streamoffs, cam.mapping_count,
            cam.closed);
    for (unsigned i = 0; i < cam.request_kinds; ++i) {
        const char* name = request_name(cam.requests[i].request);
        if (name)
            fprintf(out, "ioctl %s %u\n", name, cam.requests[i].count);
        else
            fprintf(out, "ioctl 0x%lx %u\n", cam.requests[i].request, cam.requests[i].count);
    }
    write_log(out, "frame", &cam.frames, 1);
    write_log(out, "dequeue", &cam.dequeues, 0);
    write_log(out, "requeue", &cam.requeues, 0);
    fclose(out);
}

__attribute__((destructor)) static void report_at_exit(void) {
    pthread_mutex_lock(&cam.lock);
    if (cam.pid == getpid()) write_report();
    pthread_mutex_unlock(&cam.lock);
}

/* ---- the device's readiness: the eventfd's count is 1 while a filled buffer
 * waits or the device is gone, else 0. Called with the lock held. ---------- */

static int has_done_buffer(void) {
    for (unsigned i = 0; i < cam.buffer_count; ++i)
        if (cam.buffers[i].state == BUFFER_DONE) return 1;
    return 0;
}

static void update_readiness(void) {
    uint64_t count;
    while (read(cam.fd, &count, sizeof count) == (ssize_t)sizeof count) {
    }
    if (cam.gone || has_done_buffer()) {
        count = 1;
        if (write(cam.fd, &count, sizeof count) != (ssize_t)sizeof count) {
        }
    }
}

/* ---- frames ----------------------------------------------------------------- */

/* Frame n as a camera's MJPEG stream carries it: a baseline JPEG, YCbCr
 * 4:2:2, with JPEG's full-range luma (0 dark, 255 light) and neutral
 * chroma. At quality 100 every quantizer is 1, and each 8x8 block of the
 * pattern has one level, so it decodes to exactly the black and white that
 * the YUYV frames convert to. Returns its size, 0 when it does not fit. */
static size_t encode_jpeg(uint8_t* out, size_t capacity, uint32_t n, int width, int height) {
    struct jpeg_compress_struct c;
    struct jpeg_error_mgr errors;
    c.err = jpeg_std_error(&errors);
    jpeg_create_compress(&c);
    unsigned char* dest = out;
    unsigned long size = (unsigned long)capacity;
    jpeg_mem_dest(&c, &dest, &size);
    c.image_width = (JDIMENSION)width;
    c.image_height = (JDIMENSION)height;
    c.input_components = 3;
    c.in_color_space = JCS_YCbCr;
    jpeg_set_defaults(&c);
    jpeg_set_quality(&c, 100, TRUE);
    c.comp_info[0].h_samp_factor = 2; /* 4:2:2, as webcams send it */
    c.comp_info[0].v_samp_factor = 1;
    jpeg_start_compress(&c, TRUE);
    JSAMPLE* row = malloc((size_t)width * 3);
    while (row && c.next_scanline < c.image_height) {
        for (int x = 0; x < width; ++x) {
            row[3 * x] = camera_light(n, x, (int)c.next_scanline) ? 255 : 0;
            row[3 * x + 1] = row[3 * x + 2] = CAMERA_NEUTRAL;
        }
        JSAMPROW rows[1] = {row};
        jpeg_write_scanlines(&c, rows, 1);
    }
    free(row);
    jpeg_finish_compress(&c);
    const size_t used = dest == out ? (size_t)size : 0;
    if (dest != out) free(dest); /* the library found the buffer too small and made its own */
    jpeg_destroy_compress(&c);
    return used;
}

/* Bytes a line of the format holds, and a whole frame of it. */
static uint32_t line_bytes(uint32_t pixelformat, int width) {
    const uint32_t pairs = ((uint32_t)width + 1) / 2;
    switch (pixelformat) {
    case V4L2_PIX_FMT_YUYV:
    case V4L2_PIX_FMT_YVYU: return pairs * 4;
    case V4L2_PIX_FMT_NV12: return pairs * 2;
    case V4L2_PIX_FMT_RGB24: return (uint32_t)width * 3;
    default: return 0; /* compressed */
    }
}

static uint32_t frame_bytes(uint32_t pixelformat, int width, int height) {
    const uint32_t line = line_bytes(pixelformat, width), rows = (uint32_t)height;
    if (pixelformat == V4L2_PIX_FMT_NV12) return line * (rows + (rows + 1) / 2);
    if (pixelformat == V4L2_PIX_FMT_MJPEG) return (uint32_t)width * rows * 2;
    return line * rows;
}

/* Frame n's size: the format's, or the one it changes to. */
static void frame_size(uint32_t n, int* width, int* height) {
    const int resized = cam.pixelformat == V4L2_PIX_FMT_MJPEG && cam.resize_at && n >= cam.resize_at;
    *width = resized ? cam.resize_width : cam.width;
    *height = resized ? cam.resize_height : cam.height;
}

/* Frame n in a raw format, byte by byte (no byte order assumed), from the
 * pattern's Y, U and V; a pixel past the edge repeats the last one. */
static void fill_raw(uint8_t* data, uint32_t n) {
    const int w = cam.width, h = cam.height;
    const uint32_t line = line_bytes(cam.pixelformat, w);
    uint8_t yuv[3];
    for (int y = 0; y < h; ++y) {
        uint8_t* row = data + (size_t)y * line;
        for (int x = 0; x < w; ++x) {
            camera_yuv(n, x, y, cam.colours, yuv);
            switch (cam.pixelformat) {
            case V4L2_PIX_FMT_RGB24: {
                int rgb[3];
                camera_bt601_rgb(yuv, rgb);
                for (int c = 0; c < 3; ++c) row[3 * x + c] = (uint8_t)rgb[c];
                break;
            }
            case V4L2_PIX_FMT_NV12: {
                row[x] = yuv[0];
                if (y % 2 == 0 && x % 2 == 0) {
                    uint8_t* uv = data + (size_t)line * (size_t)h + (size_t)(y / 2) * line + (size_t)x;
                    uv[0] = yuv[1];
                    uv[1] = yuv[2];
                }
                break;
            }
            default: { /* YUYV, YVYU */
                const int v_first = cam.pixelformat == V4L2_PIX_FMT_YVYU;
                row[2 * x] = yuv[0];
                if (x % 2 == 0) {
                    row[2 * x + 1] = yuv[v_first ? 2 : 1];
                    row[2 * x + 3] = yuv[v_first ? 1 : 2];
                    if (x + 1 == w) row[2 * x + 2] = yuv[0];
                }
            }
            }
        }
    }
}

/* Writes frame n into a buffer; returns its bytes. Lock held. */
static uint32_t fill_frame(uint8_t* data, uint32_t n) {
    if (cam.pixelformat == V4L2_PIX_FMT_MJPEG) {
        memcpy(data, cam.jpeg, cam.jpeg_size);
        return (uint32_t)cam.jpeg_size;
    }
    if (cam.pixelformat == V4L2_PIX_FMT_YUYV && cam.width == CAMERA_WIDTH && cam.height == CAMERA_HEIGHT &&
        !cam.colours)
        camera_fill_yuyv(data, n); /* the common case, quickly */
    else
        fill_raw(data, n);
    return frame_bytes(cam.pixelformat, cam.width, cam.height);
}

/* The bytes frame n is delivered with: all of `used`, or fewer where
 * EMULATED_CAMERA_BAD_FRAMES damages it. Lock held. */
static uint32_t damage(uint32_t n, uint32_t used) {
    for (const char* p = cam.bad_frames; *p;) {
        char* end;
        const unsigned long frame = strtoul(p, &end, 10);
        if (end == p || *end != ':') break;
        p = end + 1;
        const size_t kind = strcspn(p, ",");
        if (frame == n && kind == 5 && strncmp(p, "empty", 5) == 0) return 0;
        if (frame == n && kind == 5 && strncmp(p, "short", 5) == 0) return used / 3;
        p += kind;
        if (*p == ',') ++p;
    }
    return used;
}

static int oldest_queued(void) {
    int oldest = -1;
    for (unsigned i = 0; i < cam.buffer_count; ++i)
        if (cam.buffers[i].state == BUFFER_QUEUED &&
            (oldest < 0 || cam.buffers[i].queued_order < cam.buffers[oldest].queued_order))
            oldest = (int)i;
    return oldest;
}

static void* produce(void* unused) {
    (void)unused;
    pthread_setname_np(pthread_self(), CAMERA_THREAD); /* so that measurements can leave it out */
    pthread_mutex_lock(&cam.lock);
    for (uint32_t n = 1; cam.streaming; ++n) {
        if (cam.pixelformat == V4L2_PIX_FMT_MJPEG) { /* outside the lock: the program's calls go on meanwhile */
            int width, height;
            frame_size(n, &width, &height);
            pthread_mutex_unlock(&cam.lock);
            const size_t size = encode_jpeg(cam.jpeg, cam.buffer_bytes, n, width, height);
            pthread_mutex_lock(&cam.lock);
            cam.jpeg_size = size;
        }
        const int64_t due = cam.stream_on_ns + (int64_t)((long double)n * 1e9L / cam.fps);
        const struct timespec until = {(time_t)(due / 1000000000), (long)(due % 1000000000)};
        while (cam.streaming && now_ns() < due) pthread_cond_timedwait(&cam.changed, &cam.lock, &until);
        if (!cam.streaming) break;
        if (cam.frame_limit && n > cam.frame_limit) {
            cam.gone = 1;
            update_readiness();
            pthread_cond_broadcast(&cam.changed);
            break;
        }
        if (cam.stall_after >= 0 && n > (uint64_t)cam.stall_after) { /* hung: nothing until the stream stops */
            while (cam.streaming) pthread_cond_wait(&cam.changed, &cam.lock);
            break;
        }
        ++cam.produced;
        const int64_t ready = now_ns();
        const int b = oldest_queued();
        log_event(&cam.frames, n, b, ready);
        if (b < 0) {
            ++cam.dropped;
            continue;
        }
        struct buffer* buf = &cam.buffers[b];
        buf->used = damage(n, fill_frame(buf->data, n));
        buf->frame = n;
        buf->stamp = (struct timeval){(time_t)(ready / 1000000000), (suseconds_t)(ready % 1000000000 / 1000)};
        buf->state = BUFFER_DONE;
        update_readiness();
        pthread_cond_broadcast(&cam.changed);
    }
    pthread_mutex_unlock(&cam.lock);
    return NULL;
}

/* Stops the producer; called with the lock held, which it lets go meanwhile. */
static void stop_streaming(void) {
    if (!cam.streaming) return;
    cam.streaming = 0;
    pthread_cond_broadcast(&cam.changed);
    if (cam.producing) {
        pthread_mutex_unlock(&cam.lock);
        pthread_join(cam.producer, NULL);
        pthread_mutex_lock(&cam.lock);
        cam.producing = 0;
    }
    for (unsigned i = 0; i < cam.buffer_count; ++i) cam.buffers[i].state = BUFFER_USER;
    update_readiness();
}

/* The buffers' memory lives in memfds: a program's mapping of one stays valid
 * after the buffers are freed, as with a driver's orphaned buffers. */
static void free_buffers(void) {
    for (unsigned i = 0; i < cam.buffer_count; ++i) {
        real_munmap(cam.buffers[i].data, cam.buffer_bytes);
        real_close(cam.buffers[i].memfd);
    }
    cam.buffer_count = 0;
}

static int allocate_buffers(unsigned count) {
    for (unsigned i = 0; i < count; ++i) {
        struct buffer* b = &cam.buffers[i];
        *b = (struct buffer){.memfd = memfd_create("emulated-camera", MFD_CLOEXEC)};
        if (b->memfd < 0 || ftruncate(b->memfd, cam.buffer_bytes) != 0) return -ENOMEM;
        b->data = real_mmap(NULL, cam.buffer_bytes, PROT_READ | PROT_WRITE, MAP_SHARED, b->memfd, 0);
        if (b->data == MAP_FAILED) return -ENOMEM;
        cam.buffer_count = i + 1;
    }
    return 0;
}

/* ---- ioctls ------------------------------------------------------------------ */

static const struct {
    const char* name;
    uint32_t pixelformat;
    const char* description;
} formats[] = {
    {"YUYV", V4L2_PIX_FMT_YUYV, "YUYV 4:2:2"},
    {"MJPEG", V4L2_PIX_FMT_MJPEG, "Motion-JPEG"},
    {"YVYU", V4L2_PIX_FMT_YVYU, "YVYU 4:2:2"},
    {"NV12", V4L2_PIX_FMT_NV12, "Y/UV 4:2:0"},
    {"RGB24", V4L2_PIX_FMT_RGB24, "24-bit RGB 8-8-8"},
};

/* The format EMULATED_CAMERA_FORMAT names, 0 for none known. */
static uint32_t format_named(const char* name) {
    for (size_t i = 0; i < sizeof formats / sizeof formats[0]; ++i)
        if (strcmp(name, formats[i].name) == 0) return formats[i].pixelformat;
    return 0;
}

static const char* format_description(uint32_t pixelformat) {
    for (size_t i = 0; i < sizeof formats / sizeof formats[0]; ++i)
        if (formats[i].pixelformat == pixelformat) return formats[i].description;
    return "";
}

static void fill_format(struct v4l2_pix_format* pix) {
    memset(pix, 0, sizeof *pix);
    pix->width = (uint32_t)cam.width;
    pix->height = (uint32_t)cam.height;
    pix->pixelformat = cam.pixelformat;
    pix->field = V4L2_FIELD_NONE;
    pix->bytesperline = line_bytes(cam.pixelformat, cam.width);
    pix->sizeimage = cam.buffer_bytes;
    pix->colorspace = V4L2_COLORSPACE_SRGB;
}

static uint32_t buffer_offset(unsigned index) { return index * cam.buffer_bytes; }

static void describe_buffer(unsigned index, struct v4l2_buffer* out) {
    const struct buffer* b = &cam.buffers[index];
    memset(out, 0, sizeof *out);
    out->index = index;
    out->type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    out->memory = V4L2_MEMORY_MMAP;
    out->m.offset = buffer_offset(index);
    out->length = cam.buffer_bytes;
    out->field = V4L2_FIELD_NONE;
    out->flags = V4L2_BUF_FLAG_TIMESTAMP_MONOTONIC | V4L2_BUF_FLAG_TSTAMP_SRC_EOF;
    if (b->state == BUFFER_QUEUED) out->flags |= V4L2_BUF_FLAG_QUEUED;
    if (b->state == BUFFER_DONE) out->flags |= V4L2_BUF_FLAG_DONE;
    if (b->frame) {
        out->bytesused = b->used;
        out->timestamp = b->stamp;
        out->sequence = b->frame - 1;
    }
}

static int buffer_arg(const struct v4l2_buffer* b) {
    return b->type == V4L2_BUF_TYPE_VIDEO_CAPTURE && b->memory == V4L2_MEMORY_MMAP && b->index < cam.buffer_count;
}

static int dequeue(struct v4l2_buffer* arg) {
    for (;;) {
        if (cam.gone) return -ENODEV;
        if (!cam.streaming) return -EINVAL;
        int oldest = -1;
        for (unsigned i = 0; i < cam.buffer_count; ++i)
            if (cam.buffers[i].state == BUFFER_DONE &&
                (oldest < 0 || cam.buffers[i].frame < cam.buffers[oldest].frame))
                oldest = (int)i;
        if (oldest >= 0) {
            struct buffer* b = &cam.buffers[oldest];
            b->state = BUFFER_USER;
            describe_buffer((unsigned)oldest, arg);
            ++cam.dequeued;
            log_event(&cam.dequeues, b->frame, oldest, now_ns());
            update_readiness();
            return 0;
        }
        if (cam.nonblocking) return -EAGAIN;
        pthread_cond_wait(&cam.changed, &cam.lock);
    }
}

/* Answers one request; returns 0 or a negative errno. Lock held. */
static int answer(unsigned long request, void* arg) {
    if (cam.gone) return -ENODEV;
    switch (request) {
    case VIDIOC_QUERYCAP: {
        struct v4l2_capability* cap = arg;
        memset(cap, 0, sizeof *cap);
        snprintf((char*)cap->driver, sizeof cap->driver, "emulated");
        snprintf((char*)cap->card, sizeof cap->card, "Emulated camera");
        snprintf((char*)cap->bus_info, sizeof cap->bus_info, "platform:emulated-camera");
        cap->version = (6u << 16) | (1u << 8);
        cap->device_caps = V4L2_CAP_VIDEO_CAPTURE | V4L2_CAP_STREAMING;
        cap->capabilities = cap->device_caps | V4L2_CAP_DEVICE_CAPS;
        return 0;
    }
    case VIDIOC_ENUM_FMT: {
        struct v4l2_fmtdesc* d = arg;
        if (d->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || d->index != 0) return -EINVAL;
        const uint32_t index = d->index, type = d->type;
        memset(d, 0, sizeof *d);
        d->index = index;
        d->type = type;
        d->pixelformat = cam.pixelformat;
        d->flags = cam.pixelformat == V4L2_PIX_FMT_MJPEG ? V4L2_FMT_FLAG_COMPRESSED : 0;
        snprintf((char*)d->description, sizeof d->description, "%s", format_description(cam.pixelformat));
        return 0;
    }
    case VIDIOC_G_FMT:
    case VIDIOC_S_FMT:
    case VIDIOC_TRY_FMT: {
        struct v4l2_format* f = arg;
        if (f->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
        if (request == VIDIOC_S_FMT && cam.buffer_count > 0) return -EBUSY;
        fill_format(&f->fmt.pix); /* the one format there is, whatever was asked */
        return 0;
    }
    case VIDIOC_ENUM_FRAMESIZES: {
        struct v4l2_frmsizeenum* s = arg;
        if (s->index != 0 || s->pixel_format != cam.pixelformat) return -EINVAL;
        s->type = V4L2_FRMSIZE_TYPE_DISCRETE;
        s->discrete.width = (uint32_t)cam.width;
        s->discrete.height = (uint32_t)cam.height;
        return 0;
    }
    case VIDIOC_ENUM_FRAMEINTERVALS: {
        struct v4l2_frmivalenum* i = arg;
        if (i->index != 0 || i->pixel_format != cam.pixelformat || i->width != (uint32_t)cam.width ||
            i->height != (uint32_t)cam.height)
            return -EINVAL;
        i->type = V4L2_FRMIVAL_TYPE_DISCRETE;
        i->discrete.numerator = 1;
        i->discrete.denominator = (uint32_t)cam.fps;
        return 0;
    }
    case VIDIOC_G_PARM:
    case VIDIOC_S_PARM: { /* the rate is fixed: setting it reports the one there is */
        struct v4l2_streamparm* p = arg;
        if (p->type != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
        memset(&p->parm, 0, sizeof p->parm);
        p->parm.capture.capability = V4L2_CAP_TIMEPERFRAME;
        p->parm.capture.timeperframe.numerator = 1;
        p->parm.capture.timeperframe.denominator = (uint32_t)cam.fps;
        return 0;
    }
    case VIDIOC_ENUMINPUT: {
        struct v4l2_input* in = arg;
        if (in->index != 0) return -EINVAL;
        memset(in, 0, sizeof *in);
        snprintf((char*)in->name, sizeof in->name, "Camera");
        in->type = V4L2_INPUT_TYPE_CAMERA;
        return 0;
    }
    case VIDIOC_G_INPUT: *(int*)arg = 0; return 0;
    case VIDIOC_S_INPUT: return *(int*)arg == 0 ? 0 : -EINVAL;
    case VIDIOC_REQBUFS: {
        struct v4l2_requestbuffers* r = arg;
        if (r->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || r->memory != V4L2_MEMORY_MMAP) return -EINVAL;
        if (cam.streaming) return -EBUSY;
        free_buffers();
        const unsigned count = r->count > VIDEO_MAX_FRAME ? VIDEO_MAX_FRAME : r->count;
        const int error = allocate_buffers(count);
        if (error) {
            free_buffers();
            return error;
        }
        if (count > 0) cam.requested = count;
        r->count = count;
        r->capabilities = V4L2_BUF_CAP_SUPPORTS_MMAP | V4L2_BUF_CAP_SUPPORTS_ORPHANED_BUFS;
        r->flags = 0;
        return 0;
    }
    case VIDIOC_QUERYBUF: {
        struct v4l2_buffer* b = arg;
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->index >= cam.buffer_count) return -EINVAL;
        describe_buffer(b->index, b);
        return 0;
    }
    case VIDIOC_QBUF: {
        struct v4l2_buffer* b = arg;
        if (!buffer_arg(b) || cam.buffers[b->index].state != BUFFER_USER) return -EINVAL;
        struct buffer* buf = &cam.buffers[b->index];
        if (buf->frame) log_event(&cam.requeues, buf->frame, (int32_t)b->index, now_ns());
        buf->state = BUFFER_QUEUED;
        buf->frame = 0;
        buf->queued_order = ++cam.queued_order;
        describe_buffer(b->index, b);
        return 0;
    }
    case VIDIOC_DQBUF: {
        struct v4l2_buffer* b = arg;
        if (b->type != V4L2_BUF_TYPE_VIDEO_CAPTURE || b->memory != V4L2_MEMORY_MMAP) return -EINVAL;
        return dequeue(b);
    }
    case VIDIOC_STREAMON:
        if (*(int*)arg != V4L2_BUF_TYPE_VIDEO_CAPTURE || cam.buffer_count == 0) return -EINVAL;
        if (cam.streamon_error) return -cam.streamon_error;
        if (cam.streaming) return 0;
        cam.streaming = 1;
        cam.stream_on_ns = now_ns();
        cam.producing = pthread_create(&cam.producer, NULL, produce, NULL) == 0;
        return cam.producing ? 0 : -ENOMEM;
    case VIDIOC_STREAMOFF:
        if (*(int*)arg != V4L2_BUF_TYPE_VIDEO_CAPTURE) return -EINVAL;
        stop_streaming();
        return 0;
    default: return -ENOTTY; /* what the V4L2 core says to a request a driver does not handle */
    }
}

static void init_condition(void) {
    pthread_condattr_t attr;
    pthread_condattr_init(&attr);
    pthread_condattr_setclock(&attr, CLOCK_MONOTONIC);
    pthread_cond_init(&cam.changed, &attr);
    pthread_condattr_destroy(&attr);
}

/* "WxH" within 2x2 and 1920x1080 into *width and *height; 0 when it is not. */
static int read_size(const char* text, int* width, int* height) {
    int w, h;
    char end;
    if (!text || sscanf(text, "%dx%d%c", &w, &h, &end) != 2 || w < 2 || h < 2 || w > 1920 || h > 1080) return 0;
    *width = w;
    *height = h;
    return 1;
}

static void open_device(int fd, int flags, uint32_t pixelformat) {
    static pthread_once_t once = PTHREAD_ONCE_INIT;
    pthread_once(&once, init_condition);
    const char* fps = getenv("EMULATED_CAMERA_FPS");
    const char* frames = getenv("EMULATED_CAMERA_FRAMES");
    const char* report = getenv("EMULATED_CAMERA_REPORT");
    cam.fps = fps ? atoi(fps) : 30;
    if (cam.fps < 1 || cam.fps > 240) cam.fps = 30;
    cam.pixelformat = pixelformat;
    cam.frame_limit = frames ? strtoull(frames, NULL, 10) : 0;
    const char* stall = getenv("EMULATED_CAMERA_STALL");
    cam.stall_after = stall && *stall ? strtoll(stall, NULL, 10) : -1;
    const char* streamon = getenv("EMULATED_CAMERA_STREAMON_ERROR");
    cam.streamon_error = !streamon || !*streamon      ? 0
                         : strcmp(streamon, "ENOSPC") == 0 ? ENOSPC
                         : strcmp(streamon, "EIO") == 0    ? EIO
                                                           : EINVAL;
    const char* bad = getenv("EMULATED_CAMERA_BAD_FRAMES");
    snprintf(cam.bad_frames, sizeof cam.bad_frames, "%s", bad ? bad : "");
    snprintf(cam.report, sizeof cam.report, "%s", report ? report : "");
    cam.trace = getenv("EMULATED_CAMERA_TRACE") != NULL;
    cam.colours = getenv("EMULATED_CAMERA_COLOURS") != NULL;
    cam.width = CAMERA_WIDTH;
    cam.height = CAMERA_HEIGHT;
    read_size(getenv("EMULATED_CAMERA_SIZE"), &cam.width, &cam.height);
    cam.resize_at = 0;
    const char* resize = getenv("EMULATED_CAMERA_RESIZE");
    if (resize && *resize) {
        char* end;
        cam.resize_at = strtoull(resize, &end, 10);
        cam.resize_width = cam.width;
        cam.resize_height = cam.height;
        if (*end != ':' || !read_size(end + 1, &cam.resize_width, &cam.resize_height)) cam.resize_at = 0;
    }
    cam.buffer_bytes = frame_bytes(pixelformat, cam.width, cam.height);
    if (cam.resize_at) {
        const uint32_t resized = frame_bytes(pixelformat, cam.resize_width, cam.resize_height);
        if (resized > cam.buffer_bytes) cam.buffer_bytes = resized;
    }
    cam.pid = getpid();
    cam.is_open = 1;
    cam.closed = 0;
    cam.fd = fd;
    cam.fds[0] = fd;
    cam.fd_count = 1;
    cam.nonblocking = (flags & O_NONBLOCK) != 0;
    cam.gone = 0;
    free(cam.jpeg);
    cam.jpeg = malloc(cam.buffer_bytes);
    if (!cam.frames.events) {
        cam.frames.events = calloc(LOG_CAPACITY, sizeof(struct event));
        cam.dequeues.events = calloc(LOG_CAPACITY, sizeof(struct event));
        cam.requeues.events = calloc(LOG_CAPACITY, sizeof(struct event));
    }
}

static int is_device(int fd) {
    for (unsigned i = 0; cam.is_open && i < cam.fd_count; ++i)
        if (cam.fds[i] == fd) return 1;
    return 0;
}

/* ---- what the program calls -------------------------------------------------- */

static int open_path(int dirfd, const char* path, int flags, mode_t mode) {
    if (!path || strcmp(path, DEVICE_PATH) != 0) return real_openat(dirfd, path, flags, mode);
    const char* format = getenv("EMULATED_CAMERA_FORMAT");
    const uint32_t pixelformat = format_named(format && *format ? format : "YUYV");
    pthread_mutex_lock(&cam.lock);
    int fd = -1;
    if (!pixelformat) {
        fprintf(stderr, "emulated camera: no format called %s (YUYV, MJPEG, YVYU, NV12, RGB24)\n", format);
        errno = ENODEV;
    } else if (cam.is_open || getenv("EMULATED_CAMERA_BUSY")) {
        errno = EBUSY; /* one program at a time */
    } else {
        /* Always non-blocking inside: DQBUF blocks on the condition instead. */
        fd = eventfd(0, EFD_NONBLOCK | ((flags & O_CLOEXEC) ? EFD_CLOEXEC : 0));
        if (fd >= 0) open_device(fd, flags, pixelformat);
    }
    if (cam.trace) {
        const int error = errno;
        fprintf(stderr, "camera: open -> %d%s%s\n", fd, fd < 0 ? " " : "", fd < 0 ? strerror(error) : "");
        errno = error;
    }
    pthread_mutex_unlock(&cam.lock);
    return fd;
}

static mode_t mode_arg(int flags, va_list args) {
    return (flags & O_CREAT) || (flags & O_TMPFILE) == O_TMPFILE ? va_arg(args, mode_t) : 0;
}

int open(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_arg(flags, args);
    va_end(args);
    return open_path(AT_FDCWD, path, flags, mode);
}

int openat(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_arg(flags, args);
    va_end(args);
    return open_path(dirfd, path, flags, mode);
}

int close(int fd) {
    pthread_mutex_lock(&cam.lock);
    if (!is_device(fd)) {
        pthread_mutex_unlock(&cam.lock);
        return real_close(fd);
    }
    if (cam.trace) fprintf(stderr, "camera: close %d\n", fd);
    for (unsigned i = 0; i < cam.fd_count; ++i)
        if (cam.fds[i] == fd) cam.fds[i] = cam.fds[--cam.fd_count];
    if (cam.fd_count > 0) { /* a duplicate is still open: the device stays */
        if (cam.fd == fd) cam.fd = cam.fds[0];
        const int result = real_close(fd);
        pthread_mutex_unlock(&cam.lock);
        return result;
    }
    stop_streaming(); /* the last close releases the queue, as a driver's release does */
    free_buffers();
    cam.is_open = 0;
    cam.closed = 1;
    cam.fd = -1;
    const int result = real_close(fd);
    write_report();
    pthread_mutex_unlock(&cam.lock);
    return result;
}

int dup(int fd) {
    static __typeof__(&dup) real_dup;
    if (!real_dup) real_dup = REAL(dup);
    pthread_mutex_lock(&cam.lock);
    int copy = real_dup(fd);
    if (copy >= 0 && is_device(fd)) {
        if (cam.trace) fprintf(stderr, "camera: dup %d -> %d\n", fd, copy);
        if (cam.fd_count < MAX_FDS) {
            cam.fds[cam.fd_count++] = copy;
        } else {
            real_close(copy);
            copy = -1;
            errno = EMFILE;
        }
    }
    pthread_mutex_unlock(&cam.lock);
    return copy;
}

/* A character device with V4L2's major number, for those who look first. */
#define DESCRIBE_DEVICE(st)                \
    do {                                   \
        memset((st), 0, sizeof *(st));     \
        (st)->st_mode = S_IFCHR | 0660;    \
        (st)->st_nlink = 1;                \
        (st)->st_rdev = makedev(81, 0);    \
    } while (0)

int stat(const char* restrict path, struct stat* restrict st) {
    if (strcmp(path, DEVICE_PATH) != 0) return fstatat(AT_FDCWD, path, st, 0);
    DESCRIBE_DEVICE(st);
    return 0;
}

int ioctl(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    pthread_mutex_lock(&cam.lock);
    if (!is_device(fd)) {
        pthread_mutex_unlock(&cam.lock);
        return real_ioctl(fd, request, arg);
    }
    count_request(request);
    if (request == VIDIOC_STREAMOFF) ++cam.streamoffs;
    const int result = arg || _IOC_SIZE(request) == 0 ? answer(request, arg) : -EFAULT;
    if (cam.trace) {
        const char* name = request_name(request);
        fprintf(stderr, "camera %.3f ms: %s%s%s", (double)(now_ns() - cam.stream_on_ns) / 1e6, name ? name : "?",
                result ? " -> " : "", result ? strerror(-result) : "");
        if (request == VIDIOC_DQBUF && result == 0)
            fprintf(stderr, " frame %u", cam.buffers[((struct v4l2_buffer*)arg)->index].frame);
        fprintf(stderr, "\n");
    }
    pthread_mutex_unlock(&cam.lock);
    if (result < 0) {
        errno = -result;
        return -1;
    }
    return 0;
}

static void* map_buffer(void* addr, size_t length, int prot, int flags, off_t offset) {
    for (unsigned i = 0; i < cam.buffer_count; ++i) {
        if ((off_t)buffer_offset(i) != offset) continue;
        if (length == 0 || length > cam.buffer_bytes || !(flags & MAP_SHARED) || cam.mapping_count == MAX_MAPPINGS)
            break;
        void* at = real_mmap(addr, length, prot, flags, cam.buffers[i].memfd, 0);
        if (at != MAP_FAILED) cam.mappings[cam.mapping_count++] = (struct mapping){at, length};
        return at;
    }
    errno = EINVAL;
    return MAP_FAILED;
}

void* mmap(void* addr, size_t length, int prot, int flags, int fd, off_t offset) {
    pthread_mutex_lock(&cam.lock);
    if (!is_device(fd)) {
        pthread_mutex_unlock(&cam.lock);
        return real_mmap(addr, length, prot, flags, fd, offset);
    }
    void* at = map_buffer(addr, length, prot, flags, offset);
    pthread_mutex_unlock(&cam.lock);
    return at;
}

int munmap(void* addr, size_t length) {
    pthread_mutex_lock(&cam.lock);
    for (unsigned i = 0; i < cam.mapping_count; ++i)
        if (cam.mappings[i].addr == addr && cam.mappings[i].length == length) {
            cam.mappings[i] = cam.mappings[--cam.mapping_count];
            break;
        }
    pthread_mutex_unlock(&cam.lock);
    return real_munmap(addr, length);
}

/* ---- the other names of the same calls ----------------------------------------- */
/* Defined by the symbol each has in the C library, whichever one the
 * headers bound the plain name to above, so that a caller built for the
 * other width of off_t is caught too. */

#define SYMBOL(name) __asm__(name)

int open_other(const char* path, int flags, ...) SYMBOL(LFS_OTHER(open));
int openat_other(int dirfd, const char* path, int flags, ...) SYMBOL(LFS_OTHER(openat));
void* mmap_other(void* addr, size_t length, int prot, int flags, int fd, OFF_OTHER offset) SYMBOL(LFS_OTHER(mmap));

int open_other(const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_arg(flags, args);
    va_end(args);
    return open_path(AT_FDCWD, path, flags, mode);
}

int openat_other(int dirfd, const char* path, int flags, ...) {
    va_list args;
    va_start(args, flags);
    const mode_t mode = mode_arg(flags, args);
    va_end(args);
    return open_path(dirfd, path, flags, mode);
}

void* mmap_other(void* addr, size_t length, int prot, int flags, int fd, OFF_OTHER offset) {
    return mmap(addr, length, prot, flags, fd, (off_t)offset);
}

#ifndef __USE_FILE_OFFSET64
/* stat64's struct is known only here; where stat is stat64 already, a caller
 * of the 32-bit stat goes to the C library, seeing no device. */
int stat64(const char* restrict path, struct stat64* restrict st) {
    if (strcmp(path, DEVICE_PATH) != 0) return fstatat64(AT_FDCWD, path, st, 0);
    DESCRIBE_DEVICE(st);
    return 0;
}
#endif

#ifdef TIME64_REDIRECTS
/* ioctl for a caller built with 32-bit time_t. Its requests that carry no
 * time are the same numbers and answered alike; those that carry a struct
 * timeval (QUERYBUF, QBUF, DQBUF) have other numbers, unknown here, as to a
 * driver that knows only the 64-bit ones. */
int ioctl_time32(int fd, unsigned long request, ...) SYMBOL("ioctl");
int ioctl_time32(int fd, unsigned long request, ...) {
    va_list args;
    va_start(args, request);
    void* arg = va_arg(args, void*);
    va_end(args);
    pthread_mutex_lock(&cam.lock);
    const int device = is_device(fd);
    pthread_mutex_unlock(&cam.lock);
    if (device) return ioctl(fd, request, arg);
    static int (*real)(int, unsigned long, ...);
    if (!real) real = (int (*)(int, unsigned long, ...))dlsym(RTLD_NEXT, "ioctl");
    return real(fd, request, arg);
}
#endif
