#include "FuzzCheck.h"

#include "drawing/StrokeRules.h"
#include "platform/LineRaster.h"
#include "tools/replay/ReplayScript.h"

#include <algorithm>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

namespace {

using i64 = std::int64_t;
__extension__ using i128 = __int128;

// Aborting is what both libFuzzer and CTest notice; the message says which
// rule broke, since the stack alone often does not.
[[noreturn]] void Broken(const char* rule, const std::string& detail = {}) {
    std::fprintf(stderr, "fuzz check failed: %s%s%s\n", rule, detail.empty() ? "" : ": ",
                 detail.c_str());
    std::fflush(stderr);
    std::abort();
}

void Require(bool holds, const char* rule) {
    if (!holds)
        Broken(rule);
}

template <class I> I CeilDiv(I a, I b) { // b > 0
    const I q = a / b;
    return q + (a % b > 0);
}

// ---- the surface --------------------------------------------------------

// The window's client area: the tool strip on the left, the drawing area
// right of it.
constexpr int kClientWidth = 536, kClientHeight = 313, kStripWidth = 49;
constexpr TRect kDrawingArea{kStripWidth, 0, kClientWidth, kClientHeight};
// A band of our own memory around the client area, so a write just past an
// edge is seen here rather than, at best, by AddressSanitizer.
constexpr int kGuard = 16;
constexpr int kRowPixels = kClientWidth + 2 * kGuard, kRows = kClientHeight + 2 * kGuard;
// Lines paint 0xFF______ values (see NextStamp), so this is never drawn and
// any write to the strip or the guard band changes it.
constexpr std::uint32_t kOutside = 0x5AA5C33C;
constexpr std::uint32_t kPaper = 0xFFFFFFFF;

bool Contains(const TRect& outer, const TRect& inner) {
    return inner.IsEmpty() || (inner.Left >= outer.Left && inner.Top >= outer.Top &&
                               inner.Right <= outer.Right && inner.Bottom <= outer.Bottom);
}

// The client area's pixels, with a copy of how they were before the last
// segment so that every changed pixel can be found, wherever it is.
class Surface {
  public:
    struct Change {
        TRect box; // bounding box, client coordinates
        i64 count = 0;
    };

    Surface() : pixels_(kSize, kOutside), before_(kSize, kOutside) { Wipe(); }

    PixelTarget Target() { return {pixels_.data() + Index(0, 0), kRowPixels, kDrawingArea}; }

    std::uint32_t At(i64 x, i64 y) const { return pixels_[Index(x, y)]; }

    // Back to paper where anything was drawn.
    void Wipe() {
        for (int y = drawn_.Top; y < drawn_.Bottom; ++y) {
            const int width = drawn_.Right - drawn_.Left;
            std::fill_n(&pixels_[Index(drawn_.Left, y)], width, kPaper);
            std::fill_n(&before_[Index(drawn_.Left, y)], width, kPaper);
        }
        drawn_ = {};
    }

    // What the last segment changed within `area` (inside the drawing area):
    // each changed pixel must hold its stamp. The area is then taken in as
    // the new "before"; a change outside it is left for Sweep to find.
    Change Settle(const TRect& area, std::uint32_t stamp) {
        if (area.IsEmpty())
            return {};
        i64 left = INT_MAX, right = INT_MIN, top = INT_MAX, bottom = INT_MIN, count = 0;
        for (i64 y = area.Top; y < area.Bottom; ++y) {
            std::uint32_t* now = &pixels_[Index(area.Left, y)];
            std::uint32_t* was = &before_[Index(area.Left, y)];
            for (i64 x = area.Left; x < area.Right; x += kChunk, now += kChunk, was += kChunk) {
                // Most of a thin line's rectangle is unchanged: skip it a
                // chunk at a time (a loop the compiler vectorises).
                const i64 n = std::min<i64>(kChunk, area.Right - x);
                std::uint32_t differ = 0;
                for (i64 i = 0; i < n; ++i)
                    differ |= now[i] ^ was[i];
                if (differ == 0)
                    continue;
                for (i64 i = 0; i < n; ++i) {
                    if (now[i] == was[i])
                        continue;
                    if (now[i] != stamp)
                        Broken("a pixel in LineTo's rectangle changed, but not by this segment",
                               Where(x + i, y, now[i]));
                    left = std::min(left, x + i), right = std::max(right, x + i);
                    top = std::min(top, y), bottom = std::max(bottom, y);
                    ++count;
                    was[i] = now[i];
                }
            }
        }
        Change change;
        change.count = count;
        if (count > 0) {
            change.box = {int(left), int(top), int(right + 1), int(bottom + 1)};
            drawn_ = drawn_.IsEmpty() ? change.box
                                      : TRect{std::min(drawn_.Left, change.box.Left),
                                              std::min(drawn_.Top, change.box.Top),
                                              std::max(drawn_.Right, change.box.Right),
                                              std::max(drawn_.Bottom, change.box.Bottom)};
        }
        return change;
    }

