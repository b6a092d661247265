// The menu and toolbar commands that stop, start or redirect the engine, as
// the frame calls them: each stops (and where the game changes, discards)
// the running search first, and ends an analysis before its game list or the
// game can change under it.
#pragma once
#include "base/board.h"

void new_game_command();
// Load after its dialog: the game list is freed only after the analysis ended.
void load_command();
// Load's preparation: 1 (nothing loads) in DamExchange play.
int prepare_load();
void paste_command();
void setup_mode_command();
void clear_board_command();
// What Reset settings does before the settings change: 1 (nothing changes,
// a line in the DamExchange pane says why) in DamExchange play.
int prepare_reset_settings();
void normal_mode_command();
void analysis_mode_command(bool allscores);
void two_players_command();
void autoplay_command();
void start_stop_command();
// IDM_BACK_TO_START, IDM_BACK_ONE_MOVE, IDM_FORWARD_ONE_MOVE or IDM_FORWARD_TO_END.
void navigation_command(u32 command);
// Time > Start: the clock runs only in Normal mode and DamExchange play.
void clock_start_command();
void side_to_move_command();
