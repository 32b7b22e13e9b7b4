// SPDX-License-Identifier: MIT
#pragma once

#include "TColor.h"

#include <cstdint>

// The one generator behind both random modes. It starts from zero in every
// run and is never seeded, so the same gestures give the same picture.
class RandomSource {
  public:
    // For n > 0: steps the state and returns a value in 0 .. n-1.
    int RandomBelow(int n);
    // Three draws, blue first and red last; each component is 0 .. 254.
    TColor RandomColor();
    // 1 .. 9.
    int RandomWidth() { return 1 + RandomBelow(9); }

    std::uint32_t RandomState = 0;
};
