// The GUI side of a finished search: drop an aborted result, hold a ponder
// result, or play the engine's move (adjudicate, frame, record, ponder).
// What has to follow is decided here and returned; search_events carries it
// out, so nothing here starts a search or calls back up.
#pragma once
#include "engine/capture_path.h"

constexpr u32 SEARCH_DONE_PAUSE_MS = 500;

enum SearchDoneAction : u32 {
    SEARCH_DONE_NOTHING = 0,    // dropped, held, shown, or played with nothing to follow
    SEARCH_DONE_NEXT_SEARCH,    // Autoplay goes on from the new position
    SEARCH_DONE_ANALYSIS_STEP,  // the analysis takes the search's line and moves on
    SEARCH_DONE_SEND_MOVE,      // DamExchange: send played_move, ponder when it went, then unframe
    SEARCH_DONE_SEND_GAME_END,  // DamExchange: the engine had no move, the game is over
};

// The engine's move as search_done played it: the squares it left and
// reached (one-square boards of the mover's colour) and the capture the
// peer is sent.
struct PlayedMove {
    u64 from;
    u64 to;
    int captured;
    int capture_index;
    MoveList list;
    CapturePath paths[MAX_MOVES];
};

extern PlayedMove played_move;

// Takes the result that take_search_result moved into search_result.
SearchDoneAction search_done();
