#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/repetition.h"
#include "engine/search.h"
#include "engine/weights.h"
#include "getmove_fixture.h"
#include "os/thread.h"
#include "tests/engine/move_texts.h"

namespace {

class Getmove : public GetmoveFixture {
protected:
    void SetUp() override {
        GetmoveFixture::SetUp();
        set_time(0.2);
    }
    void set_time(double t) {
        limits.maxtime = 0.65 * t;
        limits.mintime = 0.4 * t;
        limits.hardtime = 4 * t;
    }
    int run(Position p, Color side, u32 flags = GETMOVE_NO_LOG, u32 stop_at_start = 0) {
        return run_getmove(p, side, flags, stop_at_start);
    }
};

TEST_F(Getmove, StartPositionGivesALegalScoredMove) {
    run(start_position(), WHITE);
    EXPECT_TRUE(is_legal_move(start_position(), WHITE, result));
    EXPECT_EQ(scored, 1);
    EXPECT_GE(last_search_depth, 5);
    EXPECT_NE(hashtable, nullptr);
    EXPECT_EQ(std::string(text).rfind("value=", 0), 0u) << text;
}

TEST_F(Getmove, IllegalPositionIsRefusedUnscored) {
    Position bad = from_squares({48}, {}, {20}, {});  // a black man on Black's crowning row
    EXPECT_EQ(run(bad, WHITE), 0);
    EXPECT_STREQ(text, "Illegal position");
    EXPECT_EQ(result, bad);
    EXPECT_EQ(scored, 0);
}

TEST_F(Getmove, NoMoveIsALossForTheSideToMove) {
    Position blocked = from_squares({1, 2}, {}, {7}, {});
    EXPECT_EQ(run(blocked, WHITE), 4000);
    EXPECT_STREQ(text, "no moves");
    EXPECT_EQ(scored, 1);
    EXPECT_EQ(result, blocked);
    Position black_blocked = from_squares({44}, {}, {49, 50}, {});
    EXPECT_EQ(run(black_blocked, BLACK), -4000);
}

TEST_F(Getmove, ForcedCaptureIsUnscoredAndShallow) {
    // White's 32 must take 27 and nothing else can capture.
    Position p = from_squares({27, 3}, {}, {32, 48}, {});
    ASSERT_TRUE(is_forced_capture(&p, WHITE));
    set_time(10);
    run(p, WHITE);
    EXPECT_EQ(scored, 0);
    EXPECT_LE(last_search_depth, 6);
    EXPECT_TRUE(is_legal_move(p, WHITE, result));
}

TEST_F(Getmove, CapturesEndingInTheSamePositionAreForced) {
    Position one = from_squares({27}, {}, {32}, {});
    EXPECT_TRUE(is_forced_capture(&one, WHITE));
    Position none = start_position();
    EXPECT_FALSE(is_forced_capture(&none, WHITE));
    // Two different men can take: two different outcomes.
    Position two = from_squares({28, 1}, {}, {32, 33}, {});
    EXPECT_FALSE(is_forced_capture(&two, WHITE));
}

TEST_F(Getmove, StopIsObeyedFromTheFifthIterationAndCleared) {
    limits.mintime = 0;  // one ply per iteration
    limits.maxtime = 100;
    limits.hardtime = 400;
    Position p = start_position();
    run(p, WHITE, GETMOVE_NO_LOG, 1);
    EXPECT_EQ(last_search_depth, 4);
    EXPECT_EQ(stop, 0u);
    EXPECT_TRUE(is_legal_move(p, WHITE, result));
}

TEST_F(Getmove, DepthLimitOfTheToolsEndsTheIterations) {
    set_time(100);
    limits.depth = 7;
    run(start_position(), WHITE);
    EXPECT_EQ(last_search_depth, 7);
}

TEST(AspirationWindow, FailHighAndLowNarrowTheWindow) {
    SearchWindow w{128, -4000, 4000, -1, 0, 1, 2};
    EXPECT_EQ(update_aspiration_window(&w, 300), 300);
    EXPECT_EQ(w.lower, 300);
    EXPECT_EQ(w.step, 2);
    EXPECT_EQ(w.alpha, 300);
    EXPECT_EQ(w.beta, 301);
    EXPECT_FALSE(window_is_closed(&w));
}

TEST(AspirationWindow, UnchangedValueClosesAfterTwoSearches) {
    const int v = 40;
    SearchWindow w{128, -4000, 4000, v - 1, v, 1, 2};
    update_aspiration_window(&w, v);  // fail high at v
    EXPECT_EQ(w.alpha, v);
    EXPECT_EQ(w.beta, v + 1);
    EXPECT_EQ(update_aspiration_window(&w, v), v);  // fail low at v
    EXPECT_TRUE(window_is_closed(&w));
}

TEST(RepetitionChain, RootMustMatchRecordZero) {
    Position a = from_squares({}, {1}, {}, {50});
    Position b = from_squares({}, {7}, {}, {50});
    repetition_history = {RepetitionRecord{a, BLACK, 0, nullptr}, RepetitionRecord{b, WHITE, 0, nullptr}};
    link_repetition_history();
    EXPECT_EQ(repetition_history[0].older_count, 1u);
    EXPECT_EQ(repetition_history[0].next, &repetition_history[1]);
    EXPECT_EQ(repetition_history[1].next, nullptr);
    std::vector<SearchNode> chain;
    repetition_chain_for_root(a, BLACK, chain);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].parent, &chain[1]);
    EXPECT_EQ(chain[0].reversible_count, 1);
    repetition_chain_for_root(b, BLACK, chain);  // another root: no history
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].parent, nullptr);
    // A count claiming more than the records hold is cut to what is there.
    repetition_history[0].older_count = 9;
    repetition_chain_for_root(a, BLACK, chain);
    EXPECT_EQ(chain[0].reversible_count, 1);
    repetition_history.clear();
}

}  // namespace
