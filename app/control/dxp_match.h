// Engine matches, in which this side sends the game requests: a match
// starts from the Settings' start positions and time control, and each game
// after the first starts when the game flow has recorded the last one.
#pragma once
#include "app/control/match_positions.h"
#include "app/control/match_record.h"

// An incremental match with an initial time and an increment of 0 would
// have every request refused: true after the message that says so.
bool refuse_timeless_match(bool incremental, f64 initial_seconds, f64 increment_seconds);
// "Start match autoconnect" after the connection was made, with the time
// control of the last match (no match when it has no time at all).
void start_match();
// The first (or the next) game of the match: its position and request. A
// match without a position to play ends at once in Normal mode.
void start_next_match_game();
