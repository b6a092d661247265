// The dialogs the frame's commands open: Game Time (Time > Game clock...),
// Game Information (Game > PDN header..., and before Save), Select Game
// (Load's choice of a game), the engine dialogs and the DamExchange ones. All
// are modal and owned by `owner`.
#pragma once
#include <windows.h>

#include "app/game/pdn_read.h"

// Stores into the settings on OK; returns 1 however it ends.
int show_game_time_dialog(HWND owner);
// 1 on OK (the header is stored), 0 on Cancel.
int show_game_info_dialog(HWND owner);
// The index of the game chosen among those of `text`, also left in
// select_game_choice; -1 for none or Cancel.
int show_select_game_dialog(HWND owner, const char* text, const PdnOffsets& offsets);

// Endgame db and Hashtable Options and Parallel Search Control: they store
// into the settings and hand the options to the engine on OK; 1 however they end.
int show_egdb_options_dialog(HWND owner);
int show_parallel_search_dialog(HWND owner);
// 1 and the chosen folder (at least 260 characters) in folder, 0 on Cancel.
int browse_for_folder(const char* title, char* folder);
INT_PTR CALLBACK egdb_hashtable_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK parallel_search_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK verify_db_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

// Make Connection (connects on OK, and says so when it fails) and Start
// DamExchange match (starts the match on OK); 1 however they end.
int show_connect_dialog(HWND owner);
int show_match_dialog(HWND owner);
INT_PTR CALLBACK connect_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK match_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
void show_match_time_fields(HWND dialog);
void update_resume_checkbox(HWND dialog);

INT_PTR CALLBACK game_time_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK game_info_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// lparam of WM_INITDIALOG: the SelectGameSource to list.
INT_PTR CALLBACK select_game_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

struct SelectGameSource {
    const char* text;
    const PdnOffsets* offsets;
};
