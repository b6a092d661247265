// Game Information: the Event, Date, White, Black and Result tags of the
// current game.
#include <windows.h>

#include "app/game/game_info_form.h"
#include "app/lang/languages.h"
#include "app/res/game_dialogs.h"
#include "app/ui/dialogs.h"
#include "app/ui/translate_dialog.h"

// Shows the tags of the shared pdn_header in a modal box and writes them back only on OK. Opening
// first runs prepare_game_info on the header and then copies its fields into the controls, while
// accepting copies the controls into local buffers and gives them to store_game_info. The result
// travels as a position in result_choices in both directions, so the combo must be filled in that
// table's order. Unlike a plain settings box, the ending value matters here: the caller is told
// whether the header was stored.
static void init_game_info(HWND dialog) {
    translate_dialog(dialog, IDD_GAME_INFO);
    prepare_game_info(pdn_header);
    SetDlgItemTextA(dialog, IDC_INFO_EVENT, pdn_header.event);
    SetDlgItemTextA(dialog, IDC_INFO_DATE, pdn_header.date);
    SetDlgItemTextA(dialog, IDC_INFO_WHITE, pdn_header.white);
    SetDlgItemTextA(dialog, IDC_INFO_BLACK, pdn_header.black);
    HWND combo = GetDlgItem(dialog, IDC_INFO_RESULT);
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
    for (const ResultChoice& choice : result_choices) {
        char text[100];
        load_translated_string(choice.string_id, text, sizeof text);
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)text);
    }
    SendMessageA(combo, CB_SETCURSEL, (WPARAM)result_choice_index(pdn_header.result), 0);
}

static void accept_game_info(HWND dialog) {
    char event[PDN_TAG_SIZE], date[PDN_TAG_SIZE], white[PDN_TAG_SIZE], black[PDN_TAG_SIZE];
    GetDlgItemTextA(dialog, IDC_INFO_EVENT, event, sizeof event);
    GetDlgItemTextA(dialog, IDC_INFO_DATE, date, sizeof date);
    GetDlgItemTextA(dialog, IDC_INFO_WHITE, white, sizeof white);
    GetDlgItemTextA(dialog, IDC_INFO_BLACK, black, sizeof black);
    // With nothing selected this is CB_ERR, -1, and store_game_info receives it as it is.
    int selected = (int)SendDlgItemMessageA(dialog, IDC_INFO_RESULT, CB_GETCURSEL, 0, 0);
    store_game_info(pdn_header, event, date, white, black, selected);
    EndDialog(dialog, 1);
}

INT_PTR CALLBACK game_info_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            init_game_info(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK:
                    accept_game_info(dialog);
                    return TRUE;
                case IDCANCEL:
                    // 0 sets Cancel apart from the 1 of accept_game_info; the header has not been
                    // written from the controls.
                    EndDialog(dialog, 0);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

int show_game_info_dialog(HWND owner) {
    INT_PTR rc =
        DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_GAME_INFO), owner, game_info_dlgproc, 0);
    // DialogBoxParamA gives -1 when the box cannot be created; that counts as Cancel.
    return rc == 1 ? 1 : 0;
}
