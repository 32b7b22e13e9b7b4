// SPDX-License-Identifier: MIT
#pragma once

#include <cstddef>
#include <cstdint>

// Runs one fuzz input through the script reader and the stroke engine and
// aborts, naming the broken rule on standard error, when anything is wrong.
// The libFuzzer target and the regression test both call this, so a saved
// crash input fails the ordinary test run too.
//
// An input whose first byte is below 0x80 is a replay script as it stands
// (so every seed and regression can be read and edited as text). Otherwise
// the bytes after the first are a raw event stream whose coordinates span
// the whole 32-bit range, which the text grammar would reach only slowly.
void CheckFuzzInput(const std::uint8_t* data, std::size_t size);
