// SPDX-License-Identifier: MIT
// The fuzz checks in the ordinary build. A broken rule aborts with its
// name, after the name of the input that broke it.
#include "FuzzCheck.h"
#include "KeptInputs.h"
#include "MainWindowLayout.h"
#include "drawing/Tool.h"

#include <gtest/gtest.h>

#include <climits>
#include <iostream>
#include <string>

namespace {

void Check(const std::string& input, const std::string& name) {
    std::cerr << "checking " << name << std::endl; // shown by CTest when the run fails
    CheckFuzzInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// The seeds and every crash input kept after its fix, as the fuzzer saw them.
TEST(FuzzInputs, SeedsAndRegressionsHoldEveryRule) {
    int seeds = 0;
    for (const char* folder : {"corpus", "regressions"})
        for (const auto& [file, input] : KeptInputs(folder)) {
            Check(input, file);
            seeds += folder == std::string("corpus");
        }
    EXPECT_GT(seeds, 0) << "no seed inputs in " << PLUMERO_FUZZ_DIR << "/corpus";
}

// Inputs far larger or stranger than a short fuzzing run builds.
TEST(FuzzInputs, ExtremeScriptsHoldEveryRule) {
    const std::string mega(1 << 20, 'x');
    Check("# " + mega + "\ndown 100 100\nmove 300 200\nup 300 200\n", "a megabyte comment line");
    Check("save /tmp/" + mega + "\n", "a megabyte save path");
    Check("move 1" + std::string(100000, '0') + " 5\n", "a hundred-thousand-digit number");
    Check("down " + std::string(100000, '0') + "7 8\nmove 60 9\n",
          "a number behind a hundred thousand zeros");
    Check(std::string(100000, '\n') + "down 60 60\nmove 70 70\n", "a command on line 100001");
    Check("down 100 100\r\nmove 200 150\r\nup 200 150\r\n\r\n", "CR LF line ends");
    Check("down 1 2\rmove 3 4\r", "bare CRs, which do not end lines");
    Check(std::string("down 60 60\nmove 70 70\n# \0 in a comment\n", 40),
          "a NUL byte in a comment");
    Check(std::string("down 60 60\nmove 70 70\0", 22), "a NUL byte at the end");
    Check("move -2147483649 0\n", "just below the 32-bit range");
    Check("move 0 2147483648\n", "just above the 32-bit range");

    // Every tool, each followed by a stroke that crosses the window.
    std::string everyTool;
    for (const Tool& tool : kTools)
        everyTool += "click " + std::string(tool.button) + "\ndown 60 40 right\nmove 300 200\n" +
                     "move -5 330\nup -5 330 right\n";
    Check(everyTool, "every tool button, then a stroke");

    // Strokes between the edges of the 32-bit range and of the window, in
    // every width the tool strip offers.
    const long long edges[] = {INT_MIN,
                               INT_MIN + 1LL,
                               -1,
                               0,
                               kStripWidth - 1,
                               kStripWidth,
                               kClientHeight,
                               kClientWidth - 1,
                               kClientWidth,
                               INT_MAX - 1LL,
                               INT_MAX};
    for (const Tool& tool : kTools) {
        using Kind = ToolChoice::Kind;
        if (tool.choice.kind != Kind::Width && tool.choice.kind != Kind::RandomWidth)
            continue;
        const std::string width(tool.button);
        std::string script = "click " + width + "\n";
        for (const long long x : edges)
            for (const long long y : edges) {
                script += "down " + std::to_string(x) + ' ' + std::to_string(y) + "\n";
                for (const long long to : edges)
                    script += "move " + std::to_string(to) + ' ' + std::to_string(x) + "\n";
                script += "up 0 0\n";
            }
        Check(script, std::string("strokes between the edges, width button ") + width);
    }

    // A long raw event stream: the first byte selects that mode.
    std::string events(1 << 16, '\0');
    std::uint32_t seed = 1;
    for (char& byte : events) {
        seed = seed * 1664525u + 1013904223u;
        byte = char(seed >> 24);
    }
    events[0] = char(0x80);
    Check(events, "64 KiB of raw events");
}

} // namespace
