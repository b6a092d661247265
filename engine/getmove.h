// The engine's entry for a search: checks the position, brings the hashtable
// and databases up to date and runs the iterative root driver, which deepens
// one ply (or two) at a time with null-window root searches that close in on
// the exact value, stopping by three time limits or the caller's stop flag.
#pragma once
#include <cstddef>

#include "engine/movegen.h"
#include "engine/search.h"
#include "engine/search_request.h"

constexpr int SEARCH_LOG_LINE_SIZE = 1200;

struct SearchWindow {
    i32 max_step;
    i32 lower;
    i32 upper;
    i32 alpha;
    i32 beta;
    i32 step;
    i32 mode;
};

// The last completed iteration of the latest search, for the tools.
extern i32 last_search_depth;

// Returns the score from Black's point of view; `text` holds GETMOVE_TEXT_SIZE
// characters; `scored` is 0 when the root had a forced capture or was illegal.
// The request (limits, options, earlier positions) holds for this search only.
// One call at a time: a second caller waits until the first has returned.
int getmove(Position* pos, i32 side, const GetmoveRequest* request, char* text, u32* stop, Position* result,
            i32* scored);
// The root drivers read the limits of the search from search_limits.
int search_root_iterative(Position* pos, i32 side, char* text, Position* result, i32* scored);
int search_root_depth(const Position* root, MoveList* moves, i32 alpha, i32 beta, i32 side, i32* best_move);

// Shared by both root drivers: the threads the next search may use (the
// setting, at most the threads there are, one fewer while the WLD database
// opens, at least one), and the root's parent chain into the game's earlier
// positions of the request.
int search_threads_wanted();
void set_search_root(const Position& root, Color side);
// The start of either driver: the table aged, history, killers and counters
// cleared, the clock started and the legal moves generated. True when the
// book, the databases or the lack of a move decide at once: `result`, `text`,
// `scored` and `value` are then set.
bool begin_root_search(Position* pos, i32 side, MoveList* moves, char* text, Position* result, i32* scored,
                       i32* value);

int update_aspiration_window(SearchWindow* w, i32 value);
bool window_is_closed(const SearchWindow* w);

// `buffer` holds SEARCH_LOG_LINE_SIZE characters.
void format_search_log_line(char* buffer, f64 seconds, float average_depth, i32 value, u64 nodes,
                            const Position* root, const Position* best_move, const char* pv_text);

int egdb_root_move(const Position* pos, i32 side, MoveList* moves, i32* best_move, i32* value, char* text);
int egdb_correct_best_move(i32 side, const Position* pos, MoveList* moves, i32 chosen, i32* new_move);

int is_forced_capture(const Position* pos, i32 side);
int capture_lines_diverge(const Position* p, i32 side, Position* first);
