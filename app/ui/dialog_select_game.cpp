// Select Game: one line for each game of the PDN text being loaded; the
// chosen index is kept for the next opening.
#include <windows.h>

#include "app/game/pdn_commands.h"
#include "app/game/select_game_list.h"
#include "app/hooks/ui_effects.h"
#include "app/res/game_dialogs.h"
#include "app/ui/dialogs.h"
#include "app/ui/translate_dialog.h"

// Fills the list and returns the width of its widest line in pixels.
static int fill_game_list(HWND list, const SelectGameSource& source, int count) {
    // Reserves room for count lines of full size at once, so that a long list is not reallocated
    // again and again while it is filled.
    SendMessageA(list, LB_INITSTORAGE, (WPARAM)count, (LPARAM)count * SELECT_GAME_LINE_SIZE);
    HDC dc = GetDC(list);
    // A fresh device context carries the system font, so the list's own font is selected;
    // otherwise the measured widths would not fit the drawn lines.
    HGDIOBJ old_font = SelectObject(dc, (HGDIOBJ)SendMessageA(list, WM_GETFONT, 0, 0));
    int widest = 0;
    char line[SELECT_GAME_LINE_SIZE];
    for (int i = 0; i < count; ++i) {
        int n = select_game_list_line(source.text, *source.offsets, i, line);
        SendMessageA(list, LB_ADDSTRING, 0, (LPARAM)line);
        SIZE size;
        // n is the length that select_game_list_line returned. A line that cannot be measured is
        // still listed and merely does not count towards the width.
        if (GetTextExtentPoint32A(dc, line, n, &size) && size.cx > widest) widest = size.cx;
    }
    // The old font goes back before the context is released, so that the list's font is not left
    // selected in it.
    SelectObject(dc, old_font);
    ReleaseDC(list, dc);
    return widest;
}

static void init_select_game(HWND dialog, const SelectGameSource& source) {
    translate_dialog(dialog, IDD_SELECT_GAME);
    HWND list = GetDlgItem(dialog, IDC_SELECT_GAME_LIST);
    SendMessageA(list, LB_RESETCONTENT, 0, 0);
    int count = select_game_list_count(*source.offsets);
    char status[100];
    select_game_status_text(count, status, sizeof status);
    ui_status_text(status);
    int widest = fill_game_list(list, source, count);
    // A list box does not work out its scrolling width from its strings, so it has to be told.
    SendMessageA(list, LB_SETHORIZONTALEXTENT, (WPARAM)select_game_extent(widest), 0);
    // Opens on the game chosen last time; after a Cancel the choice is -1, which selects nothing.
    SendMessageA(list, LB_SETCURSEL, (WPARAM)select_game_choice, 0);
}

// Ending with 1 does not promise a game: OK with nothing selected leaves -1 in select_game_choice.
static void choose_game(HWND dialog) {
    LRESULT selected = SendDlgItemMessageA(dialog, IDC_SELECT_GAME_LIST, LB_GETCURSEL, 0, 0);
    select_game_choice = selected == LB_ERR ? -1 : (int)selected;
    EndDialog(dialog, 1);
}

INT_PTR CALLBACK select_game_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
        case WM_INITDIALOG:
            // The source lives on the stack of show_select_game_dialog, which is valid here
            // because that function waits for the box to close.
            init_select_game(dialog, *(const SelectGameSource*)lparam);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDC_SELECT_GAME_LIST:
                    // Only a double click chooses at once; a single click just moves the
                    // selection.
                    if (HIWORD(wparam) != LBN_DBLCLK) return FALSE;
                    choose_game(dialog);
                    return TRUE;
                case IDOK:
                    choose_game(dialog);
                    return TRUE;
                case IDCANCEL:
                    select_game_choice = -1;
                    EndDialog(dialog, 0);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

int show_select_game_dialog(HWND owner, const char* text, const PdnOffsets& offsets) {
    SelectGameSource source{text, &offsets};
    INT_PTR rc = DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_SELECT_GAME), owner,
                                 select_game_dlgproc, (LPARAM)&source);
    // Covers a box that could not be opened, where no handler has reset the choice: an earlier
    // choice of 3 would otherwise be returned as if it had just been made.
    if (rc != 1) select_game_choice = -1;
    return select_game_choice;
}
