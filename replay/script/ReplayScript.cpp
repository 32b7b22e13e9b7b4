// SPDX-License-Identifier: MIT
#include "ReplayScript.h"

#include <algorithm>
#include <cstdint>
#include <iterator>
#include <limits>

namespace {

// Blanks that separate words. '\n' is not one of them, because Read ends the line on it first.
// '\r' is one, so a CRLF line reads like an LF one.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

// At most 40 bytes of a word, then "...": a message stays one short line
// however long the word. The cut never splits a UTF-8 sequence.
constexpr std::size_t kQuoted = 40;
static_assert(ReplayScriptReader::kWordKept > kQuoted);
static_assert(std::ranges::all_of(kTools,
                                  [](const Tool& tool) {
                                      return tool.button.size() <= ReplayScriptReader::kWordKept;
                                  }),
              "a tool's name must fit in the part of a word the reader keeps");

// `size` is the word's full length, which can exceed the bytes in head, so the choice to cut rests
// on the true length.
std::string Quoted(std::string_view head, std::size_t size) {
    if (size <= kQuoted)
        return "'" + std::string(head) + "'";
    std::size_t cut = kQuoted;
    // Steps back over UTF-8 continuation bytes (10xxxxxx) so the cut lands on a lead byte. For
    // example, a two-byte letter at bytes 39 and 40 makes head[40] a continuation byte; cut
    // becomes 39 and the letter is left out whole.
    while (cut > 0 && (static_cast<unsigned char>(head[cut]) & 0xC0) == 0x80)
        --cut;
    return "'" + std::string(head.substr(0, cut)) + "...'";
}

std::string Quoted(std::string_view word) { return Quoted(word, word.size()); }

const char* CommandName(ReplayCommand::Kind kind) {
    using Kind = ReplayCommand::Kind;
    switch (kind) {
    case Kind::Down: return "down";
    case Kind::Up: return "up";
    case Kind::Move: return "move";
    case Kind::Click: return "click";
    case Kind::New: return "new";
    case Kind::Save: return "save";
    }
    return "";
}

} // namespace

// Bytes past kWordKept are counted in size but not stored, so a long word costs no memory.
void ReplayScriptReader::Word::Add(char c) {
    if (size < kWordKept)
        head[size] = c;
    ++size;
    const bool digit = c >= '0' && c <= '9';
    // Follows the shape '-'?, digits, then nothing. For example, "-12x" goes Minus, Digits,
    // Digits, After, and Number() rejects it; "-" alone stays at Minus.
    switch (number) {
    case Number::Start:
        number = c == '-' ? Number::Minus : digit ? Number::Digits : Number::None;
        negative = c == '-';
        break;
    case Number::Minus: number = digit ? Number::Digits : Number::None; break;
    case Number::Digits:
        if (!digit)
            number = Number::After;
        break;
    case Number::After:
    case Number::None: break;
    }
    // Accumulation stops once the value is too big, so magnitude stays far inside 64 bits. The
    // bound allows one more when negative: -2147483648 passes and 2147483648 does not.
    if (digit && number == Number::Digits && !tooBig) {
        magnitude = magnitude * 10 + (c - '0');
        tooBig = magnitude > std::int64_t(std::numeric_limits<std::int32_t>::max()) + negative;
    }
}

// Only a line's first error is kept; later words still count but add no message.
void ReplayScriptReader::LineError(std::string what) {
    if (lineError_.empty())
        lineError_ = std::move(what);
}

void ReplayScriptReader::Number(const char* what, std::int32_t& out) {
    if (word_.number == Word::Number::Start || word_.number == Word::Number::Minus ||
        word_.number == Word::Number::None)
        return LineError(std::string(what) +
                         " is not an integer: " + Quoted(word_.Head(), word_.size));
    // The range test comes before the trailing-text test, so "99999999999x" is reported as out of
    // range.
    if (word_.tooBig)
        return LineError(std::string(what) +
                         " is out of the 32-bit range: " + Quoted(word_.Head(), word_.size));
    if (word_.number == Word::Number::After)
        return LineError(std::string(what) +
                         " is not an integer: " + Quoted(word_.Head(), word_.size));
    out = std::int32_t(word_.negative ? -word_.magnitude : word_.magnitude);
}

// A whole word has been read: what it is depends on the words before it.
void ReplayScriptReader::EndWord() {
    using Kind = ReplayCommand::Kind;
    // `at` is the word's place on its line: 0 is the command, then its arguments.
    const int at = words_++;
    if (!lineError_.empty())
        return;
    if (at == 0) {
        // The order must follow ReplayCommand::Kind, since a name's index becomes its kind.
        const std::string_view names[] = {"down", "up", "move", "click", "new", "save"};
        for (std::size_t kind = 0; kind < std::size(names); ++kind)
            if (word_.Is(names[kind])) {
                command_.kind = Kind(kind);
                return;
            }
        return LineError("unknown command " + Quoted(word_.Head(), word_.size));
    }
    const Kind kind = command_.kind;
    const bool pressed = kind == Kind::Down || kind == Kind::Up;
    if ((pressed || kind == Kind::Move) && at == 1)
        return Number("X", command_.x);
    if ((pressed || kind == Kind::Move) && at == 2)
        return Number("Y", command_.y);
    // The fourth word of down or up is the optional button; without it, command_ keeps its
    // default.
    if (pressed && at == 3) {
        if (word_.Is("left") || word_.Is("right") || word_.Is("middle")) {
            command_.button = std::uint8_t(word_.Is("left")    ? TMouseButton::mbLeft
                                           : word_.Is("right") ? TMouseButton::mbRight
                                                               : TMouseButton::mbMiddle);
            return;
        }
        return LineError("unknown button " + Quoted(word_.Head(), word_.size) +
                         " (left, right or middle)");
    }
    if (kind == Kind::Click && at == 1) {
        // A word longer than kWordKept is cut short in head, so it could equal a tool name that
        // fills all kWordKept bytes. The length test keeps such a word from being taken as that
        // tool.
        if (const Tool* tool = word_.size <= kWordKept ? FindTool(word_.Head()) : nullptr) {
            command_.argument = std::uint32_t(tool - kTools);
            return;
        }
        return LineError("no tool button is named " + Quoted(word_.Head(), word_.size) + " (" +
                         std::string(kTools[0].button) + " to " +
                         std::string(std::end(kTools)[-1].button) + ")");
    }
    // Any word after a command's last argument, or any argument given to new, ends up here.
    LineError("unexpected " + Quoted(word_.Head(), word_.size) + " after " +
              Quoted(CommandName(kind)));
}

