// Engine matches, in which this side sends the game requests: the start
// positions (2-move or 3-move ballots, or the games of a PDN file), each
// played with both colours and the whole list as often as the repeat count
// says; the match games file and the statistics file of the data folder.
#pragma once
#include <cstddef>

#include "dxp/ballots.h"

// The name of the current game's start position.
extern char ballot_name[BALLOT_NAME_SIZE];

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
// An incremental match with an initial time and an increment of 0 would
// have every request refused: true after the message that says so.
bool refuse_timeless_match(bool incremental, f64 initial_seconds, f64 increment_seconds);
// "Start match autoconnect" after the connection was made, with the time
// control of the last match (no match when it has no time at all).
void start_match();
// The first (or the next) game of the match: its position and request. A
// match without a position to play ends at once in Normal mode.
void start_next_match_game();

// The current game appended to "dxpgames" (the first game of a match starts
// the file afresh), and the score rewritten to "dxpstats".
void write_dxp_game(const char* black, const char* white, const char* result);
void write_match_stats();
// The games this instance's statistics file records and its counts; 0 when
// it records none or cannot be read.
u32 read_dxpstats_file(u32* wins, u32* losses, u32* draws, u32* unknowns);