    // A pixel still differing from "before" was written outside the
    // rectangle its segment returned. Scanning everything costs as much as
    // a few hundred small segments, so it is done now and then, not each time.
    void Sweep() {
        for (int row = 0; row < kRows; ++row) {
            const std::uint32_t* now = &pixels_[std::size_t(row) * kRowPixels];
            const std::uint32_t* was = &before_[std::size_t(row) * kRowPixels];
            if (std::memcmp(now, was, kRowPixels * sizeof *now) == 0)
                continue;
            for (int col = 0; col < kRowPixels; ++col) {
                if (now[col] == was[col])
                    continue;
                const int x = col - kGuard, y = row - kGuard;
                Broken(Contains(kDrawingArea, {x, y, x + 1, y + 1})
                           ? "a segment changed a pixel outside the rectangle LineTo returned"
                           : "the tool strip or the band around the client area was written",
                       Where(x, y, now[col]));
            }
        }
    }

    // Ready for the next input.
    void Reset() {
        Sweep();
        Wipe();
    }

  private:
    static constexpr std::size_t kSize = std::size_t(kRowPixels) * kRows;
    static std::size_t Index(i64 x, i64 y) {
        return std::size_t((y + kGuard) * kRowPixels + x + kGuard);
    }
    static std::string Where(i64 x, i64 y, std::uint32_t value) {
        return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ") holds segment " +
               std::to_string(value & 0xFFFFFF) + "'s stamp";
    }

    static constexpr i64 kChunk = 32;

