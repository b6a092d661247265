// Building opening books from the engine's own analysis: positions expanded
// level by level from a start position, each scored with the all-scores
// driver, its best and second moves and its value made into the entry that
// the book writer places.
#pragma once
#include <vector>

#include "engine/book_write.h"
#include "engine/root_allscores.h"

struct BookTask {
    Position pos;
    Color side;  // to move
};

// Every move of one position, best first for the side to move.
struct BookScore {
    int count;
    RootScore moves[MAX_MOVES];
};

struct BookBuildOptions {
    int max_plies;      // positions this many plies from the start are the last ones expanded
    int margin;         // moves this close to the best value are followed and may be the second move
    int max_branch;     // moves followed from one position, best first
    int max_positions;  // the book holds at most this many positions
    int forced_plies;   // a forced capture is followed this many plies beyond max_plies, so lines
                        // do not end on a position whose value came from a shallow search
};

// Scores `count` tasks into `scores` (one each, same order); 0 on success.
typedef int (*BookScoreBatch)(const BookTask* tasks, int count, BookScore* scores, void* context);

// Calls `progress` (when set) after each level with the level and the positions so far.
typedef void (*BookBuildProgress)(int ply, int level_size, int total, void* context);

// Expands from `start` and fills `sources` in the order the positions were
// scored. Returns 0, or the scorer's error.
int build_book_sources(const Position& start, Color side, const BookBuildOptions& options, BookScoreBatch score,
                       BookBuildProgress progress, void* context, std::vector<BookSource>* sources);

// The entry of one scored position: its best move, the next move when it lies
// within `margin` of the best (none for a position with kings), the best value
// cut to the entry's 12 bits.
BookSource book_source_from_score(const Position& pos, Color side, const BookScore& score, int margin);

// Runs the all-scores driver (one thread, a fresh hashtable, no book) to
// `depth` plies on a thread with a search-sized stack. 0 on success (an empty
// score for a position without moves), 1 when the search did not list them all.
int score_book_position(const Position& pos, Color side, int depth, BookScore* score);
// The same for each task in turn, as a BookScoreBatch whose context points to the depth.
int score_book_positions_here(const BookTask* tasks, int count, BookScore* scores, void* depth);
