// The start positions of an engine match: 2-move or 3-move ballots, or the
// games of a PDN file, each played with both colours and the whole list as
// often as the repeat count says; the one of the next game is set up on the
// board.
#pragma once
#include <cstddef>

#include "base/board.h"

// By the Settings' ballot type (and the list read from the file).
u32 match_start_positions();
u32 match_games();
size_t start_position_list_size();

// The start position of the game after match_stats.games_played: 0 with
// the position, the side to move, the game history and ballot_name set; 1
// when the match is over (nothing is set).
int select_match_start_position();
// Reads the Settings2 start positions file: 0 with the list filled; 1 after
// its message (the file cannot be read, or holds no game).
int read_ballots_file();
