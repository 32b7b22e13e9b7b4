// SPDX-License-Identifier: MIT
#include "FuzzCheck.h"

#include "MainWindowLayout.h"
#include "drawing/StrokeRules.h"
#include "drawing/Tool.h"
#include "pixels/PixelCanvas.h"
#include "replay/script/ReplayScript.h"
#include "support/LineRule.h"

#include <algorithm>
#include <array>
#include <bit>
#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <optional>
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

// ---- the window's canvas, checked segment by segment --------------------

// The window's client area (MainWindowLayout.h): the tool strip on the left,
// the drawing area right of it.
constexpr TRect kDrawingArea{kStripWidth, 0, kClientWidth, kClientHeight};
constexpr Pixel32 kPaper = PixelOf(clWhite);

bool Contains(const TRect& outer, const TRect& inner) {
    return inner.IsEmpty() || (inner.Left >= outer.Left && inner.Top >= outer.Top &&
                               inner.Right <= outer.Right && inner.Bottom <= outer.Bottom);
}

TRect Hull(const TRect& a, const TRect& b) {
    if (a.IsEmpty())
        return b;
    if (b.IsEmpty())
        return a;
    return {std::min(a.Left, b.Left), std::min(a.Top, b.Top), std::max(a.Right, b.Right),
            std::max(a.Bottom, b.Bottom)};
}

std::string Where(i64 x, i64 y) {
    return "pixel (" + std::to_string(x) + ", " + std::to_string(y) + ")";
}

// The real canvas the window draws on, behind a wrapper that checks every
// segment as it is drawn. Each segment is drawn in a colour of its own (the
// pen's colour is put back right after), so the pixels it wrote are exactly
// the pixels that changed, and a stray one names its segment. The pen's
// position, width and clipping are the canvas's own.
class CheckedCanvas : public Canvas {
  public:
    CheckedCanvas() : before_(real_.Pixels().begin(), real_.Pixels().end()) {
        real_.OnDamage([this](const TRect& r) {
            damage_ = r;
            ++reports_;
        });
    }

    void MoveTo(int x, int y) override {
        ++operations_;
        real_.MoveTo(x, y);
    }

    void LineTo(int x, int y) override {
        ++operations_;
        const TPoint from = real_.PenPos();
        const TColor color = real_.PenColor();
        segmentWidth_ = real_.PenWidth(), segmentColor_ = color;
        const TColor stamp = NextStamp();
        real_.SetPenColor(stamp);
        damage_ = {}, reports_ = 0;
        real_.LineTo(x, y);
        real_.SetPenColor(color);

        Require(real_.PenPos() == TPoint{x, y}, "LineTo did not leave the pen at its end");
        Require(reports_ <= 1, "one segment reported its damage more than once");
        Require(Contains(kDrawingArea, damage_),
                "the damage reported reaches outside the drawing area");
        Settle(damage_, PixelOf(stamp));
        Require(change_.box == damage_, "the damage reported is not the box of the pixels written");
        if (from == TPoint{x, y})
            Require(change_.count == 0, "a zero-length segment drew");
        else if (segmentWidth_ <= 1)
            CheckThinLine(from, {x, y}, PixelOf(stamp));
        else
            CheckWideLine(from, {x, y}, segmentWidth_);
        // A pixel changed outside the reported box is found by comparing
        // everything, now and then and always at the end of an input.
        if (stamps_ % 64 == 0)
            Sweep();
    }

    void SetPenColor(TColor color) override {
        ++operations_;
        real_.SetPenColor(color);
    }

    void SetPenWidth(int width) override {
        ++operations_;
        real_.SetPenWidth(width);
    }

    // New: every pixel back to paper, the whole area reported.
    void Fill() {
        real_.Fill(clWhite);
        Require(damage_ == TRect{0, 0, kClientWidth, kClientHeight},
                "a wipe did not report the whole client area");
        Require(std::ranges::all_of(real_.Pixels(), [](Pixel32 p) { return p == kPaper; }),
                "a wipe left a pixel that is not paper");
        std::fill(before_.begin(), before_.end(), kPaper);
    }

