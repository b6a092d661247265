// The flags that hand a search between the GUI thread and the search thread:
// the search thread releases them, the GUI thread acquires them.
#pragma once
#include <atomic>

#include "base/board.h"

// A search (normal or ponder) was handed over and has not published its result.
extern std::atomic<u32> search_running;
// A published result waits for search_done.
extern std::atomic<u32> search_result_ready;
// The running (or last) search is a ponder search.
extern std::atomic<u32> ponder_search_running;
// The running search's result is to be dropped.
extern std::atomic<u32> this_search_aborted;
// A finished ponder search's result is held for the user's move.
extern std::atomic<u32> ponder_result_ready;
