// What the program asks of its windows (a file or a game the user chooses,
// the frame's geometry before a save) and of the clock it reads: one table
// that the window layer fills at start-up and tests replace. A null entry
// answers "nothing chosen" (or the process clock).
#pragma once
#include "base/board.h"

struct PdnOffsets;

struct UiQueries {
    // The PDN open dialog: 0 when a file was chosen (into pdn_file_name).
    int (*pdn_open_dialog)();
    // The Select Game dialog over the indexed text: the chosen index, or -1.
    int (*select_game)(const char* text, const PdnOffsets& offsets);
    // Writes the frame's and the panes' places and sizes into the settings.
    void (*store_window_geometry)();
    // The milliseconds the game clock reads.
    u32 (*now_ms)();
    // The lines of text a message box can show with its caption and button
    // on the screen; 0 for any number.
    int (*message_box_lines)();
};

extern UiQueries ui_queries;

int ui_pdn_open_dialog();
int ui_select_game(const char* text, const PdnOffsets& offsets);
void ui_store_window_geometry();
u32 ui_now_ms();
int ui_message_box_lines();
