// Game Time: moves and minutes of the game clock, the operator's time per
// move, and incremental time (initial time and increment).
#include <windows.h>

#include "app/control/game_time_form.h"
#include "app/lang/languages.h"
#include "app/res/game_dialogs.h"
#include "app/settings/settings.h"
#include "app/ui/dialogs.h"
#include "app/ui/translate_dialog.h"
#include "base/text_ids.h"

// The moves and minutes belong to the game clock, the initial time and the
// increment to incremental time; only the mode in use can be edited.
static void update_increment_controls(HWND dialog) {
    // The one flag drives both pairs in opposite ways: with increment_mode 1 the initial time and
    // increment can be edited and the moves and minutes cannot; with 0 it is the reverse.
    BOOL increment = settings2.increment_mode != 0;
    EnableWindow(GetDlgItem(dialog, IDC_TIME_INITIAL), increment);
    EnableWindow(GetDlgItem(dialog, IDC_TIME_INCREMENT), increment);
    EnableWindow(GetDlgItem(dialog, IDC_TIME_MOVES), !increment);
    EnableWindow(GetDlgItem(dialog, IDC_TIME_MINUTES), !increment);
}

// Both modes' texts are filled in, including those of the pair that ends up disabled, so switching
// the mode only has to enable the other pair and keeps what has been typed.
static void init_game_time(HWND dialog) {
    GameTimeTexts t;
    game_time_texts(&t);
    CheckDlgButton(dialog, IDC_TIME_INCREMENT_MODE, settings2.increment_mode ? BST_CHECKED : BST_UNCHECKED);
    SetDlgItemTextA(dialog, IDC_TIME_INITIAL, t.initial_seconds);
    SetDlgItemTextA(dialog, IDC_TIME_INCREMENT, t.increment_seconds);
    translate_dialog(dialog, IDD_GAME_TIME);
    SetDlgItemTextA(dialog, IDC_TIME_MOVES, t.moves);
    SetDlgItemTextA(dialog, IDC_TIME_MINUTES, t.minutes);
    SetDlgItemTextA(dialog, IDC_TIME_OPERATOR, t.operator_seconds);
    // Reads the mode from settings2 and not from the checkbox, so the two are set from the same
    // value above.
    update_increment_controls(dialog);
}

// All five texts are read whatever the mode, as a disabled edit still returns its text, and
// store_game_time does the judging.
static void accept_game_time(HWND dialog) {
    char moves[100], minutes[100], operator_seconds[100], initial[100], increment[100];
    GetDlgItemTextA(dialog, IDC_TIME_MOVES, moves, sizeof moves);
    GetDlgItemTextA(dialog, IDC_TIME_MINUTES, minutes, sizeof minutes);
    GetDlgItemTextA(dialog, IDC_TIME_OPERATOR, operator_seconds, sizeof operator_seconds);
    GetDlgItemTextA(dialog, IDC_TIME_INITIAL, initial, sizeof initial);
    GetDlgItemTextA(dialog, IDC_TIME_INCREMENT, increment, sizeof increment);
    // The box ends before the values are judged, so a refusal is reported afterwards and the
    // operator has to open the box again to correct them.
    EndDialog(dialog, 1);
    // Every result but GAME_TIME_STORED gives the same warning about the average time.
    if (store_game_time(moves, minutes, operator_seconds, initial, increment) != GAME_TIME_STORED) {
        char text[200];
        load_translated_string(IDS_AVERAGE_TIME_TOO_SHORT, text, sizeof text);
        // Without a caption Windows uses its default error title.
        MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONWARNING);
    }
}

INT_PTR CALLBACK game_time_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            init_game_time(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDC_TIME_INCREMENT_MODE:
                    // Other notifications of the checkbox, such as focus changes, must not rewrite
                    // the mode.
                    if (HIWORD(wparam) != BN_CLICKED) return FALSE;
                    // Kept at once: a later Cancel leaves the mode as clicked.
                    settings2.increment_mode = IsDlgButtonChecked(dialog, IDC_TIME_INCREMENT_MODE) == BST_CHECKED;
                    // Must follow the store above, since it takes the mode from settings2.
                    update_increment_controls(dialog);
                    return TRUE;
                case IDOK:
                    accept_game_time(dialog);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 1);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

int show_game_time_dialog(HWND owner) {
    // The result is not looked at, so ending with 1 on Cancel as well makes no difference to the
    // caller.
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_GAME_TIME), owner, game_time_dlgproc, 0);
    return 1;
}