    // Everything compared with the last known state: a difference is a pixel
    // written outside the box its segment reported, or over the tool strip.
    void Sweep() const {
        const std::span<const Pixel32> now = real_.Pixels();
        if (std::equal(now.begin(), now.end(), before_.begin()))
            return;
        for (int y = 0; y < kClientHeight; ++y)
            for (int x = 0; x < kClientWidth; ++x)
                if (real_.At(x, y) != Before(x, y))
                    Broken(x < kStripWidth ? "a segment wrote over the tool strip"
                                           : "a segment wrote outside the damage it reported",
                           Where(x, y));
    }

    const PixelCanvas& Real() const { return real_; }
    i64 Operations() const { return operations_; }
    int SegmentWidth() const { return segmentWidth_; }
    TColor SegmentColor() const { return segmentColor_; }
    const TRect& Damage() const { return damage_; }

  private:
    // What one segment changed: the box, the count, and per row the first
    // and last column changed and how many.
    struct Change {
        struct Row {
            i64 lo = 0, hi = -1, count = 0;
        };
        TRect box;
        i64 count = 0;
        std::array<Row, kClientHeight> rows{};
    };

    Pixel32 Before(i64 x, i64 y) const { return before_[std::size_t(y * kClientWidth + x)]; }

    // Each segment paints a value of its own; never paper's.
    TColor NextStamp() {
        if (++stamps_ == clWhite) { // would be paper: start a fresh sheet
            Fill();
            stamps_ = 1;
        }
        return stamps_;
    }

    // What the last segment changed within `box`: each changed pixel must
    // hold its stamp. The box is then taken in as the new "before"; a change
    // outside it is left for Sweep to find. Rows are compared whole first:
    // most of a long line's box is unchanged.
    void Settle(const TRect& box, Pixel32 stamp) {
        for (int y = change_.box.Top; y < change_.box.Bottom; ++y)
            change_.rows[std::size_t(y)] = {};
        change_.box = {}, change_.count = 0;
        for (int y = box.Top; y < box.Bottom; ++y) {
            const Pixel32* now = &real_.Pixels()[std::size_t(y) * kClientWidth];
            Pixel32* was = &before_[std::size_t(y) * kClientWidth];
            const auto [first, rest] =
                std::mismatch(now + box.Left, now + box.Right, was + box.Left);
            if (first == now + box.Right)
                continue;
            int lo = int(first - now), hi = box.Right - 1;
            while (now[hi] == was[hi])
                --hi;
            // Branch-free, so the compiler runs it a vector at a time.
            i64 changed = 0;
            bool foreign = false;
            for (int x = lo; x <= hi; ++x) {
                const bool differs = now[x] != was[x];
                changed += differs;
                foreign |= differs & (now[x] != stamp);
            }
            if (foreign)
                for (int x = lo; x <= hi; ++x)
                    if (now[x] != was[x] && now[x] != stamp)
                        Broken("a pixel in the reported damage changed, but not by this segment",
                               Where(x, y));
            std::copy(now + lo, now + hi + 1, was + lo);
            change_.rows[std::size_t(y)] = {lo, hi, changed};
            change_.count += changed;
            change_.box = Hull(change_.box, {lo, y, hi + 1, y + 1});
        }
    }

    // Thin lines: walk the drawing area along the major axis, over the
    // segment's own span of it; the rule gives the one pixel of each step.
    void CheckThinLine(TPoint from, TPoint to, Pixel32 stamp) const {
        const LineRule rule(from.X, from.Y, to.X, to.Y, 1);
        const bool xMajor = rule.XMajor();
        const TRect& a = kDrawingArea;
        const i64 a0 = xMajor ? from.X : from.Y, a1 = xMajor ? to.X : to.Y;
        const i64 first = std::max<i64>(xMajor ? a.Left : a.Top, std::min(a0, a1));
        const i64 last = std::min<i64>((xMajor ? a.Right : a.Bottom) - 1, std::max(a0, a1));
        i64 expected = 0;
        for (i64 major = first; major <= last; ++major) {
            const std::optional<i64> minor = rule.MinorAt(major);
            if (!minor || *minor < (xMajor ? a.Top : a.Left) ||
                *minor >= (xMajor ? a.Bottom : a.Right))
                continue;
            ++expected;
            const i64 x = xMajor ? major : *minor, y = xMajor ? *minor : major;
            if (real_.At(int(x), int(y)) != stamp)
                Broken("a thin line left out a pixel of its rule", Where(x, y));
        }
        Require(change_.count == expected, "a thin line drew a pixel its rule does not have");
    }

