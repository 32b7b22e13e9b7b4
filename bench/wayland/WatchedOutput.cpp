// SPDX-License-Identifier: MIT
#include "WatchedOutput.h"

#include "../common/Clock.h"
#include "../common/Fail.h"
#include "wlr-screencopy-unstable-v1-client-protocol.h"
#include "wlr-virtual-pointer-unstable-v1-client-protocol.h"

#include <cerrno>
#include <cstring>
#include <linux/input-event-codes.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

// State of one screencopy request, filled in by the frame callbacks while Wait dispatches events;
// Ask allocates it, and whoever destroys its frame deletes it.
struct WatchedOutput::Copy {
    WatchedOutput* owner = nullptr;
    zwlr_screencopy_frame_v1* frame = nullptr;
    bool withDamage = false;
    bool asked = false; // the copy request went out
    bool ready = false;
    bool failed = false;
    // Set from the flags event: rows arrive bottom first, so PictureOf reads them in reverse.
    bool yInvert = false;
    // NowMs() when the ready event was dispatched, reported by NextChange as the change's time.
    double readyAt = 0;
    std::vector<Rect> damaged;
};

// Static callbacks for the C listener tables; the friend declaration lets them reach buffer_,
// EnsureBuffer and Registry.
struct Listeners {
    static void Global(void* data, wl_registry* registry, std::uint32_t name, const char* interface,
                       std::uint32_t version) {
        static_cast<WatchedOutput*>(data)->Registry(registry, name, interface, version);
    }
    static void GlobalRemove(void*, wl_registry*, std::uint32_t) {}

    static void Buffer(void* data, zwlr_screencopy_frame_v1* frame, std::uint32_t format,
                       std::uint32_t width, std::uint32_t height, std::uint32_t stride) {
        auto* copy = static_cast<WatchedOutput::Copy*>(data);
        // The buffer event gives the copy's format and size; the one shared buffer must exist
        // before the copy request can name it.
        copy->owner->EnsureBuffer(format, int(width), int(height), int(stride));
        if (copy->withDamage)
            zwlr_screencopy_frame_v1_copy_with_damage(frame, copy->owner->buffer_);
        else
            zwlr_screencopy_frame_v1_copy(frame, copy->owner->buffer_);
        copy->asked = true;
    }
    static void Flags(void* data, zwlr_screencopy_frame_v1*, std::uint32_t flags) {
        static_cast<WatchedOutput::Copy*>(data)->yInvert = flags & 1; // y_invert
    }
    static void Ready(void* data, zwlr_screencopy_frame_v1*, std::uint32_t, std::uint32_t,
                      std::uint32_t) {
        auto* copy = static_cast<WatchedOutput::Copy*>(data);
        copy->readyAt = NowMs();
        copy->ready = true;
    }
    static void Failed(void* data, zwlr_screencopy_frame_v1*) {
        static_cast<WatchedOutput::Copy*>(data)->failed = true;
    }
    static void Damage(void* data, zwlr_screencopy_frame_v1*, std::uint32_t x, std::uint32_t y,
                       std::uint32_t width, std::uint32_t height) {
        static_cast<WatchedOutput::Copy*>(data)->damaged.push_back(
            {int(x), int(y), int(width), int(height)});
    }
};

namespace {

// Callbacks must follow the order of events in each listener struct.
const wl_registry_listener registryListener = {Listeners::Global, Listeners::GlobalRemove};
const zwlr_screencopy_frame_v1_listener frameListener = {
    Listeners::Buffer, Listeners::Flags, Listeners::Ready, Listeners::Failed, Listeners::Damage};

} // namespace

WatchedOutput::WatchedOutput() {
    display_ = wl_display_connect(nullptr);
    if (!display_)
        Fail("cannot connect to the Wayland compositor");
    registry_ = wl_display_get_registry(display_);
    wl_registry_add_listener(registry_, &registryListener, this);
    // One roundtrip delivers every global announced in reply to the registry request, so the
    // checks below see them all.
    wl_display_roundtrip(display_);
    if (!output_ || !shm_ || !seat_)
        Fail("the compositor has no output, shared memory or seat");
    if (!screencopy_)
        Fail("the compositor offers no screencopy (a wlroots compositor does)");
    if (!pointers_)
        Fail("the compositor offers no virtual pointer (a wlroots compositor does)");
    pointer_ = zwlr_virtual_pointer_manager_v1_create_virtual_pointer(pointers_, seat_);
    // Needed here: Move scales by width_ and height_, which stay 0 until the first copy's buffer
    // event.
    Read(); // learns the output's size and makes the buffer
}

WatchedOutput::~WatchedOutput() {
    // Runs before disconnecting because Unwatch does a roundtrip on the display.
    Unwatch();
    if (pointer_)
        zwlr_virtual_pointer_v1_destroy(pointer_);
    if (buffer_)
        wl_buffer_destroy(buffer_);
    if (pixels_)
        munmap(pixels_, bytes_);
    wl_display_disconnect(display_);
}

