// Starting the engine's searches from the GUI thread: the budget by mode,
// the repetition history, the hand-over; and the timer's poll that learns of
// a finished search.
#pragma once
#include <vector>

#include "engine/repetition.h"

constexpr int START_SEARCH_OK = 0;
constexpr int START_SEARCH_REFUSED = 1;  // the mode searches nothing, or no search thread

// Starts a normal (not a ponder) search on the current position in the
// current mode.
int start_search();
// The game's positions back to the last irreversible step, newest first,
// numbered and linked. The search thread installs a copy as the engine's
// repetition_history before its search.
void build_repetition_history(std::vector<RepetitionRecord>& out);
void link_repetition_records(std::vector<RepetitionRecord>& records);
// The engine control part of the 50 ms timer: shows the running search's line
// and calls search_done once its result is ready.
void poll_search();
