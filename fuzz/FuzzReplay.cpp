// SPDX-License-Identifier: MIT
// libFuzzer's entry: everything it finds wrong is reported by the checks,
// which abort, and kept by libFuzzer as a crash input.
#include "FuzzCheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    CheckFuzzInput(data, size);
    return 0;
}