void WatchedOutput::Registry(wl_registry* registry, std::uint32_t name, const char* interface,
                             std::uint32_t version) {
    const auto is = [&](const wl_interface& i) { return std::strcmp(interface, i.name) == 0; };
    const auto bind = [&](const wl_interface& i, std::uint32_t most) {
        return wl_registry_bind(registry, name, &i, std::min(version, most));
    };
    // Only the first output and seat are kept; each version is capped at what this client uses,
    // and screencopy needs version 2 for copy_with_damage.
    if (is(wl_output_interface) && !output_)
        output_ = static_cast<wl_output*>(bind(wl_output_interface, 1));
    else if (is(wl_shm_interface))
        shm_ = static_cast<wl_shm*>(bind(wl_shm_interface, 1));
    else if (is(wl_seat_interface) && !seat_)
        seat_ = static_cast<wl_seat*>(bind(wl_seat_interface, 1));
    else if (is(zwlr_screencopy_manager_v1_interface) && version >= 2)
        screencopy_ =
            static_cast<zwlr_screencopy_manager_v1*>(bind(zwlr_screencopy_manager_v1_interface, 2));
    else if (is(zwlr_virtual_pointer_manager_v1_interface))
        pointers_ = static_cast<zwlr_virtual_pointer_manager_v1*>(
            bind(zwlr_virtual_pointer_manager_v1_interface, 1));
}

