// The engine fixtures' common ground: the engine set up with the project's
// weights and a small table, and a getmove call on a thread with a search
// thread's stack, as the program makes it.
#pragma once
#include <gtest/gtest.h>

#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/parallel_search.h"
#include "engine/weights.h"
#include "os/thread.h"

class GetmoveFixture : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        init_search_threads();
        ASSERT_EQ(load_weights_file(VELMORA_SOURCE_DIR "/data/weights.bin"), 0);
        set_hashtable_mb(8);
        // One ply more per iteration, no time limit that a test would meet.
        limits = SearchLimits{0, 100, 400, 0, 0, 0, nullptr};
    }
    // Returns getmove's value with `limits` and the flags; the move, its text
    // and `scored` are left in the fields.
    int run_getmove(Position p, Color side, u32 flags, u32 stop_at_start = 0) {
        stop = stop_at_start;
        root = p;
        root_side = side;
        limits.flags = flags;
        OsThread thread;
        EXPECT_EQ(os_thread_create(&thread, search_thread, this, SEARCH_THREAD_STACK_BYTES), OS_THREAD_OK);
        os_thread_join(&thread);
        return value;
    }
    Position root{};
    Color root_side = WHITE;
    SearchLimits limits{};
    int value = 0;
    char text[GETMOVE_TEXT_SIZE];
    u32 stop = 0;
    Position result{};
    i32 scored = -1;
    // The game's positions handed over with the request (record 0 the root).
    const RepetitionRecord* history = nullptr;
    u32 history_count = 0;

private:
    static void search_thread(void* arg) {
        GetmoveFixture* t = (GetmoveFixture*)arg;
        // The options are those published when the search starts, as the
        // program's search thread takes them.
        GetmoveRequest request = search_request(t->limits);
        request.repetition_history = t->history;
        request.repetition_count = t->history_count;
        t->value = getmove(&t->root, t->root_side, &request, t->text, &t->stop, &t->result, &t->scored);
    }
};
