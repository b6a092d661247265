// The program's modes: what the engine does with the position on the board,
// the mode's status word, and the getmove flags a search runs with in it.
#pragma once
#include <cstddef>

#include "base/board.h"

enum GuiMode : u32 {
    NORMAL_MODE = 0,
    TWO_PLAYERS_MODE = 1,
    ANALYSIS_MODE = 2,
    ANALYSIS_ALLSCORES_MODE = 3,
    AUTOPLAY_MODE = 4,
    SETUP_MODE = 5,
    DXP_MODE = 6,
    ANALYZE_GAME_MODE = 7,
    ANALYZE_PDN_MODE = 8,
    ANALYZE_GAME_ALLSCORES_MODE = 9,
    ANALYZE_PDN_ALLSCORES_MODE = 10,
};

// Written only by set_gui_mode, on the GUI thread; a search takes its flags
// with the hand-over instead of reading this.
extern u32 gui_mode;

void set_gui_mode(u32 mode);
// Counts the calls of set_gui_mode, so that what lives only in one mode (an
// analysis) can tell that its mode was left, even for the same mode again.
u32 gui_mode_changes();
bool is_game_analysis_mode(u32 mode);  // modes 7 to 10
bool is_analysis_mode(u32 mode);       // modes 2 and 3
u32 getmove_flags_for_mode(u32 mode, f64 search_seconds);
// Whether a click on the board may enter a move or set up a piece now. In
// Normal mode a finished search's move waiting for the timer to play it
// blocks clicks as a running search does: a move entered then would be
// overwritten by the engine's. A held ponder result does not block them.
bool board_accepts_clicks();
// The Status pane's mode word; `follower` picks the DamExchange role.
void gui_mode_text(u32 mode, bool follower, char* buffer, size_t size);
