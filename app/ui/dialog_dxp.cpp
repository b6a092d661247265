// Make Connection (the DamExchange host) and Start DamExchange match (time
// control, repeat count, start positions, resuming).
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/control/dxp_flow.h"
#include "app/control/match_form.h"
#include "app/game/pdn_commands.h"
#include "app/lang/languages.h"
#include "app/paths/paths.h"
#include "app/res/dxp_dialogs.h"
#include "app/settings/settings.h"
#include "app/ui/dialogs.h"
#include "app/ui/pdn_file_dialog.h"
#include "app/ui/translate_dialog.h"
#include "base/text_ids.h"

// Runs two modal boxes that gather what a DamExchange connection and a match need. On
// WM_INITDIALOG each procedure fills its controls from settings and settings2; on OK it copies the
// controls into local buffers, calls EndDialog and then hands over to connect_to_dxp_host or
// start_match_from_form. The match box also writes some choices into the settings as soon as they
// are made, so Cancel does not take those back.
constexpr int HOST_CHARS = 49;
constexpr int FIELD_CHARS = 99;

static void init_connect(HWND dialog) {
    translate_dialog(dialog, IDD_MAKE_CONNECTION);
    SetDlgItemTextA(dialog, IDC_CONNECT_HOST, settings.dxp_host);
}

// EndDialog only flags the box to close; it is destroyed after the procedure returns, so the
// connecting still runs inside the handling of the OK click.
static void accept_connect(HWND dialog) {
    char host[HOST_CHARS + 1];
    GetDlgItemTextA(dialog, IDC_CONNECT_HOST, host, sizeof host);
    EndDialog(dialog, 1);
    // Stored before the attempt, because connect_to_dxp_host takes no argument and the host has to
    // reach it through the settings.
    snprintf(settings.dxp_host, sizeof settings.dxp_host, "%s", host);
    connect_to_dxp_host();
}

INT_PTR CALLBACK connect_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            init_connect(dialog);
            // TRUE lets the dialog manager give the focus to the first control that can take it.
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDOK:
                    accept_connect(dialog);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 1);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

// The two time edits hold minutes and moves, or with incremental matches the
// initial time and the increment, each under its own label.
void show_match_time_fields(HWND dialog) {
    // Labels and edit texts come from one call, so they agree on the mode. The two edits are
    // overwritten, so anything typed but not yet accepted is lost when this runs again.
    MatchTimeTexts t;
    match_time_texts(&t);
    ShowWindow(GetDlgItem(dialog, IDC_MATCH_INITIAL_LABEL), t.incremental ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_MATCH_INCREMENT_LABEL), t.incremental ? SW_SHOW : SW_HIDE);
    ShowWindow(GetDlgItem(dialog, IDC_MATCH_MINUTES_LABEL), t.incremental ? SW_HIDE : SW_SHOW);
    ShowWindow(GetDlgItem(dialog, IDC_MATCH_MOVES_LABEL), t.incremental ? SW_HIDE : SW_SHOW);
    SetDlgItemTextA(dialog, IDC_MATCH_FIRST, t.first);
    SetDlgItemTextA(dialog, IDC_MATCH_SECOND, t.second);
}

void update_resume_checkbox(HWND dialog) {
    CheckDlgButton(dialog, IDC_MATCH_RESUME, BST_UNCHECKED);
    if (match_resume_possible()) EnableWindow(GetDlgItem(dialog, IDC_MATCH_RESUME), TRUE);
}

static void init_match(HWND dialog) {
    translate_dialog(dialog, IDD_START_MATCH);
    show_match_time_fields(dialog);
    char repeat[16];
    snprintf(repeat, sizeof repeat, "%u", settings2.match_repeat_count);
    SetDlgItemTextA(dialog, IDC_MATCH_REPEAT, repeat);
    update_resume_checkbox(dialog);
    HWND incremental = GetDlgItem(dialog, IDC_MATCH_INCREMENTAL);
    // The incremental choice is offered only when an ini file is present; otherwise the checkbox
    // is hidden and its state is not set here.
    if (ini_file_present)
        CheckDlgButton(dialog, IDC_MATCH_INCREMENTAL, settings2.match_incremental_time ? BST_CHECKED : BST_UNCHECKED);
    else
        ShowWindow(incremental, SW_HIDE);
    SetDlgItemTextA(dialog, IDC_MATCH_FILE, settings2.start_positions_file);
    HWND combo = GetDlgItem(dialog, IDC_MATCH_BALLOTS);
    // The order matters: a position in this list is the value of settings.ballot_type, so 0 is
    // two-move ballots, 1 three-move ballots and 2 reading from a PDN file.
    const u32 entries[3] = {IDS_TWO_MOVE_BALLOTS, IDS_THREE_MOVE_BALLOTS, IDS_READ_FROM_PDN_FILE};
    for (u32 id : entries) {
        char text[64];
        load_translated_string(id, text, sizeof text);
        SendMessageA(combo, CB_ADDSTRING, 0, (LPARAM)text);
    }
    SendMessageA(combo, CB_SETCURSEL, settings.ballot_type, 0);
}

