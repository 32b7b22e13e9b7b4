// SPDX-License-Identifier: MIT
#include "drawing/RandomSource.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <vector>

TEST(RandomSource, FirstValuesOfARun) {
    RandomSource random;
    std::vector<int> values;
    for (int i = 0; i < 9; ++i)
        values.push_back(random.RandomBelow(255));
    EXPECT_EQ(values, (std::vector<int>{0, 8, 219, 51, 69, 171, 81, 41, 94}));
}

TEST(RandomSource, FirstColourTakesBlueFirstAndRedLast) {
    RandomSource random;
    const TColor c = random.RandomColor();
    EXPECT_EQ(RedOf(c), 219);
    EXPECT_EQ(GreenOf(c), 8);
    EXPECT_EQ(BlueOf(c), 0);
    EXPECT_EQ(random.RandomColor(), TColor(0x3345AB)); // blue 51, green 69, red 171
}

TEST(RandomSource, FirstWidthsOfARun) {
    RandomSource random;
    EXPECT_EQ(random.RandomWidth(), 1);
    EXPECT_EQ(random.RandomWidth(), 1);
    EXPECT_EQ(random.RandomWidth(), 8);
}

TEST(RandomSource, NeverLeavesItsRange) {
    RandomSource random;
    int top = 0; // the largest component seen: 254 must occur, 255 never
    for (int i = 0; i < 100000; ++i) {
        const TColor c = random.RandomColor();
        top = std::max({top, RedOf(c), GreenOf(c), BlueOf(c)});
        ASSERT_EQ(c >> 24, 0u);
        const int w = random.RandomWidth();
        ASSERT_GE(w, 1);
        ASSERT_LE(w, 9);
    }
    EXPECT_EQ(top, 254);
}
