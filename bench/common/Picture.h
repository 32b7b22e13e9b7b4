// SPDX-License-Identifier: MIT
#pragma once

// What the benches read back from a display server, whichever it is.
#include <cstddef>
#include <cstdint>
#include <vector>

struct Rect {
    int x = 0, y = 0, width = 0, height = 0;
    bool Contains(int px, int py) const {
        return px >= x && py >= y && px < x + width && py < y + height;
    }
};

// A picture read back from the server: 0xRRGGBB per pixel, row after row.
struct Picture {
    int width = 0, height = 0;
    std::vector<std::uint32_t> pixels;
    std::uint32_t At(int x, int y) const { return pixels[std::size_t(y) * width + x]; }
};