static void browse_positions_file(HWND dialog) {
    // Any result but 0 leaves both the setting and the edit as they were.
    if (pdn_open_dialog() != 0) return;
    // Goes into the settings at once, so a later Cancel keeps the browsed file; a name typed into
    // the edit is only read by accept_match.
    snprintf(settings2.start_positions_file, sizeof settings2.start_positions_file, "%s", pdn_file_name);
    SetDlgItemTextA(dialog, IDC_MATCH_FILE, settings2.start_positions_file);
}

// Takes a snapshot of the whole form, ends the dialog and only then starts the match, so message
// boxes from the start are not answered by going back to the form.
static void accept_match(HWND dialog) {
    char first[FIELD_CHARS + 1], second[FIELD_CHARS + 1], repeat[FIELD_CHARS + 1];
    char file[sizeof settings2.start_positions_file];
    GetDlgItemTextA(dialog, IDC_MATCH_FIRST, first, sizeof first);
    GetDlgItemTextA(dialog, IDC_MATCH_SECOND, second, sizeof second);
    GetDlgItemTextA(dialog, IDC_MATCH_REPEAT, repeat, sizeof repeat);
    GetDlgItemTextA(dialog, IDC_MATCH_FILE, file, sizeof file);
    MatchFormInput in{first, second, repeat, file,
                      (int)SendDlgItemMessageA(dialog, IDC_MATCH_BALLOTS, CB_GETCURSEL, 0, 0),
                      IsDlgButtonChecked(dialog, IDC_MATCH_INCREMENTAL) == BST_CHECKED,
                      IsDlgButtonChecked(dialog, IDC_MATCH_RESUME) == BST_CHECKED};
    // The notice below belongs to the dialog's owner, since the dialog itself is already closing.
    HWND owner = GetParent(dialog);
    EndDialog(dialog, 1);
    std::string kept;
    // No match started: the box that said why is enough.
    if (start_match_from_form(in, &kept) != 0) return;
    // The match has started here; a non-empty kept only adds a notice naming the values concerned.
    if (!kept.empty()) {
        char format[256], text[512], caption[64];
        load_translated_string(IDS_MATCH_VALUES_KEPT, format, sizeof format);
        // The translated text is used as the format and gets one string argument, so every
        // translation of IDS_MATCH_VALUES_KEPT may hold one %s and no other conversion.
        snprintf(text, sizeof text, format, kept.c_str());
        load_translated_string(IDS_INFO, caption, sizeof caption);
        MessageBoxA(owner, text, caption, MB_OK | MB_ICONINFORMATION);
    }
}

INT_PTR CALLBACK match_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG:
            init_match(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDC_MATCH_BROWSE:
                    browse_positions_file(dialog);
                    return TRUE;
                case IDC_MATCH_BALLOTS:
                    // The selection is stored before update_resume_checkbox asks
                    // match_resume_possible, which is passed nothing from the dialog.
                    settings.ballot_type =
                        (u8)SendDlgItemMessageA(dialog, IDC_MATCH_BALLOTS, CB_GETCURSEL, 0, 0);
                    update_resume_checkbox(dialog);
                    return TRUE;
                case IDC_MATCH_INCREMENTAL:
                    if (HIWORD(wparam) != BN_CLICKED) return FALSE;
                    // Stored before the fields are refreshed, because show_match_time_fields is
                    // given only the dialog and learns the mode from match_time_texts.
                    settings2.match_incremental_time =
                        IsDlgButtonChecked(dialog, IDC_MATCH_INCREMENTAL) == BST_CHECKED ? 1 : 0;
                    show_match_time_fields(dialog);
                    return TRUE;
                case IDOK:
                    accept_match(dialog);
                    return TRUE;
                case IDCANCEL:
                    EndDialog(dialog, 1);
                    return TRUE;
            }
            break;
    }
    return FALSE;
}

int show_connect_dialog(HWND owner) {
    // Blocks in a message loop of its own until EndDialog. The result is dropped, which is why
    // Cancel can end the box with the same 1 as OK.
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_MAKE_CONNECTION), owner, connect_dlgproc, 0);
    return 1;
}

int show_match_dialog(HWND owner) {
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_START_MATCH), owner, match_dlgproc, 0);
    return 1;
}