void WatchedOutput::EnsureBuffer(std::uint32_t format, int width, int height, int stride) {
    if (format != WL_SHM_FORMAT_XRGB8888 && format != WL_SHM_FORMAT_ARGB8888)
        Fail("the compositor copies in a format of its own (" + std::to_string(format) + ")");
    // Every copy after the first reuses the one buffer; a different size or format fails rather
    // than remapping, so PictureOf reads what width_ and height_ describe.
    if (buffer_ && width == width_ && height == height_ && stride == stride_ && format == format_)
        return;
    if (buffer_)
        Fail("the output changed its size while measured");
    width_ = width, height_ = height, stride_ = stride, format_ = format;
    // For example, 1920 x 1080 with a stride of 7680 gives 8294400 bytes.
    bytes_ = std::size_t(stride) * std::size_t(height);
    const int fd = memfd_create("wlbench", MFD_CLOEXEC);
    if (fd < 0 || ftruncate(fd, off_t(bytes_)) != 0)
        Fail("cannot make the copy's shared memory");
    pixels_ = mmap(nullptr, bytes_, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    if (pixels_ == MAP_FAILED)
        Fail("cannot map the copy's shared memory");
    wl_shm_pool* pool = wl_shm_create_pool(shm_, fd, int(bytes_));
    buffer_ = wl_shm_pool_create_buffer(pool, 0, width, height, stride, format);
    // The pool and the descriptor can go once the buffer exists; the mapping in pixels_ stays
    // valid after close.
    wl_shm_pool_destroy(pool);
    close(fd);
}

WatchedOutput::Copy* WatchedOutput::Ask(bool withDamage) {
    // The caller owns the returned Copy and must destroy its frame and delete it, as Read,
    // NextChange and Unwatch do.
    auto* copy = new Copy;
    copy->owner = this;
    copy->withDamage = withDamage;
    copy->frame = zwlr_screencopy_manager_v1_capture_output(screencopy_, 0, output_);
    zwlr_screencopy_frame_v1_add_listener(copy->frame, &frameListener, copy);
    // Flush so the request reaches the compositor before Wait blocks in poll.
    wl_display_flush(display_);
    return copy;
}

// Follows libwayland's prepare_read, poll, read_events sequence; prepare_read refuses while events
// are queued, so those are dispatched first. Returns false on time-out, fails on a failed copy,
// and returns true once the copy is ready.
bool WatchedOutput::Wait(Copy& copy, double timeoutMs) {
    const double deadline = NowMs() + timeoutMs;
    while (!copy.ready && !copy.failed) {
        while (wl_display_prepare_read(display_) != 0)
            wl_display_dispatch_pending(display_);
        wl_display_flush(display_);
        // Dispatching queued events may already have finished the copy; the read intent must then
        // be cancelled before leaving.
        if (copy.ready || copy.failed) {
            wl_display_cancel_read(display_);
            break;
        }
        const double left = deadline - NowMs();
        pollfd p{wl_display_get_fd(display_), POLLIN, 0};
        // Rounded up by a millisecond: 0.4 ms left polls for 1 ms, not 0; with no time left the
        // loop ends as a time-out.
        const int n = left > 0 ? poll(&p, 1, int(left) + 1) : 0;
        if (n <= 0) {
            wl_display_cancel_read(display_);
            // An interrupted poll is not a time-out: prepare again and keep waiting.
            if (n < 0 && errno == EINTR)
                continue;
            return false;
        }
        if (wl_display_read_events(display_) != 0)
            Fail("lost the connection to the compositor");
        wl_display_dispatch_pending(display_);
    }
    if (copy.failed)
        Fail("the compositor failed to copy the output");
    return true;
}

Picture WatchedOutput::PictureOf(const Copy& copy) const {
    Picture picture;
    picture.width = width_, picture.height = height_;
    picture.pixels.resize(std::size_t(width_) * std::size_t(height_));
    for (int y = 0; y < height_; ++y) {
        // For example, with yInvert and height 1080, output row 0 comes from buffer row 1079.
        const int from = copy.yInvert ? height_ - 1 - y : y;
        const auto* row = reinterpret_cast<const std::uint32_t*>(static_cast<const char*>(pixels_) +
                                                                 std::size_t(from) * stride_);
        // Dropping the top byte keeps XRGB's undefined byte and ARGB's alpha out of every colour
        // comparison.
        for (int x = 0; x < width_; ++x) // 0xXXRRGGBB in memory order B, G, R, X
            picture.pixels[std::size_t(y) * width_ + x] = row[x] & 0xffffff;
    }
    return picture;
}

Picture WatchedOutput::Read() {
    // Every copy writes into the one shared buffer, so a pending watched copy is cancelled first;
    // callers must Watch again afterwards, as main does.
    Unwatch();
    Copy* copy = Ask(false);
    if (!Wait(*copy, 10000))
        Fail("the compositor sent no copy of the output");
    Picture picture = PictureOf(*copy);
    zwlr_screencopy_frame_v1_destroy(copy->frame);
    delete copy;
    return picture;
}

void WatchedOutput::Watch() {
    if (!watching_)
        watching_ = Ask(true);
}

bool WatchedOutput::NextChange(double timeoutMs, double& at, Picture& picture,
                               std::vector<Rect>& damaged) {
    Watch();
    // A copy with damage completes only once the output has changed, so a time-out means nothing
    // new was shown.
    if (!Wait(*watching_, timeoutMs))
        return false;
    at = watching_->readyAt;
    damaged = std::move(watching_->damaged);
    // The picture is taken out of the shared buffer before the next copy is asked for into it.
    picture = PictureOf(*watching_);
    zwlr_screencopy_frame_v1_destroy(watching_->frame);
    delete watching_;
    watching_ = Ask(true);
    return true;
}

void WatchedOutput::Unwatch() {
    if (!watching_)
        return;
    // A copy asked for stays pending in the compositor until it is copied
    // or destroyed; destroying it is enough.
    zwlr_screencopy_frame_v1_destroy(watching_->frame);
    // The roundtrip ensures the compositor has handled the destroy before the shared buffer serves
    // another copy or is freed.
    wl_display_roundtrip(display_);
    delete watching_;
    watching_ = nullptr;
}

namespace {

// Event time in milliseconds, cut to 32 bits to fit the protocol's timestamps.
std::uint32_t Millis() { return std::uint32_t(std::uint64_t(NowMs())); }

} // namespace

void WatchedOutput::Move(int x, int y) {
    // Motion is given against an extent of width_ by height_, so x and y are output pixels.
    zwlr_virtual_pointer_v1_motion_absolute(pointer_, Millis(), std::uint32_t(x), std::uint32_t(y),
                                            std::uint32_t(width_), std::uint32_t(height_));
    zwlr_virtual_pointer_v1_frame(pointer_);
}

void WatchedOutput::Button(bool down) {
    zwlr_virtual_pointer_v1_button(pointer_, Millis(), BTN_LEFT,
                                   down ? WL_POINTER_BUTTON_STATE_PRESSED
                                        : WL_POINTER_BUTTON_STATE_RELEASED);
    zwlr_virtual_pointer_v1_frame(pointer_);
    // Sync so the press or release has been handled before the caller continues.
    Sync();
}

void WatchedOutput::Flush() {
    // A compositor slow to read (a busy machine) fills the socket: wait
    // until it takes more, never spin and never drop a move.
    while (wl_display_flush(display_) < 0) {
        // A failed flush with EAGAIN means the socket is full; any other error means the
        // connection is gone.
        if (errno != EAGAIN)
            Fail("lost the connection to the compositor");
        pollfd p{wl_display_get_fd(display_), POLLOUT, 0};
        // Waits up to 10 s for room to write; a time-out or poll error ends the run.
        if (poll(&p, 1, 10000) <= 0)
            Fail("the compositor stopped reading");
    }
}

// Returns once the compositor has answered a sync request sent after everything before it.
void WatchedOutput::Sync() { wl_display_roundtrip(display_); }