    // Wide lines, row by row. The rule's pixels on a row are one run of
    // columns: those inside the convex shape within w/2 of the segment, and
    // at the run's two ends where the row meets its edge, each end drawn or
    // not on its own. A drawn run is right when the rule covers both its
    // ends, neither pixel beyond them (inside the area), and the run is
    // whole. A row with nothing drawn is right when the rule covers no pixel
    // of it: a pixel the rule covers brings every column between it and the
    // point of the row nearest the segment (closer to the segment, or as
    // close along a level edge, which faces one way), so the two columns
    // around that point (held inside the area) decide. This checks every row
    // of the area exactly, however far away the ends lie, at the cost of a
    // few rule tests per row.
    void CheckWideLine(TPoint from, TPoint to, int width) const {
        const LineRule rule(from.X, from.Y, to.X, to.Y, width);
        const TRect& a = kDrawingArea;
        const i64 reach = width / 2 + 1;
        const i64 top = std::max<i64>(a.Top, std::min(from.Y, to.Y) - reach);
        const i64 bottom = std::min<i64>(a.Bottom, i64(std::max(from.Y, to.Y)) + reach + 1);
        // Rows beyond the reach draw nothing: a pixel there would make the
        // count of changed pixels larger than the count checked here.
        i64 checked = 0;
        for (i64 y = top; y < bottom; ++y) {
            const Change::Row& row = change_.rows[std::size_t(y)];
            if (row.count == 0) {
                for (const i64 x : NearestColumns(from, to, y))
                    if (rule.Covers(x, y))
                        Broken("a wide line left out a row the rule covers", Where(x, y));
                continue;
            }
            if (row.count != row.hi - row.lo + 1)
                Broken("a wide line left a gap in a row", Where(row.lo, y));
            if (!rule.Covers(row.lo, y) || !rule.Covers(row.hi, y))
                Broken("a wide line drew a pixel its rule leaves out", Where(row.lo, y));
            if ((row.lo > a.Left && rule.Covers(row.lo - 1, y)) ||
                (row.hi + 1 < a.Right && rule.Covers(row.hi + 1, y)))
                Broken("a wide line stopped short of a pixel its rule covers", Where(row.lo, y));
            checked += row.count;
        }
        Require(change_.count == checked, "a wide line changed pixels outside its rows");
    }

    // The columns of row y around the point of the row nearest the segment,
    // held inside the drawing area: where the segment crosses the row; for a
    // level segment, any column over it; else under its end nearest the row.
    static std::array<i64, 2> NearestColumns(TPoint from, TPoint to, i64 y) {
        const i128 ax = from.X, ay = from.Y, bx = to.X, by = to.Y;
        i128 lo = 0, hi = 0; // the floor and ceiling of the nearest x
        if (ay == by) {
            lo = hi = std::clamp<i128>(kDrawingArea.Left, std::min(ax, bx), std::max(ax, bx));
        } else if (std::min(ay, by) <= y && y <= std::max(ay, by)) {
            const i128 num = (y - ay) * (bx - ax), den = by - ay; // x = ax + num / den
            const i128 q = num / den;                             // rounded towards zero
            const bool inexact = num % den != 0, negative = (num < 0) != (den < 0);
            lo = ax + q - (inexact && negative);
            hi = ax + q + (inexact && !negative);
        } else {
            const bool fromNearer = y < std::min(ay, by) ? ay < by : ay > by;
            lo = hi = fromNearer ? ax : bx;
        }
        const auto inside = [](i128 x) {
            return i64(std::clamp<i128>(x, kDrawingArea.Left, kDrawingArea.Right - 1));
        };
        return {inside(lo), inside(hi)};
    }

