// The GUI side of a finished search: drop an aborted result, hold a ponder
// result, hand analysis results on, or play the engine's move (adjudicate,
// frame, record, send, ponder, and in Autoplay search on); and the
// adjudication of the game after each engine move.
#pragma once
#include "base/board.h"

enum AdjudicationResult : u32 {
    ADJUDICATION_DRAW = 0,
    ADJUDICATION_ENGINE_WINS = 1,
    ADJUDICATION_ENGINE_LOSES = 2,
    ADJUDICATION_GOES_ON = 3,
};

constexpr u32 DRAW_COUNT_LIMIT = 6;
constexpr u32 SEARCH_DONE_PAUSE_MS = 500;

extern u32 engine_result;
extern u32 adjudication_draw_count;

void search_done();
u32 adjudicate_result(const Position& root, Color engine_side, i32 score, i32 scored);
bool is_drawish_score(i32 score);
// Every new game counts drawish results afresh.
void reset_adjudication();
