// The record of a DamExchange match that the game flow and the match both
// keep: the score, the peer's name and the name of the game's start
// position, and the two match files of the data folder they are written to.
#pragma once
#include "dxp/ballots.h"
#include "dxp/match_files.h"
#include "dxp/message.h"

// Counted by the game flow, reset by a match's start.
extern MatchStats match_stats;
// The peer's name from its request or accept, cleaned of what a file, a
// title or a format must not see.
extern char opponent_name[DXP_NAME_CHARS + 1];
// The name of the current game's start position, when this side chose it.
extern char ballot_name[BALLOT_NAME_SIZE];

// The current game appended to "dxpgames" (the first game of a match starts
// the file afresh), and the score rewritten to "dxpstats".
void write_dxp_game(const char* black, const char* white, const char* result);
void write_match_stats();
// The games this instance's statistics file records and its counts; 0 when
// it records none or cannot be read.
u32 read_dxpstats_file(u32* wins, u32* losses, u32* draws, u32* unknowns);
