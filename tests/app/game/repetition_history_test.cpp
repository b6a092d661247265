#include "app/game/repetition_history.h"

#include <gtest/gtest.h>

#include <vector>

#include "tests/base/diagram.h"

namespace {

// A black king on 1, a white man on 45 and a white king on 50: the man's
// step, then king moves, one of them taking the man.
const Position start = from_squares({}, {1}, {45}, {50});
const Position man_step = from_squares({}, {1}, {40}, {50});
const Position king_a = from_squares({}, {7}, {40}, {50});
const Position king_b = from_squares({}, {7}, {40}, {44});
const Position king_c = from_squares({}, {1}, {40}, {44});
const Position king_d = from_squares({}, {1}, {40}, {50});
const Position captured = from_squares({}, {1}, {}, {50});  // the man on 40 is gone
const Position after_capture = from_squares({}, {1}, {}, {44});

struct Case {
    const char* name;
    std::vector<Position> game;  // in the order played, White first
    u32 count;                   // entries up to the one searched
    u32 records;                 // the root and the positions before it
};

TEST(RepetitionHistory, ReachesBackToTheLastCaptureOrMansMove) {
    init_popcount();
    const Case cases[] = {
        {"the start alone", {start}, 1, 1},
        {"a man's step last", {start, man_step}, 2, 1},
        {"king moves after the man's step", {start, man_step, king_a, king_b, king_c, king_d}, 6, 5},
        {"the game's start ends it", {king_a, king_b, king_c}, 3, 3},
        {"a capture ends it", {start, man_step, king_a, captured, after_capture}, 5, 2},
        {"an earlier entry searched", {start, man_step, king_a, king_b, king_c, king_d}, 4, 3},
        {"nothing played", {}, 0, 0},
    };
    for (const Case& c : cases) {
        std::vector<GameHistoryEntry> game;
        for (size_t k = 0; k < c.game.size(); ++k) game.push_back(GameHistoryEntry{0, k % 2 ? BLACK : WHITE, c.game[k]});
        std::vector<RepetitionRecord> h;
        build_game_repetition_history(game.data(), c.count, h);
        ASSERT_EQ(h.size(), c.records) << c.name;
        for (u32 k = 0; k < c.records; ++k) {
            const GameHistoryEntry& e = game[c.count - 1 - k];
            EXPECT_EQ(h[k].position, e.position) << c.name << " record " << k;
            EXPECT_EQ(h[k].side, e.side) << c.name << " record " << k;
            EXPECT_EQ(h[k].older_count, c.records - 1 - k) << c.name << " record " << k;
            EXPECT_EQ(h[k].next, k + 1 < c.records ? &h[k + 1] : nullptr) << c.name << " record " << k;
        }
    }
}

TEST(RepetitionHistory, ABuildReplacesTheRecordsBefore) {
    std::vector<GameHistoryEntry> game{{0, WHITE, start}, {0, BLACK, man_step}, {0, WHITE, king_a}};
    std::vector<RepetitionRecord> h(7);
    build_game_repetition_history(game.data(), 3, h);
    ASSERT_EQ(h.size(), 2u);
    EXPECT_EQ(h[0].position, king_a);
    EXPECT_EQ(h[1].position, man_step);
}

}  // namespace
