// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Builds a file name from one fuzz input and saves to it (SaveFile) inside
// a private folder laid out with links of every kind (to files and folders,
// up, absolute, dangling, looping, with a trailing slash, and, when run as
// root, another user's links in a sticky folder), `..`, long parts, odd
// bytes and names longer than the system takes. The kernel is the oracle:
// the same name is opened for writing in a twin of the folder, and the save
// must succeed where that open does and end in "Cannot create file",
// naming the name, where it fails; both folders must then hold the same
// files, links and bytes, and nothing outside them may change. Aborts,
// naming what differs, on standard error. The libFuzzer target and the
// regression test both call this.
//
// The input: its first byte's low bit makes the name absolute; every later
// byte is a part of the name (SaveNamePart), some taking the byte after as
// an argument.
void CheckSaveNameInput(const std::uint8_t* data, std::size_t size);

// The byte that stands for `part` (an entry of the folder's layout, "..",
// "." or "" for an empty part), so that tests can spell inputs out.
char SaveNamePart(std::string_view part);
// The bytes that make a part of `length` bytes of 'n' (250 to 257).
std::string SaveNameLongPart(int length);
