/*
 * Turns replay script text into a list of commands, one line at a time. ReadReplayScript cuts the
 * text at each newline and counts lines, blank ones included; ReadLine drops a line's comment,
 * takes its first word as the command and hands the rest to a LineReader, which pulls off the
 * arguments and keeps only the first error it meets. The first line with an error ends the read:
 * the commands gathered so far are dropped and only the numbered error is returned.
 */
#include "ReplayScript.h"

#include <charconv>
#include <optional>

namespace {

// Newline is not a space here, since each line has already been cut at it; a carriage return is,
// so a line ending in CR LF reads like one ending in LF.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f'; }

std::string_view Trim(std::string_view s) {
    while (!s.empty() && IsSpace(s.front()))
        s.remove_prefix(1);
    while (!s.empty() && IsSpace(s.back()))
        s.remove_suffix(1);
    return s;
}

// Splits off the first word of `rest`.
std::string_view NextWord(std::string_view& rest) {
    rest = Trim(rest);
    std::size_t end = 0;
    while (end < rest.size() && !IsSpace(rest[end]))
        ++end;
    const std::string_view word = rest.substr(0, end);
    rest.remove_prefix(end);
    return word;
}

std::string Quoted(std::string_view s) { return "'" + std::string(s) + "'"; }

class LineReader {
  public:
    LineReader(std::string_view command, std::string_view rest) : command_(command), rest_(rest) {}

    // from_chars must use the whole word: "12x" stops at "x" and fails as not an integer, while
    // "4294967296" overflows int and is reported as out of range.
    std::optional<int> Integer(const char* what) {
        const std::string_view word = NextWord(rest_);
        if (word.empty())
            return Fail(Quoted(command_) + " needs " + what);
        int value = 0;
        const auto [end, ec] = std::from_chars(word.data(), word.data() + word.size(), value);
        if (ec == std::errc::result_out_of_range)
            return Fail(std::string(what) + " is out of the 32-bit range: " + Quoted(word));
        if (ec != std::errc() || end != word.data() + word.size())
            return Fail(std::string(what) + " is not an integer: " + Quoted(word));
        return value;
    }

    std::optional<TMouseButton> Button() {
        const std::string_view word = NextWord(rest_);
        if (word.empty() || word == "left")
            return TMouseButton::mbLeft;
        if (word == "right")
            return TMouseButton::mbRight;
        if (word == "middle")
            return TMouseButton::mbMiddle;
        return Fail("unknown button " + Quoted(word) + " (left, right or middle)");
    }

    std::optional<std::string> ToolName() {
        const std::string_view word = NextWord(rest_);
        if (word.empty())
            return Fail("'click' needs a tool button's name");
        // Names are compared as whole strings, so "BitBtn014" or "BitBtn27" find no match.
        for (int number = 14; number <= 26; ++number)
            if (word == "BitBtn" + std::to_string(number))
                return std::string(word);
        return Fail("no tool button is named " + Quoted(word) + " (BitBtn14 to BitBtn26)");
    }

    std::optional<std::string> Path() {
        // The rest of the line is the path with only its outer blanks trimmed, so "save  my
        // file.png " gives "my file.png"; emptying rest_ lets End find nothing after it.
        const std::string_view path = Trim(rest_);
        rest_ = {};
        if (path.empty())
            return Fail("'save' needs a file name");
        return std::string(path);
    }

    // Nothing may follow the command's arguments.
    bool End() {
        const std::string_view extra = NextWord(rest_);
        if (!extra.empty())
            Fail("unexpected " + Quoted(extra) + " after " + Quoted(command_));
        return error_.empty();
    }

    const std::string& Error() const { return error_; }

  private:
    // Only the first failure is kept, so a later check cannot replace the message of the one that
    // went wrong first.
    std::nullopt_t Fail(std::string what) {
        if (error_.empty())
            error_ = std::move(what);
        return std::nullopt;
    }

    std::string_view command_, rest_;
    std::string error_;
};

// One line's command; an error names what is wrong. Returns false for a line
// with nothing on it.
bool ReadLine(std::string_view text, ReplayCommand& out, std::string& error) {
    // Everything from the first # on is dropped before the command word is read, so "# note" or a
    // blank line leaves no command and returns false.
    text = text.substr(0, text.find('#'));
    std::string_view rest = text;
    const std::string_view command = NextWord(rest);
    if (command.empty())
        return false;

    LineReader reader(command, rest);
    using Kind = ReplayCommand::Kind;
    if (command == "down" || command == "up" || command == "move") {
        out.kind = command == "down" ? Kind::Down : command == "up" ? Kind::Up : Kind::Move;
        const auto x = reader.Integer("X");
        // Each argument is read only when the one before it parsed, so "down 5" reports the
        // missing Y and reads no button; move takes no button at all.
        const auto y = x ? reader.Integer("Y") : std::nullopt;
        const auto button = y && out.kind != Kind::Move ? reader.Button() : std::nullopt;
        if (y)
            out.x = *x, out.y = *y;
        if (button)
            out.button = *button;
    } else if (command == "click") {
        out.kind = Kind::Click;
        if (auto name = reader.ToolName())
            out.argument = std::move(*name);
    } else if (command == "new") {
        out.kind = Kind::New;
    } else if (command == "save") {
        out.kind = Kind::Save;
        if (auto path = reader.Path())
            out.argument = std::move(*path);
    } else {
        error = "unknown command " + Quoted(command);
        return true;
    }
    if (reader.Error().empty())
        reader.End();
    error = reader.Error();
    return true;
}

} // namespace

ReplayScript ReadReplayScript(std::string_view text) {
    ReplayScript script;
    int number = 0;
    // The number == 0 test runs the loop once even on empty text, giving one blank line and no
    // commands; a final newline leaves text empty, so it adds no extra line.
    while (!text.empty() || number == 0) {
        ++number;
        const std::size_t end = text.find('\n');
        const std::string_view line = text.substr(0, end);
        text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);

        ReplayCommand command;
        command.line = number;
        std::string error;
        // A NUL byte anywhere in the line fails it, even inside what would be a comment.
        if (line.find('\0') != std::string_view::npos)
            error = "a NUL byte is not text";
        else if (!ReadLine(line, command, error))
            continue;
        if (!error.empty()) {
            script.commands.clear();
            script.error = "line " + std::to_string(number) + ": " + error;
            return script;
        }
        script.commands.push_back(std::move(command));
    }
    return script;
}
