// SPDX-License-Identifier: MIT
#include "RandomSource.h"

int RandomSource::RandomBelow(int n) {
    RandomState = RandomState * 134775813u + 1u; // wraps modulo 2^32
    // The high half of the 64-bit product maps the state onto 0 .. n-1
    // without the bias of a modulo.
    return int((std::uint64_t(RandomState) * std::uint32_t(n)) >> 32);
}

TColor RandomSource::RandomColor() {
    // Order matters: the draws are consumed blue, green, red.
    const TColor blue = TColor(RandomBelow(255));
    const TColor green = TColor(RandomBelow(255));
    const TColor red = TColor(RandomBelow(255));
    return red | green << 8 | blue << 16;
}