    std::vector<std::uint32_t> pixels_, before_;
    TRect drawn_ = kDrawingArea; // where there may be anything but paper
};

// ---- the line rule, pixel by pixel ----------------------------------------
//
// Straight from the rule as documented, slow and simple, to hold the fast
// clipped raster to it.

// Width 0 or 1: step i (0 <= i < n along the major axis) sets the pixel
// nearest to the exact minor position, a tie going to the smaller side.
// `changed` counts the pixels the segment changed within `touched`.
void CheckThinLine(const Surface& surface, const TRect& touched, i64 x0, i64 y0, i64 x1, i64 y1,
                   std::uint32_t stamp, i64 changed) {
    const i64 dx = x1 - x0, dy = y1 - y0;
    const bool xMajor = std::max(dx, -dx) >= std::max(dy, -dy);
    const i64 a0 = xMajor ? x0 : y0, b0 = xMajor ? y0 : x0;
    const i64 da = xMajor ? dx : dy, db = xMajor ? dy : dx;
    const i64 n = std::max(da, -da);
    const i64 aLo = xMajor ? kDrawingArea.Left : kDrawingArea.Top;
    const i64 aHi = xMajor ? kDrawingArea.Right : kDrawingArea.Bottom;
    const i64 bLo = xMajor ? kDrawingArea.Top : kDrawingArea.Left;
    const i64 bHi = xMajor ? kDrawingArea.Bottom : kDrawingArea.Right;
    i64 expected = 0;
    for (i64 a = aLo; a < aHi; ++a) {
        const i64 i = da > 0 ? a - a0 : a0 - a;
        if (i < 0 || i >= n)
            continue;
        // ceil(i*db/n - 1/2): the nearest integer, ties rounding down.
        const i64 b = b0 + i64(CeilDiv<i128>(i128(2) * i * db - n, i128(2) * n));
        if (b < bLo || b >= bHi)
            continue;
        ++expected;
        const i64 x = xMajor ? a : b, y = xMajor ? b : a;
        Require(surface.At(x, y) == stamp, "a thin line left out a pixel of its rule");
        Require(Contains(touched, {int(x), int(y), int(x + 1), int(y + 1)}),
                "LineTo's rectangle leaves out a pixel of a thin line");
    }
    Require(changed == expected, "a thin line drew a pixel its rule does not have");
}

// Width w > 1: a pixel is drawn when its centre lies within w/2 of the
// segment, ends included: 4 * distance^2 <= w^2, in exact integers.
bool WithinHalfWidth(i64 px, i64 py, i64 ax, i64 ay, i64 bx, i64 by, i64 w) {
    const i128 dx = bx - ax, dy = by - ay, vx = px - ax, vy = py - ay;
    const i128 along = vx * dx + vy * dy, len2 = dx * dx + dy * dy, w2 = i128(w) * w;
    if (along <= 0)
        return 4 * (vx * vx + vy * vy) <= w2;
    if (along >= len2) {
        const i128 ux = px - bx, uy = py - by;
        return 4 * (ux * ux + uy * uy) <= w2;
    }
    const i128 cross = vx * dy - vy * dx;
    return 4 * cross * cross <= w2 * len2;
}

void CheckWideLine(const Surface& surface, const TRect& touched, i64 x0, i64 y0, i64 x1, i64 y1,
                   i64 width, std::uint32_t stamp, i64 changed) {
    // Within 2^24 every product above fits in 128 bits; the oracle visits
    // every candidate pixel, so it is kept to segments of a modest reach.
    constexpr i64 kNear = i64(1) << 24, kBudget = i64(1) << 15;
    for (const i64 v : {x0, y0, x1, y1})
        if (v <= -kNear || v >= kNear)
            return;
    const i64 reach = width / 2 + 1;
    const i64 left = std::max<i64>(kDrawingArea.Left, std::min(x0, x1) - reach);
    const i64 right = std::min<i64>(kDrawingArea.Right - 1, std::max(x0, x1) + reach);
    const i64 top = std::max<i64>(kDrawingArea.Top, std::min(y0, y1) - reach);
    const i64 bottom = std::min<i64>(kDrawingArea.Bottom - 1, std::max(y0, y1) + reach);
    if (left > right || top > bottom) {
        Require(changed == 0, "a wide line drew far from its segment");
        return;
    }
    if ((right - left + 1) * (bottom - top + 1) > kBudget)
        return;
    i64 expected = 0;
    for (i64 y = top; y <= bottom; ++y)
        for (i64 x = left; x <= right; ++x) {
            const bool in = WithinHalfWidth(x, y, x0, y0, x1, y1, width);
            Require(in == (surface.At(x, y) == stamp),
                    in ? "a wide line left out a pixel within half its width"
                       : "a wide line drew a pixel beyond half its width");
            if (in)
                Require(Contains(touched, {int(x), int(y), int(x + 1), int(y + 1)}),
                        "LineTo's rectangle leaves out a pixel of a wide line");
            expected += in;
        }
    Require(changed == expected, "a wide line drew a pixel far from its segment");
}

// ---- the canvas -----------------------------------------------------------

// The window's pen over the same line rule, checking each segment as it is
// drawn. Like the window's: black, one pixel wide, at the origin to begin.
class CheckedCanvas : public Canvas {
  public:
    explicit CheckedCanvas(Surface& surface) : surface_(surface) {}

    void MoveTo(int x, int y) override {
        ++operations_;
        x_ = x, y_ = y;
    }

    TRect LineTo(int x, int y) override {
        ++operations_;
        segmentWidth_ = width_, segmentColor_ = color_;
        const std::uint32_t stamp = NextStamp();
        touched_ = RasterLine(surface_.Target(), x_, y_, x, y, width_, stamp);
        Require(Contains(kDrawingArea, touched_),
                "LineTo's rectangle reaches outside the drawing area");
        const Surface::Change change = surface_.Settle(touched_, stamp);
        Require(change.box == touched_, "LineTo's rectangle is larger than the pixels it changed");
        if (x_ == x && y_ == y)
            Require(change.count == 0, "a zero-length segment drew");
        else if (width_ <= 1)
            CheckThinLine(surface_, touched_, x_, y_, x, y, stamp, change.count);
        else
            CheckWideLine(surface_, touched_, x_, y_, x, y, width_, stamp, change.count);
        // Pixels changed outside the rectangle are found by sweeping the
        // whole surface, here now and then and always at the end of an input.
        if (stamps_ % 64 == 0)
            surface_.Sweep();
        x_ = x, y_ = y;
        return touched_;
    }

    void SetPenColor(TColor color) override {
        ++operations_;
        color_ = color;
    }

    void SetPenWidth(int width) override {
        ++operations_;
        if (width >= 0)
            width_ = width;
    }

    void Wipe() { surface_.Wipe(); }

