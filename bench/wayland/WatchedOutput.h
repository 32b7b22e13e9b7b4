// SPDX-License-Identifier: MIT
#pragma once

// A Wayland compositor's output as a client of its own sees it: copies of
// what the output shows each time it changes (screencopy with damage, the
// compositor's counterpart of XDamage and XGetImage), and a pointer of our
// own (virtual pointer) to draw with. For wlroots compositors such as sway.
#include "../common/Picture.h"

#include <wayland-client.h>

#include <cstdint>
#include <vector>

struct zwlr_screencopy_manager_v1;
struct zwlr_screencopy_frame_v1;
struct zwlr_virtual_pointer_manager_v1;
struct zwlr_virtual_pointer_v1;

class WatchedOutput {
  public:
    // Connects to $WAYLAND_DISPLAY and takes its first output.
    WatchedOutput();
    ~WatchedOutput();
    WatchedOutput(const WatchedOutput&) = delete;
    WatchedOutput& operator=(const WatchedOutput&) = delete;

    // The output as it is now.
    Picture Read();

    // Asks for the next copy that has something new in it (call once; each
    // NextChange asks for the following one).
    void Watch();
    // Blocks until the output shows a change, for at most `timeoutMs`.
    // Returns false on time-out; otherwise the time the copy arrived, the
    // picture and the damaged rectangles.
    bool NextChange(double timeoutMs, double& at, Picture& picture, std::vector<Rect>& damaged);
    // Stops watching (a copy per change costs the compositor work that
    // would be counted against the program).
    void Unwatch();

    // The pointer: output coordinates; every call is one pointer frame.
    void Move(int x, int y);
    void Button(bool down);
    void Flush();
    // Waits until the compositor has handled everything sent so far.
    void Sync();

    int Width() const { return width_; }
    int Height() const { return height_; }

    // Wayland's listeners; not for callers.
    struct Copy;

  private:
    void Registry(wl_registry* registry, std::uint32_t name, const char* interface,
                  std::uint32_t version);
    Copy* Ask(bool withDamage);
    bool Wait(Copy& copy, double timeoutMs);
    Picture PictureOf(const Copy& copy) const;
    void EnsureBuffer(std::uint32_t format, int width, int height, int stride);

    wl_display* display_ = nullptr;
    wl_registry* registry_ = nullptr;
    wl_output* output_ = nullptr;
    wl_shm* shm_ = nullptr;
    wl_seat* seat_ = nullptr;
    zwlr_screencopy_manager_v1* screencopy_ = nullptr;
    zwlr_virtual_pointer_manager_v1* pointers_ = nullptr;
    zwlr_virtual_pointer_v1* pointer_ = nullptr;

    wl_buffer* buffer_ = nullptr;
    void* pixels_ = nullptr;
    std::size_t bytes_ = 0;
    int width_ = 0, height_ = 0, stride_ = 0;
    std::uint32_t format_ = 0;
    Copy* watching_ = nullptr;

    friend struct Listeners;
};
