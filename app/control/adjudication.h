// The adjudication of the game after each engine move: won, lost, drawn by
// a run of drawish scores in the ending, or going on.
#pragma once
#include "base/board.h"

enum AdjudicationResult : u32 {
    ADJUDICATION_DRAW = 0,
    ADJUDICATION_ENGINE_WINS = 1,
    ADJUDICATION_ENGINE_LOSES = 2,
    ADJUDICATION_GOES_ON = 3,
};

constexpr u32 DRAW_COUNT_LIMIT = 6;

// The verdict after the engine's latest move.
extern u32 engine_result;
extern u32 adjudication_draw_count;

// For the position the engine searched, the side it played, getmove's score
// (Black's view) and whether that score means anything (0 for a forced move).
u32 adjudicate_result(const Position& root, Color engine_side, i32 score, i32 scored);
bool is_drawish_score(i32 score);
// Every new game counts drawish results afresh.
void reset_adjudication();
