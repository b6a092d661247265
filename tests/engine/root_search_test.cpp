/*
 * Checks how next_iteration_depth picks the next depth from the depth just finished, the seconds
 * used and the limits in search_state. The limits are read from that global, so each case writes
 * them before its call.
 */
#include "engine/root_search.h"

#include <gtest/gtest.h>

namespace {

struct NextDepthCase {
    const char* name;
    int depth;
    f64 seconds;
    bool at_mintime_too;
    i32 limit;  // the depth limit, 0 for none
    int next;   // 0: no further iteration
};

TEST(NextIterationDepth, TwoPliesWithinTheMinimumTimeOneBeforeTheMaximum) {
    const NextDepthCase cases[] = {
        {"well within the minimum time", 3, 0.1, true, 0, 5},
        {"at the minimum time, counted within", 3, 0.4, true, 0, 5},
        {"at the minimum time, counted past", 3, 0.4, false, 0, 4},
        {"between the two times", 3, 0.5, true, 0, 4},
        {"at the maximum time", 3, 0.65, true, 0, 0},
        {"past the maximum time", 3, 2.0, false, 0, 0},
        {"two plies would pass the limit", 6, 0.1, true, 7, 7},
        {"one ply reaches the limit", 6, 0.5, false, 7, 7},
        {"at the limit the caller ends it", 7, 0.1, true, 7, 9},
        {"below a far limit", 20, 0.1, false, 30, 22},
    };
    for (const NextDepthCase& c : cases) {
        // The depth limit holds back only a step that starts below it: from 6 with limit 7, two
        // plies are cut to 7, but from 7 the answer is 9 and the caller has to stop.
        search_state.search_limits = SearchLimits{0.4, 0.65, 2.6, c.limit, 0, 0, nullptr};
        EXPECT_EQ(next_iteration_depth(c.depth, c.seconds, c.at_mintime_too), c.next) << c.name;
    }
    // With a minimum time of 0 even 0.001 seconds is past it, so 4 goes to 5 and not to 6.
    search_state.search_limits = SearchLimits{0, 100, 400, 0, 0, 0, nullptr};
    EXPECT_EQ(next_iteration_depth(4, 0.001, true), 5) << "no minimum time (analysis): one ply at a time";
}

}  // namespace
