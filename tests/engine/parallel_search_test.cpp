#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/repetition.h"
#include "engine/weights.h"
#include "getmove_fixture.h"
#include "os/clock.h"
#include "os/cpu.h"
#include "os/thread.h"
#include "tests/engine/move_texts.h"
#include "tests/support/one_processor.h"

namespace {

class ParallelSearch : public GetmoveFixture {
protected:
    void SetUp() override {
        GetmoveFixture::SetUp();
        set_book_mode(BOOK_OFF);
    }
    int run(Position p, Color side, int threads, int depth, u32 flags = GETMOVE_NO_LOG) {
        set_search_threads((u32)threads);
        limits.depth = depth;
        return run_getmove(p, side, flags);
    }
};

TEST_F(ParallelSearch, EveryHelperIsCreatedAndParkedWhateverTheSetting) {
    int processors = os_usable_processor_count();
    EXPECT_EQ(search_threads_available(), processors < 8 ? processors : 8);
    EXPECT_EQ(parked_helper_count(), search_threads_available() - 1);
    for (int threads : {1, search_threads_available()}) {
        run(start_position(), WHITE, threads, 6);
        EXPECT_EQ(parked_helper_count(), search_threads_available() - 1) << threads;
    }
    // A second start-up keeps the helpers it has.
    init_search_threads();
    EXPECT_EQ(parked_helper_count(), search_threads_available() - 1);
}

// The processors counted (the Parallel Search dialog shows them) are those
// the process may run on, as taskset or a container's CPU list narrows them:
// a search never gets more threads than that.
TEST_F(ParallelSearch, CountsTheProcessorsTheProcessMayRunOn) {
    EXPECT_EQ(processor_count(), os_usable_processor_count());
    {
        OneProcessor one;
        ASSERT_TRUE(one.pinned);
        init_search_threads();
        EXPECT_EQ(processor_count(), 1);
        EXPECT_EQ(search_threads_available(), 1);
    }
    init_search_threads();
    EXPECT_EQ(processor_count(), os_usable_processor_count());
    const int processors = os_usable_processor_count();
    EXPECT_EQ(search_threads_available(), processors < 8 ? processors : 8);
}

// Parked helpers sleep on their events: the process uses next to no CPU
// between searches, though seven helpers spin while a search runs.
TEST_F(ParallelSearch, ParkedHelpersUseNoProcessorTime) {
    if (search_threads_available() < 2) GTEST_SKIP() << "one processor: no helpers";
    run(start_position(), WHITE, search_threads_available(), 8);
    os_sleep_ms(50);
    u64 before = os_process_cpu_ms();
    os_sleep_ms(500);
    u64 used = os_process_cpu_ms() - before;
    EXPECT_LT(used, 100u) << "ms of CPU in 500 ms idle";
}

TEST_F(ParallelSearch, OnlyASearchOnSeveralThreadsSplits) {
    if (search_threads_available() < 2) GTEST_SKIP() << "one processor: no helpers";
    for (int threads : {1, 2}) {
        for (auto& row : thread_pool_state.split_points)
            for (SplitPoint& sp : row) sp.node = nullptr;
        run(start_position(), WHITE, threads, 8);
        EXPECT_TRUE(is_legal_move(start_position(), WHITE, result));
        EXPECT_EQ(thread_pool_state.split_points[0][0].node != nullptr, threads > 1) << threads;
        EXPECT_EQ(thread_pool_state.thread_blocks[0].active_splits, 0u);
    }
}

// Who may join whom: a thread that owns split points helps only a thread
// that works at its newest one, unless just two threads search.
TEST_F(ParallelSearch, HelpRules) {
    struct Case {
        int threads;
        u8 available;
        u32 active_splits;
        bool master_works_at_newest;
        bool master_works_at_older;
        bool can_help;
    } cases[] = {
        {4, 0, 0, false, false, false},  // busy
        {4, 1, 0, false, false, true},   // owns nothing
        {4, 1, 2, false, false, false},  // owns split points the master has nothing to do with
        {4, 1, 2, false, true, false},   // the master works at an older one only
        {4, 1, 2, true, false, true},    // the master works for it
        {2, 1, 2, false, false, true},   // two threads: always
    };
    const int helper = 1, master = 2;
    for (ThreadBlock& tb : thread_pool_state.thread_blocks) store_release(&tb.available, (u8)0);
    for (const Case& c : cases) {
        thread_pool_state.threads_in_use = c.threads;
        ThreadBlock& h = thread_pool_state.thread_blocks[helper];
        store_release(&h.available, c.available);
        h.active_splits = c.active_splits;
        for (SplitPoint& sp : thread_pool_state.split_points[helper]) memset(sp.works_here, 0, sizeof sp.works_here);
        if (c.active_splits) {
            thread_pool_state.split_points[helper][c.active_splits - 1].works_here[master] = c.master_works_at_newest;
            thread_pool_state.split_points[helper][0].works_here[master] = c.master_works_at_older;
        }
        EXPECT_EQ(thread_can_help(helper, master), c.can_help) << &c - cases;
        EXPECT_EQ(any_thread_available(master), c.can_help) << &c - cases;
        EXPECT_FALSE(thread_can_help(master, master));
    }
    store_release(&thread_pool_state.thread_blocks[helper].available, (u8)0);
    thread_pool_state.thread_blocks[helper].active_splits = 0;
    thread_pool_state.threads_in_use = 1;
}

TEST_F(ParallelSearch, NoSplitWithoutAHelperOrBeyondSixteenSplitPoints) {
    Position p = start_position();
    SearchNode node{p, WHITE, 0, nullptr};
    MoveList moves;
    gen_legal_moves(p, moves, WHITE);
    i8 order[MAX_MOVES];
    i32 keys[MAX_MOVES] = {};
    for (int i = 0; i < MAX_MOVES; ++i) order[i] = (i8)i;
    thread_pool_state.threads_in_use = 2;
    for (ThreadBlock& tb : thread_pool_state.thread_blocks) store_release(&tb.available, (u8)0);
    i32 best = -4000, best_move = 0;
    store_release(&thread_pool_state.thread_blocks[1].available, (u8)0);
    EXPECT_FALSE(try_split(&node, 0, order, keys, &moves, 1, 40, 1, -4000, 4000, &best, &best_move, 0, 0, 0));
    store_release(&thread_pool_state.thread_blocks[1].available, (u8)1);
    thread_pool_state.thread_blocks[0].active_splits = MAX_SPLIT_POINTS;
    EXPECT_FALSE(try_split(&node, 0, order, keys, &moves, 1, 40, 1, -4000, 4000, &best, &best_move, 0, 0, 0));
    EXPECT_EQ(thread_pool_state.thread_blocks[0].active_splits, (u32)MAX_SPLIT_POINTS);
    EXPECT_EQ(best, -4000);
    thread_pool_state.thread_blocks[0].active_splits = 0;
    store_release(&thread_pool_state.thread_blocks[1].available, (u8)0);
    thread_pool_state.threads_in_use = 1;
}

// Two moves left: one helper joins and each thread may take one. Below two
// plies of depth nothing is reduced, so the full window gives exact values
// whatever the order, and the split's result is the better of the two.
TEST_F(ParallelSearch, TwoMovesLeftAreSharedWithOneHelper) {
    if (search_threads_available() < 2) GTEST_SKIP() << "one processor: no helpers";
    Position p = start_position();
    SearchNode node{p, WHITE, 0, nullptr};
    MoveList moves;
    gen_legal_moves(p, moves, WHITE);
    const int first = (int)moves.count - 2;
    search_state.stop_flag_ptr = nullptr;
    search_state.root_depth = 1;
    thread_pool_state.threads_in_use = 1;
    i8 order[MAX_MOVES];
    i32 keys[MAX_MOVES] = {};
    for (int i = 0; i < MAX_MOVES; ++i) order[i] = (i8)i;

    ASSERT_EQ(alloc_hashtable(8), 0);
    history_clear();
    int expected = -4000;
    for (int i = first; i < (int)moves.count; ++i) {
        SearchNode child;
        i32 x;
        make_child_node(&node, &child, &moves.moves[i], 0);
        int v = -search(&child, 2, 15 - PLY, -4000, 4000, 1, &x, 0);
        if (v > expected) expected = v;
    }

    auto split = [&](int depth, i32& best, i32& best_move) {
        thread_pool_state.threads_in_use = 2;
        start_helper_threads();
        os_sleep_ms(20);  // awake and spinning, as during a search
        clear_thread_node_counts();
        best = -4000;
        best_move = -1;
        bool split = try_split(&node, first, order, keys, &moves, 1, depth, 1, -4000, 4000, &best, &best_move, 0, 0, 0);
        stop_helper_threads();
        thread_pool_state.threads_in_use = 1;
        EXPECT_EQ(thread_pool_state.thread_blocks[0].active_splits, 0u);
        EXPECT_EQ(thread_pool_state.thread_blocks[0].split_point, nullptr);
        EXPECT_GE(best_move, first);
        return split;
    };
    ASSERT_EQ(alloc_hashtable(8), 0);
    history_clear();
    i32 best, best_move;
    ASSERT_TRUE(split(15, best, best_move));
    EXPECT_EQ(best, expected);

    // The helper joins only when the scheduler runs it in time: with deeper
    // moves it takes one of them, and a loaded machine gets another chance
    // until it does (two minutes of chances: a helper that never joins).
    bool helper_searched = false;
    for (u32 start = os_tick_ms(); !helper_searched && os_tick_ms() - start < 120000;) {
        ASSERT_EQ(alloc_hashtable(8), 0);  // no answers left from the last attempt
        ASSERT_TRUE(split(10 * PLY, best, best_move));
        helper_searched = thread_pool_state.thread_blocks[1].nodes > 0;
    }
    EXPECT_TRUE(helper_searched);
}

// Many short searches on every thread there is, from positions along a
// game, some by the all-scores driver and some cut short by the hard time:
// each gives a legal move and leaves every helper parked. Under the thread
// sanitizer VELMORA_SMP_SEARCHES asks for thousands.
TEST_F(ParallelSearch, ManyShortSearchesOnAllThreads) {
    const char* env = getenv("VELMORA_SMP_SEARCHES");
    const int searches = env ? atoi(env) : 60;
    Position p = start_position();
    Color side = WHITE;
    for (int k = 0; k < searches; ++k) {
        limits.mintime = 0;
        limits.hardtime = k % 5 == 4 ? 0 : 400;
        u32 flags = k % 3 == 2 ? GETMOVE_ALLSCORES | GETMOVE_NO_LOG : GETMOVE_NO_LOG;
        run(p, side, search_threads_available(), k % 5 == 4 ? 9 : 3 + k % 4, flags);
        ASSERT_TRUE(is_legal_move(p, side, result)) << k;
        ASSERT_EQ(parked_helper_count(), search_threads_available() - 1) << k;
        MoveList moves;
        gen_legal_moves(result, moves, side ^ 1);
        if (moves.count == 0 || k % 40 == 39) {
            p = start_position();
            side = WHITE;
        } else {
            p = result;
            side ^= 1;
        }
    }
}

}  // namespace