    i64 Operations() const { return operations_; }
    int Width() const { return width_; }
    TColor Color() const { return color_; }
    bool At(int x, int y) const { return x_ == x && y_ == y; }
    int SegmentWidth() const { return segmentWidth_; }
    TColor SegmentColor() const { return segmentColor_; }
    const TRect& Touched() const { return touched_; }

  private:
    // Each segment paints a value of its own, so the pixels it wrote are
    // exactly the pixels that changed, and a stray one names its segment.
    std::uint32_t NextStamp() {
        if (++stamps_ == 0xFFFFFF) { // would be paper: start a fresh sheet
            surface_.Wipe();
            stamps_ = 1;
        }
        return 0xFF000000u | stamps_;
    }

    Surface& surface_;
    int x_ = 0, y_ = 0, width_ = 1, segmentWidth_ = 1;
    TColor color_ = clBlack, segmentColor_ = clBlack;
    TRect touched_;
    std::uint32_t stamps_ = 0;
    i64 operations_ = 0;
};

// ---- a session --------------------------------------------------------

// The window's handlers, minus the window: presses, moves and releases go to
// the stroke rules, tool clicks to the drawing state, New wipes the picture.
// Unlike the window, a press anywhere (the tool strip, far outside) starts a
// stroke, which asks more of the engine than the window ever can.
class Session {
  public:
    explicit Session(Surface& surface) : canvas_(surface) {}

    DrawingState& State() { return state_; }

    void Down(TMouseButton button, int x, int y) {
        StrokeMouseDown(state_, canvas_, button, x, y);
        Require(state_.Drawing && canvas_.At(x, y) && canvas_.Color() == state_.CurrentColor,
                "a press did not start a stroke at its point in the chosen colour");
    }

    void Move(int x, int y) {
        const i64 operations = canvas_.Operations();
        const std::uint32_t random = state_.Random.RandomState;
        if (!state_.Drawing) {
            const TRect touched = StrokeMouseMove(state_, canvas_, x, y);
            Require(touched.IsEmpty() && canvas_.Operations() == operations &&
                        state_.Random.RandomState == random,
                    "a move outside a stroke touched the pen or the random sequence");
            return;
        }
        const int width = canvas_.Width();
        const TColor color = canvas_.Color();
        const TRect touched = StrokeMouseMove(state_, canvas_, x, y);
        Require(canvas_.At(x, y) && touched == canvas_.Touched(),
                "a move in a stroke did not draw to its point and pass on the rectangle");
        Require(canvas_.SegmentWidth() == width && canvas_.SegmentColor() == color,
                "a segment was drawn with a pen other than the one the previous move left");
        if (state_.RandomWidthMode)
            Require(canvas_.Width() >= 1 && canvas_.Width() <= 9, "a random width outside 1..9");
        else
            Require(canvas_.Width() == (state_.CurrentWidth >= 0 ? state_.CurrentWidth : width),
                    "the pen width is not the chosen one (a negative one must be ignored)");
        if (state_.RandomColorMode)
            Require(canvas_.Color() <= 0xFFFFFF && RedOf(canvas_.Color()) < 255 &&
                        GreenOf(canvas_.Color()) < 255 && BlueOf(canvas_.Color()) < 255,
                    "a random colour component outside 0..254");
        else
            Require(canvas_.Color() == state_.CurrentColor, "the pen colour is not the chosen one");
        if (!state_.RandomColorMode && !state_.RandomWidthMode)
            Require(state_.Random.RandomState == random,
                    "a random value was drawn with no random mode on");
    }

    void Up() {
        StrokeMouseUp(state_);
        Require(!state_.Drawing, "a release did not end the stroke");
    }

    // Tool buttons BitBtn14 .. BitBtn26, top to bottom in the window's table.
    void Click(int tool) {
        switch (tool) {
        case 0: state_.ChooseColor(clWhite); break;
        case 1: state_.ChooseColor(clGray); break;
        case 2: state_.ChooseColor(clBlack); break;
        case 3: state_.ChooseColor(clRed); break;
        case 4: state_.ChooseColor(clYellow); break;
        case 5: state_.ChooseColor(clGreen); break;
        case 6: state_.ChooseColor(clPurple); break;
        case 7: state_.ChooseColor(clBlue); break;
        case 8: state_.ChooseRandomColor(); break;
        case 9: state_.ChooseWidth(1); break;
        case 10: state_.ChooseRandomWidth(); break;
        case 11: state_.ChooseWidth(5); break;
        case 12: state_.ChooseWidth(9); break;
        default: Broken("no such tool button");
        }
    }

