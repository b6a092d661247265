// The menu and toolbar commands that stop, start or redirect the engine, as
// the frame calls them: each stops (and where the game changes, discards)
// the running search first, and ends an analysis before its game list or the
// game can change under it.
#pragma once
#include "base/board.h"

enum NavigationCommand : u32 {
    NAVIGATE_TO_START = 40023,
    NAVIGATE_BACK = 40024,
    NAVIGATE_FORWARD = 40025,
    NAVIGATE_TO_END = 40026,
};

void new_game_command();
// Load after its dialog: the game list is freed only after the analysis ended.
void load_command();
// Load's preparation: 1 (nothing loads) in DamExchange play.
int prepare_load();
void paste_command();
void setup_mode_command();
void clear_board_command();
// What Reset settings does before the settings change.
void prepare_reset_settings();
void normal_mode_command();
void analysis_mode_command(bool allscores);
void two_players_command();
void autoplay_command();
void start_stop_command();
void navigation_command(u32 command);
void side_to_move_command();
