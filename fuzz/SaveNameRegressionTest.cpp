// SPDX-License-Identifier: MIT
// The save name check in the ordinary build: its seeds, every crash input
// kept after its fix, and names at the system's limits.
#include "KeptInputs.h"
#include "SaveNameCheck.h"

#include <gtest/gtest.h>

#include <iostream>
#include <string>
#include <vector>

namespace {

void Check(const std::string& input, const std::string& what) {
    std::cerr << "checking " << what << std::endl; // shown by CTest when the run fails
    CheckSaveNameInput(reinterpret_cast<const std::uint8_t*>(input.data()), input.size());
}

// A relative name of the parts named, or an absolute one.
std::string Input(std::initializer_list<std::string_view> parts, bool absolute = false) {
    std::string input(1, absolute ? '\1' : '\0');
    for (const std::string_view part : parts)
        input += SaveNamePart(part);
    return input;
}

TEST(SaveNames, SeedsAndRegressionsHoldEveryRule) {
    int seeds = 0;
    for (const char* folder : {"save-corpus", "save-regressions"})
        for (const auto& [file, input] : KeptInputs(folder)) {
            Check(input, file);
            seeds += folder == std::string("save-corpus");
        }
    EXPECT_GT(seeds, 0) << "no seed inputs in " << PLUMERO_FUZZ_DIR << "/save-corpus";
}

TEST(SaveNames, NamesAtTheSystemsLimits) {
    // Links: as many as the system follows in one name, and one more.
    std::vector<std::string_view> dots(40, "l-dot");
    dots.push_back("new.bmp");
    std::string forty = Input({});
    for (const std::string_view part : dots)
        forty += SaveNamePart(part);
    Check(forty, "40 links in one name");
    Check(forty.insert(1, 1, SaveNamePart("l-dot")), "41 links in one name");
    Check(Input({"l-loop"}), "a link to itself");
    Check(Input({"l-up", "R", "d", "l-back"}), "a link up and one back down");
    Check(Input({"l-de", "..", "..", "f.bmp"}, true), "a link, then '..' twice");
    Check(Input({"s", "guard", "..", "f.bmp"}), "another user's link, then '..'");
    Check(Input({"s", "guard-dang"}), "another user's dangling link");
    Check(Input({"l-slash"}), "a link whose target ends in a slash");
    // Parts at and past the 255-byte limit.
    for (const int length : {255, 256})
        Check(Input({}) + SaveNameLongPart(length), std::to_string(length) + "-byte part");
    // "./", 2,042 "." parts, "d/new.bmp": a name of PATH_MAX - 1 bytes,
    // which the system takes; with an empty part more, PATH_MAX bytes.
    const std::string longest = Input({}) + std::string{'\2', char(255)} + // 2,040 "." parts
                                Input({".", ".", "d", "new.bmp"}).substr(1);
    Check(longest, "a name of PATH_MAX - 1 bytes");
    Check(longest.substr(0, 3) + SaveNamePart("") + longest.substr(3), "a name of PATH_MAX bytes");
}

} // namespace