    PixelCanvas real_{kClientWidth, kClientHeight, kDrawingArea};
    std::vector<Pixel32> before_;
    Change change_;
    TRect damage_;
    int reports_ = 0;
    int segmentWidth_ = 1;
    TColor segmentColor_ = clBlack;
    TColor stamps_ = 0;
    i64 operations_ = 0;
};

// ---- a session --------------------------------------------------------

// The window's handlers, minus the window: presses, moves and releases go to
// the stroke rules, choices to the drawing state, New wipes the picture.
// Unlike the window, a press anywhere (the tool strip, far outside) starts a
// stroke, which asks more of the engine than the window ever can.
class Session {
  public:
    DrawingState& State() { return state_; }

    void Down(TMouseButton button, int x, int y) {
        StrokeMouseDown(state_, canvas_, button, x, y);
        const PixelCanvas& pen = canvas_.Real();
        Require(state_.Drawing && pen.PenPos() == TPoint{x, y} &&
                    pen.PenColor() == state_.CurrentColor,
                "a press did not start a stroke at its point in the chosen colour");
    }

    void Move(int x, int y) {
        const i64 operations = canvas_.Operations();
        const std::uint32_t random = state_.Random.RandomState;
        const PixelCanvas& pen = canvas_.Real();
        if (!state_.Drawing) {
            StrokeMouseMove(state_, canvas_, x, y);
            Require(canvas_.Operations() == operations && state_.Random.RandomState == random,
                    "a move outside a stroke touched the pen or the random sequence");
            return;
        }
        const int width = pen.PenWidth();
        const TColor color = pen.PenColor();
        StrokeMouseMove(state_, canvas_, x, y);
        Require(pen.PenPos() == TPoint{x, y}, "a move in a stroke did not draw to its point");
        Require(canvas_.SegmentWidth() == width && canvas_.SegmentColor() == color,
                "a segment was drawn with a pen other than the one the previous move left");
        if (state_.RandomWidthMode)
            Require(pen.PenWidth() >= 1 && pen.PenWidth() <= 9, "a random width outside 1..9");
        else if (state_.CurrentWidth >= 0)
            Require(pen.PenWidth() == state_.CurrentWidth, "the pen width is not the chosen one");
        if (state_.RandomColorMode)
            Require(pen.PenColor() <= 0xFFFFFF && RedOf(pen.PenColor()) < 255 &&
                        GreenOf(pen.PenColor()) < 255 && BlueOf(pen.PenColor()) < 255,
                    "a random colour component outside 0..254");
        else
            Require(pen.PenColor() == state_.CurrentColor, "the pen colour is not the chosen one");
        if (!state_.RandomColorMode && !state_.RandomWidthMode)
            Require(state_.Random.RandomState == random,
                    "a random value was drawn with no random mode on");
    }

    void Up() {
        StrokeMouseUp(state_);
        Require(!state_.Drawing, "a release did not end the stroke");
    }

    // A script's tool click: the choice the window's button makes.
    void Click(std::size_t tool) { state_.Choose(kTools[tool].choice); }

    void New() { canvas_.Fill(); }

    // The end of an input: nothing may have been written unreported.
    void Finish() const { canvas_.Sweep(); }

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
    case Kind::Click: return "click " + std::string(kTools[c.argument].button);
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

void CheckArgument(const ReplayCommand& c, const ReplayScript& script) {
    using Kind = ReplayCommand::Kind;
    Require(c.button <= std::uint8_t(TMouseButton::mbMiddle) &&
                (c.button == 0 || c.kind == Kind::Down || c.kind == Kind::Up),
            "a button outside the enumeration, or on a command without one");
    if (c.kind == Kind::Click) {
        Require(c.argument < std::size(kTools), "a click names no tool button");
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
        case Kind::Click: session.Click(c.argument); break;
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

void CheckFuzzInput(const std::uint8_t* data, std::size_t size) {
    Session session; // a fresh window: white, its pen black and one pixel wide, at the origin
    if (size > 0 && data[0] >= 0x80) {
        PlayEvents(Bytes(data + 1, size - 1), session);
    } else {
        const std::string_view text(reinterpret_cast<const char*>(data), size);
        const ReplayScript script = ReadReplayScript(text);
        CheckReading(text, script);
        PlayScript(script, session);
    }
    session.Finish();
}
