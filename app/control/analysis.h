// Game and PDN analysis: every position of the current game, or of every game
// of a PDN file, is searched once; the line found is written after the move
// the game played from it, and the games go to the analysis file, which the
// shell opens at the end.
#pragma once
#include "app/game/game_history.h"
#include "app/game/pdn_read.h"

// "analysis" with the instance suffix, ".txt", in the data folder.
void analysis_file_name(char* buffer, size_t size);

// Takes ownership of the game; null (memory ran out) ends nothing but shows
// the memory message.
void start_analyze_game(PdnNode* game);
void start_analyze_pdn();
// One step, after each search of the analysis that was not discarded.
void analysis_next_move();
// True while an analysis holds nodes of pdn_games.
bool analysis_active();
// Forgets the analysis (the mode back to Normal when it was an analysis mode),
// so pdn_games may be freed or replaced.
void end_analysis();
// The same without the mode change.
void forget_analysis();

// The menu commands: Analyze game (allscores), Analyze PDN (allscores), and
// Cancel Analyze. They do nothing in DamExchange play.
void analyze_game_command(bool allscores);
void analyze_pdn_command(bool allscores);
void cancel_analyze_command();
