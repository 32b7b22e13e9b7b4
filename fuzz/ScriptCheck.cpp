// SPDX-License-Identifier: MIT
#include "ScriptCheck.h"

#include "drawing/Tool.h"

#include <iterator>
#include <optional>
#include <string>
#include <vector>

namespace fuzzcheck {
namespace {

// '\n' is left out, since it ends a line rather than spacing within one.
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
    // The point as "x y", shared by down, up and move.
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
        // A save's argument indexes its own script's path table. The paths have already been
        // compared, so the indices are made equal.
        a.argument = b.argument;
    }
    return a == b;
}

bool SameScript(const ReplayScript& a, const ReplayScript& b) {
    // Unlike SameCommand, this also compares each command's line number.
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
    // The button must lie within the enumeration and may be nonzero only on down and up.
    Require(c.button <= std::uint8_t(TMouseButton::mbMiddle) &&
                (c.button == 0 || c.kind == Kind::Down || c.kind == Kind::Up),
            "a button outside the enumeration, or on a command without one");
    if (c.kind == Kind::Click) {
        // Plain indexes kTools with this, so it must be in range.
        Require(c.argument < std::size(kTools), "a click names no tool button");
    } else if (c.kind == Kind::Save) {
        Require(c.argument < script.paths.size(), "a save's path is not in the table");
        const std::string& path = script.Path(c);
        // '#' belongs to the path: a save takes the rest of its line.
        Require(!path.empty() && !IsScriptSpace(path.front()) && !IsScriptSpace(path.back()) &&
                    path.find_first_of(std::string_view("\n\0", 2)) == std::string::npos,
                "a save path is empty, untrimmed, or holds a newline or NUL");
    } else {
        // Down, up, move and new carry no argument.
        Require(c.argument == 0, "a command without a tool or path carries one");
    }
    // Click, new and save carry no point.
    if (c.kind != Kind::Down && c.kind != Kind::Up && c.kind != Kind::Move)
        Require(c.x == 0 && c.y == 0, "a command without a point carries one");
}

// The reader takes a script in pieces cut anywhere, as it comes from a pipe:
// cut at every byte, or for a long one into odd-sized pieces, it must read
// exactly as whole.
ReplayScript ReadInPieces(std::string_view text) {
    ReplayScriptReader reader;
    // Under 4096 bytes, the text is cut at every byte. Longer, it goes in 4093-byte pieces: 10000
    // bytes gives 4093, 4093 and 1814.
    const std::size_t step = text.size() < 4096 ? 1 : 4093;
    for (std::size_t at = 0; at < text.size(); at += step)
        reader.Read(text.substr(at, step));
    return reader.Finish();
}

} // namespace

void CheckReading(std::string_view text, const ReplayScript& script) {
    // Reading in pieces must give the same script as reading whole, before anything else is
    // checked.
    Require(SameScript(ReadInPieces(text), script), "a script read in pieces reads differently");
    const std::vector<std::string_view> lines = SplitLines(text);
    // A script with an error must give no commands, and the error must be "line N: …".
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
        // The text before line N must read without error, so N is the first bad line.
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
    // Lines between the previous command and line must each read alone to nothing and no error.
    const auto checkBlankUpTo = [&](i64 line) {
        for (i64 skipped = previous + 1; skipped < line; ++skipped) {
            const ReplayScript blank = ReadReplayScript(lines[std::size_t(skipped - 1)]);
            Require(blank.error.empty() && blank.commands.empty(),
                    "a line with a command gave none");
        }
    };
    std::string plain;
    for (const ReplayCommand& c : script.commands) {
        // Lines strictly increase, so each line holds at most one command.
        Require(c.line > previous && c.line <= i64(lines.size()),
                "command line numbers are out of order or beyond the script");
        checkBlankUpTo(c.line);
        previous = c.line;
        // A command's line read alone must give the same command.
        const ReplayScript alone = ReadReplayScript(lines[std::size_t(c.line - 1)]);
        Require(alone.error.empty() && alone.commands.size() == 1 &&
                    SameCommand(alone.commands[0], alone, c, script),
                "a command reads differently on its line alone");
        CheckArgument(c, script);
        plain += Plain(c, script);
        plain += '\n';
    }
    // Lines after the last command must also be blank.
    checkBlankUpTo(i64(lines.size()) + 1);

    // The plain forms, one per line, must read back to the same commands. SameCommand ignores
    // their new line numbers.
    const ReplayScript again = ReadReplayScript(plain);
    Require(again.error.empty() && again.commands.size() == script.commands.size(),
            "commands written back in their plain form do not read back");
    for (std::size_t i = 0; i < again.commands.size(); ++i)
        Require(SameCommand(again.commands[i], again, script.commands[i], script),
                "a command written back in its plain form reads differently");
}

// Feeds the commands to the session in order.
void PlayScript(const ReplayScript& script, CheckedSession& session) {
    using Kind = ReplayCommand::Kind;
    for (const ReplayCommand& c : script.commands) {
        switch (c.kind) {
        case Kind::Down: session.Down(c.Button(), c.x, c.y); break;
        // Up passes no point or button.
        case Kind::Up: session.Up(); break;
        case Kind::Move: session.Move(c.x, c.y); break;
        case Kind::Click: session.Click(c.argument); break;
        case Kind::New: session.New(); break;
        case Kind::Save: break; // nothing here to save to; the picture is checked as it is drawn
        }
    }
}

} // namespace fuzzcheck
