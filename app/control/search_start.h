// Starting the engine's searches from the GUI thread: which modes search,
// the repetition history, and the one builder of what the search thread is
// handed.
#pragma once
#include <vector>

#include "app/control/search_thread.h"
#include "engine/repetition.h"

constexpr int START_SEARCH_OK = 0;
constexpr int START_SEARCH_REFUSED = 1;  // the mode searches nothing, or no search thread

// Starts a normal (not a ponder) search on the current position in the
// current mode.
int start_search();
// Everything a search of `root` with `side` to move needs, with its time
// and the game's positions before the root (the history's current entry
// must be the root).
SearchRequest build_search_request(const Position& root, Color side, const SearchTime& time, bool ponder);
// The current game's positions back to the last irreversible step, newest
// first, numbered and linked: the repetition history of a search of the
// history's current entry.
void build_repetition_history(std::vector<RepetitionRecord>& out);
