// SPDX-License-Identifier: MIT
// libFuzzer's entry for the save's name handling: everything found wrong is
// reported by the check, which aborts, and kept by libFuzzer as a crash input.
#include "SaveNameCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckSaveNameInput(data, size);
    return 0;
}
