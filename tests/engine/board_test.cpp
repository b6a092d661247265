/*
 * Pins the bit words of the start position, which counts as standard with White to move only.
 */
#include "engine/board.h"

#include <gtest/gtest.h>

TEST(Board, StartPositionWords) {
    Position p = start_position();
    EXPECT_EQ(p.black, 0x1ffbffULL);
    EXPECT_EQ(p.white, 0x3ff7fe00000000ULL);
    EXPECT_TRUE(is_standard_start_position(p, WHITE));
    EXPECT_FALSE(is_standard_start_position(p, BLACK));
}
