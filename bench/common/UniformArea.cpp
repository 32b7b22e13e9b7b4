// SPDX-License-Identifier: MIT
#include "UniformArea.h"

#include <vector>

Rect LargestUniformArea(const Picture& picture) {
    // Row by row, each column's run of one colour ending on this row; within
    // a stretch of the row in one colour, those runs are the bars of a
    // histogram whose largest rectangle is found with a stack.
    const int w = picture.width, h = picture.height;
    std::vector<int> run(std::size_t(w), 0);
    Rect best;
    long bestArea = 0;
    std::vector<int> stack;
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x)
            run[x] = y > 0 && picture.At(x, y) == picture.At(x, y - 1) ? run[x] + 1 : 1;
        for (int start = 0; start < w;) {
            int end = start + 1;
            while (end < w && picture.At(end, y) == picture.At(start, y))
                ++end;
            stack.clear();
            for (int x = start; x <= end; ++x) {
                const int height = x < end ? run[x] : 0;
                while (!stack.empty() && run[stack.back()] >= height) {
                    const int top = run[stack.back()];
                    stack.pop_back();
                    const int left = stack.empty() ? start : stack.back() + 1;
                    const long area = long(top) * (x - left);
                    if (area > bestArea)
                        bestArea = area, best = {left, y - top + 1, x - left, top};
                }
                stack.push_back(x);
            }
            start = end;
        }
    }
    return best;
}
