// SPDX-License-Identifier: MIT
#pragma once

// What the Windows save tests share: a folder of each test's own under the
// temporary folder, empty at its start, and files read and written whole.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

namespace scratch {

namespace fs = std::filesystem;

inline std::string Read(const fs::path& file) {
    std::ifstream in(file, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

inline void Write(const fs::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
}

// `prefix` and the running test's name, made anew.
inline fs::path FreshFolder(const std::string& prefix) {
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    fs::path folder = fs::temp_directory_path() / (prefix + test->name());
    fs::remove_all(folder);
    fs::create_directories(folder);
    return folder;
}

// The names in `folder`, without the folders above.
inline std::set<std::wstring> Names(const fs::path& folder) {
    std::set<std::wstring> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename().wstring());
    return names;
}

} // namespace scratch
