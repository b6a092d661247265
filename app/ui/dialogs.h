// The game dialogs the frame's commands open: Game Time (Time > Game clock...),
// Game Information (Game > PDN header..., and before Save) and Select Game
// (Load's choice of a game). All are modal and owned by `owner`.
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

INT_PTR CALLBACK game_time_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
INT_PTR CALLBACK game_info_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);
// lparam of WM_INITDIALOG: the SelectGameSource to list.
INT_PTR CALLBACK select_game_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam);

struct SelectGameSource {
    const char* text;
    const PdnOffsets* offsets;
};
