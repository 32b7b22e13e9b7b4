// SPDX-License-Identifier: MIT
#include "EventStreamCheck.h"

#include "MainWindowLayout.h"
#include "drawing/Tool.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <iterator>

namespace fuzzcheck {
namespace {

// Reads the input front to back; past the end it reads zeros.
class Bytes {
  public:
    Bytes(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    bool Empty() const { return at_ >= size_; }
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }
    std::uint32_t Word() {
        std::uint32_t w = 0;
        for (int i = 0; i < 4; ++i)
            w = w << 8 | Byte();
        return w;
    }

  private:
    const std::uint8_t* data_;
    std::size_t size_, at_ = 0;
};

// The edges that matter: of the 32-bit range, of the client and drawing
// areas, and of the raster's 64-bit fast path (2^20).
constexpr int kMinus20 = -(1 << 20), kPlus20 = 1 << 20;
constexpr int kEdges[] = {
    INT_MIN,
    INT_MIN + 1,
    -(1 << 30),
    kMinus20 - 1,
    kMinus20,
    kMinus20 + 1,
    -1,
    0,
    1,
    kStripWidth - 1,
    kStripWidth,
    kStripWidth + 1,
    kClientHeight - 1,
    kClientHeight,
    kClientWidth - 1,
    kClientWidth,
    kPlus20 - 1,
    kPlus20,
    kPlus20 + 1,
    1 << 30,
    INT_MAX - 1,
    INT_MAX,
};

int Coordinate(Bytes& in, int previous, int extent) {
    switch (in.Byte() % 4) {
    case 0: // a mouse-sized step from where the pointer was
        return int(std::clamp<i64>(i64(previous) + std::int8_t(in.Byte()), INT_MIN, INT_MAX));
    case 1: {                      // in the client area, or just around it
        const int low = in.Byte(); // two statements: the order of reading is fixed
        const int spread = low | in.Byte() << 8;
        return spread % (extent + 32) - 16;
    }
    case 2: return std::bit_cast<std::int32_t>(in.Word());
    default: return kEdges[in.Byte() % std::size(kEdges)];
    }
}

void PlayEvents(Bytes in, CheckedSession& session) {
    int x = 0, y = 0;
    while (!in.Empty()) {
        const std::uint8_t op = in.Byte();
        const auto button = TMouseButton(op / 16 % 3);
        switch (op % 16) {
        case 7:
        case 8:
            x = Coordinate(in, x, kClientWidth), y = Coordinate(in, y, kClientHeight);
            session.Down(button, x, y);
            break;
        case 9:
        case 10: session.Up(); break;
        case 11: session.Click(in.Byte() % std::size(kTools)); break;
        case 12: session.New(); break;
        // Widths and colours the tool strip never offers: the engine and
        // the raster take any, and a negative width must leave the pen alone.
        case 13: session.State().ChooseWidth(std::bit_cast<std::int32_t>(in.Word())); break;
        case 14: session.State().ChooseWidth(int(in.Byte()) - 4); break;
        case 15: session.State().ChooseColor(in.Word()); break;
        default: // most events are moves
            x = Coordinate(in, x, kClientWidth), y = Coordinate(in, y, kClientHeight);
            session.Move(x, y);
            break;
        }
    }
}

} // namespace

void PlayEventStream(const std::uint8_t* data, std::size_t size, CheckedSession& session) {
    PlayEvents(Bytes(data, size), session);
}

} // namespace fuzzcheck
