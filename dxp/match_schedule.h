// Which start position and colours each game of an engine match gets: every
// start position is played twice, the engine White in the even game of the
// pair and Black in the odd one, and the whole list `repeat` times.
#pragma once
#include "base/board.h"

enum BallotType : u8 {
    TWO_MOVE_BALLOTS = 0,
    THREE_MOVE_BALLOTS = 1,
    PDN_FILE_BALLOTS = 2,  // any other value counts as TWO_MOVE_BALLOTS
};

// 79, 494, or the size of the list read from the PDN file.
u32 num_start_positions(u32 ballot_type, u32 list_size);
// Games of a whole match: two per start position, times the repeat count
// (below 1 counts as 1).
u32 num_match_games(u32 ballot_type, u32 list_size, u32 repeat);

// The start position of the game that follows `games_played` finished
// games: false when the match is over (or has no start position), else true
// with its index into the list of `count`.
bool match_start_index(u32 games_played, u32 count, u32 repeat, u32* index);
// The engine's colour in that game.
Color match_engine_color(u32 games_played);
