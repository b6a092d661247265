// The engine's entry for a search: checks the position, brings the hashtable
// and databases up to date and runs the iterative root driver, which deepens
// one ply (or two) at a time with null-window root searches that close in on
// the exact value, stopping by three time limits or the caller's stop flag.
#pragma once
#include <cstddef>

#include "engine/movegen.h"
#include "engine/root_search.h"
#include "engine/search.h"
#include "engine/search_request.h"

constexpr int SEARCH_LOG_LINE_SIZE = 1200;

// Returns the score from Black's point of view; `text` holds GETMOVE_TEXT_SIZE
// characters; `scored` is 0 when the root had a forced capture or was illegal.
// The request (limits, options, earlier positions) holds for this search only.
// One call at a time: a second caller waits until the first has returned.
int getmove(Position* pos, i32 side, const GetmoveRequest* request, char* text, u32* stop, Position* result,
            i32* scored);
// The root drivers read the limits of the search from search_limits.
int search_root_iterative(Position* pos, i32 side, char* text, Position* result, i32* scored);

// `buffer` holds SEARCH_LOG_LINE_SIZE characters.
void format_search_log_line(char* buffer, f64 seconds, float average_depth, i32 value, u64 nodes,
                            const Position* root, const Position* best_move, const char* pv_text);