void ReplayScriptReader::EndLine() {
    using Kind = ReplayCommand::Kind;
    if (state_ == State::Word)
        EndWord();
    if (words_ > 0 && lineError_.empty()) {
        const Kind kind = command_.kind;
        const char* name = CommandName(kind);
        const bool point = kind == Kind::Down || kind == Kind::Up || kind == Kind::Move;
        // words_ counts the command itself, so 1 means X is missing and 2 means Y is missing.
        if (point && words_ < 3)
            LineError(Quoted(name) + (words_ == 1 ? " needs X" : " needs Y"));
        else if (kind == Kind::Click && words_ < 2)
            LineError("'click' needs a tool button's name");
        if (pathKept_ > kPathLimit)
            LineError("the file name is longer than " + std::to_string(kPathLimit) +
                      " bytes: " + Quoted(path_, pathKept_));
        // Drops the trailing blanks, '\r' included, that Read took in after the path's last other
        // byte.
        path_.resize(std::min(pathKept_, path_.size()));
        if (kind == Kind::Save && path_.empty())
            LineError("'save' needs a file name");
    }
    // A NUL replaces any other error of its line, even on a line with no words.
    if (nul_)
        lineError_ = "a NUL byte is not text";
    // line_ is 64-bit, so counting continues past the 32-bit field a command stores; only a
    // command on a later line fails.
    if (lineError_.empty() && words_ > 0 && line_ > std::numeric_limits<std::uint32_t>::max())
        lineError_ = "a script has at most 4294967295 lines";
    // One bad line empties the whole script, so nothing of it runs; Failed() then turns true and
    // Read stops.
    if (!lineError_.empty()) {
        script_.commands.clear();
        script_.paths.clear();
        script_.error = "line " + std::to_string(line_) + ": " + lineError_;
        return;
    }
    if (words_ > 0) {
        command_.line = std::uint32_t(line_);
        if (command_.kind == Kind::Save) {
            // A save's argument is its path's index in paths.
            command_.argument = std::uint32_t(script_.paths.size());
            script_.paths.push_back(std::move(path_));
        }
        script_.commands.push_back(command_);
    }
    ++line_;
    state_ = State::Blank;
    words_ = 0;
    command_ = {};
    path_.clear();
    pathSize_ = pathKept_ = 0;
    nul_ = false;
}

// All progress lives in the members, so any split of the same text gives the same script.
void ReplayScriptReader::Read(std::string_view piece) {
    for (const char c : piece) {
        if (Failed())
            return;
        // This is tested before the state, so a newline ends a comment or a path as well as a
        // word.
        if (c == '\n') {
            EndLine();
            continue;
        }
        if (c == '\0')
            nul_ = true;
        switch (state_) {
        case State::Blank:
            if (c == '#') {
                state_ = State::Comment;
            } else if (!IsSpace(c)) {
                word_ = {};
                word_.Add(c);
                state_ = State::Word;
            }
            break;
        case State::Word:
            if (c == '#' || IsSpace(c)) {
                EndWord();
                // After `save` and a blank, the rest of the line is the path.
                const bool path = IsSpace(c) && words_ == 1 && lineError_.empty() &&
                                  command_.kind == ReplayCommand::Kind::Save;
                state_ = c == '#' ? State::Comment : path ? State::PathStart : State::Blank;
            } else {
                word_.Add(c);
            }
            break;
        case State::Comment: break;
        // Blanks between save and the path are skipped. From the first other byte on, every byte
        // belongs to the path, '#' and blanks included.
        case State::PathStart:
            if (IsSpace(c))
                break;
            state_ = State::Path;
            [[fallthrough]];
        case State::Path:
            if (path_.size() <= kPathLimit)
                path_ += c;
            // For "a b  \r", pathSize_ ends at 6 and pathKept_ at 3, so EndLine keeps "a b".
            ++pathSize_;
            if (!IsSpace(c))
                pathKept_ = pathSize_;
            break;
        }
    }
}

ReplayScript ReplayScriptReader::Finish() {
    // After a failure, an unfinished last line is not judged.
    if (!Failed() && (state_ != State::Blank || words_ > 0 || nul_))
        EndLine(); // a last line without its newline
    return std::move(script_);
}

ReplayScript ReadReplayScript(std::string_view text) {
    ReplayScriptReader reader;
    reader.Read(text);
    return reader.Finish();
}
