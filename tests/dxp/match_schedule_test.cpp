#include "dxp/match_schedule.h"

#include <gtest/gtest.h>

#include <vector>

TEST(MatchSchedule, CountsStartPositionsAndGames) {
    EXPECT_EQ(num_start_positions(TWO_MOVE_BALLOTS, 0), 79u);
    EXPECT_EQ(num_start_positions(THREE_MOVE_BALLOTS, 0), 494u);
    EXPECT_EQ(num_start_positions(PDN_FILE_BALLOTS, 10), 10u);
    EXPECT_EQ(num_start_positions(7, 10), 79u) << "an unknown type is two-move ballots";
    EXPECT_EQ(num_match_games(TWO_MOVE_BALLOTS, 0, 1), 158u);
    EXPECT_EQ(num_match_games(THREE_MOVE_BALLOTS, 0, 1), 988u);
    EXPECT_EQ(num_match_games(THREE_MOVE_BALLOTS, 0, 3), 3 * 988u);
    EXPECT_EQ(num_match_games(PDN_FILE_BALLOTS, 10, 2), 40u);
    EXPECT_EQ(num_match_games(PDN_FILE_BALLOTS, 10, 0), 20u);
}

TEST(MatchSchedule, EachPositionIsPlayedWithBothColoursThenTheMatchEnds) {
    // Two start positions, repeat count 1: positions 0, 0, 1, 1 with the
    // engine White, Black, White, Black, and nothing after the fourth game.
    std::vector<u32> positions;
    std::vector<Color> colours;
    u32 played = 0, index;
    while (match_start_index(played, 2, 1, &index)) {
        positions.push_back(index);
        colours.push_back(match_engine_color(played));
        ++played;
    }
    EXPECT_EQ(positions, (std::vector<u32>{0, 0, 1, 1}));
    EXPECT_EQ(colours, (std::vector<Color>{WHITE, BLACK, WHITE, BLACK}));
    // With repeat count 2 the list comes round once more.
    played = 0;
    while (match_start_index(played, 2, 2, &index)) ++played;
    EXPECT_EQ(played, 8u);
    EXPECT_FALSE(match_start_index(0, 0, 1, &index)) << "no start position, no game";
}

TEST(MatchSchedule, AResumedMatchGoesOnWithItsPairAndColour) {
    // Six games recorded: game 7 is pair 3, the engine White.
    u32 index;
    ASSERT_TRUE(match_start_index(6, 79, 1, &index));
    EXPECT_EQ(index, 3u);
    EXPECT_EQ(match_engine_color(6), WHITE);
    EXPECT_FALSE(match_start_index(158, 79, 1, &index));
    EXPECT_TRUE(match_start_index(157, 79, 1, &index));
}
