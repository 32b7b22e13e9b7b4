// SPDX-License-Identifier: MIT
#pragma once
// The inputs kept in a folder of fuzz/ (seeds, crash inputs kept after their
// fix), for the ordinary build's tests to run through the same checks as the
// fuzzer.

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

// Each file's path and bytes, in name order; none if there is no such
// folder. Hidden files are the fuzzer's own and left out.
inline std::vector<std::pair<std::string, std::string>> KeptInputs(const char* folder) {
    namespace fs = std::filesystem;
    const fs::path dir = fs::path(PLUMERO_FUZZ_DIR) / folder;
    std::vector<fs::path> files;
    if (fs::is_directory(dir))
        for (const fs::directory_entry& entry : fs::directory_iterator(dir))
            if (entry.is_regular_file() && !entry.path().filename().string().starts_with("."))
                files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    std::vector<std::pair<std::string, std::string>> inputs;
    for (const fs::path& file : files) {
        std::ifstream in(file, std::ios::binary);
        if (!in)
            throw std::runtime_error("cannot read " + file.string());
        inputs.emplace_back(file.string(), std::string(std::istreambuf_iterator<char>(in), {}));
    }
    return inputs;
}