    void New() { canvas_.Wipe(); }

  private:
    DrawingState state_;
    CheckedCanvas canvas_;
};

// ---- scripts ----------------------------------------------------------

bool IsScriptSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// Lines as the reader numbers them: a final newline ends the last line
// rather than starting an empty one.
std::vector<std::string_view> SplitLines(std::string_view text) {
    std::vector<std::string_view> lines;
    std::size_t start = 0;
    for (;;) {
        const std::size_t end = text.find('\n', start);
        if (end == std::string_view::npos) {
            if (start < text.size() || lines.empty())
                lines.push_back(text.substr(start));
            return lines;
        }
        lines.push_back(text.substr(start, end - start));
        start = end + 1;
    }
}

const char* ButtonName(TMouseButton button) {
    switch (button) {
    case TMouseButton::mbLeft: return "left";
    case TMouseButton::mbRight: return "right";
    case TMouseButton::mbMiddle: return "middle";
    }
    Broken("a button outside the enumeration");
}

// A command in the one plain way of writing it.
std::string Plain(const ReplayCommand& c, const ReplayScript& script) {
    using Kind = ReplayCommand::Kind;
    const std::string at = std::to_string(c.x) + ' ' + std::to_string(c.y);
    switch (c.kind) {
    case Kind::Down: return "down " + at + ' ' + ButtonName(c.Button());
    case Kind::Up: return "up " + at + ' ' + ButtonName(c.Button());
    case Kind::Move: return "move " + at;
    case Kind::Click: return "click BitBtn" + std::to_string(c.argument);
    case Kind::New: return "new";
    case Kind::Save: return "save " + script.Path(c);
    }
    Broken("a command kind outside the enumeration");
}

// The same command, wherever each was read: a save's path is compared, not
// its place in its script's table.
bool SameCommand(ReplayCommand a, const ReplayScript& in, const ReplayCommand& b,
                 const ReplayScript& bIn) {
    a.line = b.line;
    if (a.kind == ReplayCommand::Kind::Save && b.kind == ReplayCommand::Kind::Save) {
        if (in.Path(a) != bIn.Path(b))
            return false;
        a.argument = b.argument;
    }
    return a == b;
}

bool SameScript(const ReplayScript& a, const ReplayScript& b) {
    if (a.error != b.error || a.commands.size() != b.commands.size() ||
        a.paths.size() != b.paths.size())
        return false;
    for (std::size_t i = 0; i < a.commands.size(); ++i)
        if (a.commands[i].line != b.commands[i].line ||
            !SameCommand(a.commands[i], a, b.commands[i], b))
            return false;
    return true;
}

int ToolIndex(const ReplayCommand& c) { return int(c.argument) - 14; }

void CheckArgument(const ReplayCommand& c, const ReplayScript& script) {
    using Kind = ReplayCommand::Kind;
    Require(c.button <= std::uint8_t(TMouseButton::mbMiddle) &&
                (c.button == 0 || c.kind == Kind::Down || c.kind == Kind::Up),
            "a button outside the enumeration, or on a command without one");
    if (c.kind == Kind::Click) {
        Require(c.argument >= 14 && c.argument <= 26, "a click names no tool button");
    } else if (c.kind == Kind::Save) {
        Require(c.argument < script.paths.size(), "a save's path is not in the table");
        const std::string& path = script.Path(c);
        // '#' belongs to the path: a save takes the rest of its line.
        Require(!path.empty() && !IsScriptSpace(path.front()) && !IsScriptSpace(path.back()) &&
                    path.find_first_of(std::string_view("\n\0", 2)) == std::string::npos,
                "a save path is empty, untrimmed, or holds a newline or NUL");
    } else {
        Require(c.argument == 0, "a command without a tool or path carries one");
    }
    if (c.kind != Kind::Down && c.kind != Kind::Up && c.kind != Kind::Move)
        Require(c.x == 0 && c.y == 0, "a command without a point carries one");
}

// The reader takes a script in pieces cut anywhere, as it comes from a pipe:
// cut at every byte, or for a long one into odd-sized pieces, it must read
// exactly as whole.
ReplayScript ReadInPieces(std::string_view text) {
    ReplayScriptReader reader;
    const std::size_t step = text.size() < 4096 ? 1 : 4093;
    for (std::size_t at = 0; at < text.size(); at += step)
        reader.Read(text.substr(at, step));
    return reader.Finish();
}

// What the reader gives must be what the text says: a malformed script is
// rejected whole with its first bad line named; a good one gives one command
// per line that has one, each read the same on its own line alone and when
// written back in its plain form.
void CheckReading(std::string_view text, const ReplayScript& script) {
    Require(SameScript(ReadInPieces(text), script), "a script read in pieces reads differently");
    const std::vector<std::string_view> lines = SplitLines(text);
    if (!script.error.empty()) {
        Require(script.commands.empty(), "a malformed script still gave commands");
        const std::string& error = script.error;
        Require(error.find_first_of(std::string_view("\n\0", 2)) == std::string::npos,
                "an error message is not one line of text");
        // A word is quoted 40 bytes at most, whatever its length.
        Require(error.size() <= 160, "an error message quotes more than a short head of a word");
        Require(error.starts_with("line "), "an error does not start with its line");
        std::size_t digits = 5;
        i64 number = 0;
        while (digits < error.size() && digits < 15 && error[digits] >= '0' && error[digits] <= '9')
            number = number * 10 + (error[digits++] - '0');
        Require(digits > 5 && error.compare(digits, 2, ": ") == 0 && error.size() > digits + 2,
                "an error is not 'line N: what is wrong'");
        Require(number >= 1 && number <= i64(lines.size()),
                "an error names a line the script does not have");
        const std::string_view bad = lines[std::size_t(number - 1)];
        const ReplayScript before =
            ReadReplayScript(text.substr(0, std::size_t(bad.data() - text.data())));
        Require(before.error.empty(), "an error was reported past the first bad line");
        const ReplayScript alone = ReadReplayScript(bad);
        Require(alone.error == "line 1" + error.substr(digits),
                "a line's error depends on the lines around it");
        return;
    }

    Require(text.find('\0') == std::string_view::npos, "a script with a NUL byte was accepted");
    i64 previous = 0;
    const auto checkBlankUpTo = [&](i64 line) {
        for (i64 skipped = previous + 1; skipped < line; ++skipped) {
            const ReplayScript blank = ReadReplayScript(lines[std::size_t(skipped - 1)]);
            Require(blank.error.empty() && blank.commands.empty(),
                    "a line with a command gave none");
        }
    };
    std::string plain;
    for (const ReplayCommand& c : script.commands) {
        Require(c.line > previous && c.line <= i64(lines.size()),
                "command line numbers are out of order or beyond the script");
        checkBlankUpTo(c.line);
        previous = c.line;
        const ReplayScript alone = ReadReplayScript(lines[std::size_t(c.line - 1)]);
        Require(alone.error.empty() && alone.commands.size() == 1 &&
                    SameCommand(alone.commands[0], alone, c, script),
                "a command reads differently on its line alone");
        CheckArgument(c, script);
        plain += Plain(c, script);
        plain += '\n';
    }
    checkBlankUpTo(i64(lines.size()) + 1);

    const ReplayScript again = ReadReplayScript(plain);
    Require(again.error.empty() && again.commands.size() == script.commands.size(),
            "commands written back in their plain form do not read back");
    for (std::size_t i = 0; i < again.commands.size(); ++i)
        Require(SameCommand(again.commands[i], again, script.commands[i], script),
                "a command written back in its plain form reads differently");
}

void PlayScript(const ReplayScript& script, Session& session) {
    using Kind = ReplayCommand::Kind;
    for (const ReplayCommand& c : script.commands) {
        switch (c.kind) {
        case Kind::Down: session.Down(c.Button(), c.x, c.y); break;
        case Kind::Up: session.Up(); break;
        case Kind::Move: session.Move(c.x, c.y); break;
        case Kind::Click: session.Click(ToolIndex(c)); break;
        case Kind::New: session.New(); break;
        case Kind::Save: break; // nothing here to save to; the picture is checked as it is drawn
        }
    }
}

// ---- raw event streams ------------------------------------------------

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

void PlayEvents(Bytes in, Session& session) {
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
        case 11: session.Click(in.Byte() % 13); break;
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

void CheckFuzzInput(const std::uint8_t* data, std::size_t size) {
    static Surface surface; // one for the process: clearing is cheaper than allocating
    Session session(surface);
    if (size > 0 && data[0] >= 0x80) {
        PlayEvents(Bytes(data + 1, size - 1), session);
    } else {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        const ReplayScript script = ReadReplayScript(text);
        CheckReading(text, script);
        PlayScript(script, session);
    }
    surface.Reset();
}
