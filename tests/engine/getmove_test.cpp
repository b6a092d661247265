#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <string>

#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/repetition.h"
#include "engine/search.h"
#include "engine/weights.h"
#include "getmove_fixture.h"
#include "os/clock.h"
#include "os/thread.h"
#include "tests/engine/move_texts.h"

namespace {

// The fixture's limits meet no time: each test that searches gives a depth,
// so that its verdict does not hang on how fast the machine runs.
class Getmove : public GetmoveFixture {
protected:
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
    limits.depth = 5;
    run(start_position(), WHITE);
    EXPECT_TRUE(is_legal_move(start_position(), WHITE, result));
    EXPECT_EQ(scored, 1);
    EXPECT_EQ(completed_search_depth(), 5) << text;
    EXPECT_NE(hashtable_state.hashtable, nullptr);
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
    EXPECT_LE(completed_search_depth(), 6);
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
    EXPECT_EQ(completed_search_depth(), 4);
    EXPECT_EQ(stop, 0u);
    EXPECT_TRUE(is_legal_move(p, WHITE, result));
}

TEST_F(Getmove, DepthLimitOfTheToolsEndsTheIterations) {
    set_time(100);
    limits.depth = 7;
    run(start_position(), WHITE);
    EXPECT_EQ(completed_search_depth(), 7);
}

TEST_F(Getmove, EarlierPositionsOfTheRequestLetTheSearchSeeARepetition) {
    // White's lone king against king and three men: lost, unless the king's
    // step back from 41 to 46 repeats the game's position of four plies ago.
    const Position before = from_squares({1, 2, 3}, {6}, {}, {46});    // Black to move
    const Position black_out = from_squares({1, 2, 3}, {11}, {}, {46});  // White to move
    const Position white_out = from_squares({1, 2, 3}, {11}, {}, {41});  // Black to move
    const Position root = from_squares({1, 2, 3}, {6}, {}, {41});        // White to move
    limits.depth = 6;
    const int lost = run(root, WHITE);
    EXPECT_GT(lost, 100);
    RepetitionRecord game[4] = {{root, WHITE, 3, nullptr},
                                {white_out, BLACK, 2, nullptr},
                                {black_out, WHITE, 1, nullptr},
                                {before, BLACK, 0, nullptr}};
    for (int k = 0; k < 3; ++k) game[k].next = &game[k + 1];
    history = game;
    history_count = 4;
    EXPECT_EQ(run(root, WHITE), -7);
    EXPECT_EQ(result, before);
    // A history that does not start at the root is not the root's.
    history_count = 3;
    game[0].position = white_out;
    EXPECT_EQ(run(root, WHITE), lost);
}

// Two searches asked for at once: the second waits until the first has
// returned, so no line of the second is written while the first runs.
struct Caller {
    Position root;
    char text[GETMOVE_TEXT_SIZE];
    u32 stop;
    Position result;
    i32 scored;
};
Caller callers[2];
std::mutex lines_lock;
std::string line_writers;  // 'a' or 'b' for each status line, in order
std::atomic<bool> second_started{false};
OsThread second_thread;

void run_caller(void* arg);

void note_line(const char* text) {
    const bool first = text == callers[0].text;
    {
        std::lock_guard<std::mutex> g(lines_lock);
        line_writers += first ? 'a' : 'b';
    }
    if (first && !second_started.exchange(true)) {
        ASSERT_EQ(os_thread_create(&second_thread, run_caller, &callers[1], SEARCH_THREAD_STACK_BYTES), OS_THREAD_OK);
        os_sleep_ms(50);  // room for the second caller to come in, were it let in
    }
}

void run_caller(void* arg) {
    Caller* c = (Caller*)arg;
    SearchLimits limits{0, 100, 400, 6, 0, GETMOVE_NO_LOG, note_line};
    const GetmoveRequest request = search_request(limits);
    getmove(&c->root, WHITE, &request, c->text, &c->stop, &c->result, &c->scored);
}

TEST_F(Getmove, ASecondCallerWaitsForTheFirstToReturn) {
    callers[0] = Caller{start_position(), "", 0, {}, 0};
    callers[1] = Caller{from_squares({1, 2, 3}, {6}, {}, {41}), "", 0, {}, 0};
    OsThread first;
    ASSERT_EQ(os_thread_create(&first, run_caller, &callers[0], SEARCH_THREAD_STACK_BYTES), OS_THREAD_OK);
    os_thread_join(&first);
    ASSERT_TRUE(second_started.load());
    os_thread_join(&second_thread);
    const size_t first_b = line_writers.find('b');
    ASSERT_NE(first_b, std::string::npos) << line_writers;
    EXPECT_EQ(line_writers.find('a', first_b), std::string::npos) << line_writers;
    EXPECT_TRUE(is_legal_move(start_position(), WHITE, callers[0].result));
    EXPECT_TRUE(is_legal_move(callers[1].root, WHITE, callers[1].result));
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
    RepetitionRecord history[2] = {RepetitionRecord{a, BLACK, 1, nullptr}, RepetitionRecord{b, WHITE, 0, nullptr}};
    history[0].next = &history[1];
    std::vector<SearchNode> chain;
    repetition_chain_for_root(a, BLACK, history, 2, chain);
    ASSERT_EQ(chain.size(), 2u);
    EXPECT_EQ(chain[0].parent, &chain[1]);
    EXPECT_EQ(chain[0].reversible_count, 1);
    EXPECT_TRUE(chain[1].pos == b);
    repetition_chain_for_root(b, BLACK, history, 2, chain);  // another root: no history
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].parent, nullptr);
    repetition_chain_for_root(a, BLACK, nullptr, 0, chain);  // none handed over
    ASSERT_EQ(chain.size(), 1u);
    EXPECT_EQ(chain[0].reversible_count, 0);
    // A count claiming more than the records hold is cut to what is there.
    history[0].older_count = 9;
    repetition_chain_for_root(a, BLACK, history, 2, chain);
    EXPECT_EQ(chain[0].reversible_count, 1);
}

}  // namespace
