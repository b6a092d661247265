// The engine dialogs: Endgame db and Hashtable Options (IDD_EGDB_OPTIONS) with
// its folder checks and chooser, Parallel Search Control
// (IDD_PARALLEL_SEARCH), and Verify WLD Database Files (IDD_VERIFY_DB), which
// runs the open WLD driver's verification on a thread of its own and shows its
// report; the run-length driver reports to the database log.
#include <windows.h>
#include <shlobj.h>

#include <cstdio>
#include <string>

#include "app/control/engine_dialog_form.h"
#include "app/lang/languages.h"
#include "app/res/engine_dialogs.h"
#include "app/settings/settings.h"
#include "app/ui/dialogs.h"
#include "app/ui/frame_windows.h"
#include "app/ui/panes.h"
#include "app/ui/translate_dialog.h"
#include "engine/parallel_search.h"

// Serves the engine's option boxes, a folder chooser and the database verification box. The option
// boxes fill their combos in entry order, select the entry matching the setting, and on OK hand
// the chosen positions to the store functions, which do the translating back. Verification reports
// through callbacks that only post the two private messages below, so the report window is touched
// by the dialog's own thread alone. Every way of closing the verification box calls verify_db_stop
// before EndDialog.
static const UINT WM_VERIFY_DONE = WM_APP + 30;
static const UINT WM_VERIFY_TEXT = WM_APP + 31;

static void select_entry(HWND dialog, int id, int entry) {
    SendDlgItemMessageA(dialog, id, CB_SETCURSEL, (WPARAM)entry, 0);  // -1 clears the selection
}

static int selected_entry(HWND dialog, int id) {
    LRESULT r = SendDlgItemMessageA(dialog, id, CB_GETCURSEL, 0, 0);
    // No selection becomes -1, the same value that makes select_entry clear a combo.
    return r == CB_ERR ? -1 : (int)r;
}

static void add_entry(HWND dialog, int id, const char* text) {
    SendDlgItemMessageA(dialog, id, CB_ADDSTRING, 0, (LPARAM)text);
}

static int CALLBACK browse_callback(HWND window, UINT message, LPARAM lparam, LPARAM data) {
    // data is the lParam set in browse_for_folder, the starting path. TRUE says that it is a path
    // string and not an item id list. The selection can only be set once the chooser reports that
    // it is initialised.
    if (message == BFFM_INITIALIZED) SendMessageA(window, BFFM_SETSELECTIONA, TRUE, data);
    if (message == BFFM_SELCHANGED) {
        char path[MAX_PATH];
        if (SHGetPathFromIDListA((LPITEMIDLIST)lparam, path)) SendMessageA(window, BFFM_SETSTATUSTEXTA, 0, (LPARAM)path);
    }
    return 0;
}

// Opens the chooser on the path already in folder and overwrites it only when a file system path
// was chosen; after Cancel or a failed conversion it is unchanged.
int browse_for_folder(const char* title, char* folder) {
    char start[MAX_PATH];
    snprintf(start, sizeof start, "%s", folder);
    BROWSEINFOA bi{};
    bi.hwndOwner = main_window;
    bi.lpszTitle = title;
    // BIF_NEWDIALOGSTYLE requires COM to be initialised on the calling thread.
    bi.ulFlags = BIF_RETURNONLYFSDIRS | BIF_RETURNFSANCESTORS | BIF_EDITBOX | BIF_NEWDIALOGSTYLE;
    bi.lpfn = browse_callback;
    // The callback reads start while the chooser is open; it stays valid because
    // SHBrowseForFolderA returns only after the box has closed.
    bi.lParam = (LPARAM)start;
    LPITEMIDLIST list = SHBrowseForFolderA(&bi);
    if (!list) return 0;
    char path[MAX_PATH];
    int chosen = SHGetPathFromIDListA(list, path) ? 1 : 0;
    // At most 259 characters and the terminator are written, 260 bytes in all, which is the room
    // the caller must provide.
    if (chosen) snprintf(folder, 260, "%.259s", path);
    // The caller owns the returned list, so it is freed whether or not it could be turned into a
    // path.
    CoTaskMemFree(list);
    return chosen;
}

// ---- Verify WLD Database Files ----

struct VerifyDialog {
    // The window the callbacks post to; it must be set before verify_db_start, as a notice may
    // come as soon as the thread runs.
    HWND dialog;
};

// Posted and not sent: verify_db_stop joins the verification thread from the dialog's thread, and
// with a sent message each could end up waiting for the other.
static void verify_finished(void* arg) { PostMessageA(((VerifyDialog*)arg)->dialog, WM_VERIFY_DONE, 0, 0); }
static void verify_text_came(void* arg) { PostMessageA(((VerifyDialog*)arg)->dialog, WM_VERIFY_TEXT, 0, 0); }

INT_PTR CALLBACK verify_db_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    // Static because the callbacks get its address and use it after WM_INITDIALOG has returned.
    // There is one for all instances, so only one verification box may be open at a time.
    static VerifyDialog state;
    switch (message) {
        case WM_INITDIALOG:
            translate_dialog(dialog, IDD_VERIFY_DB);
            // OK and Cancel are enabled in turn: Cancel while the verification runs, OK once it
            // has ended.
            EnableWindow(GetDlgItem(dialog, IDOK), FALSE);
            state.dialog = dialog;
            if (!verify_db_start(verify_finished, &state, verify_text_came)) {
                // Nothing was started, so the buttons go straight to their finished state. OK then
                // still calls verify_db_stop, which must therefore accept that no verification is
                // running.
                EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
                EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
            }
            return TRUE;
        case WM_VERIFY_TEXT: {
            std::string text = verify_report_take();
            // One take can collect the text of several notices, so a later notice may find nothing
            // left to append.
            if (!text.empty()) richedit_append(GetDlgItem(dialog, IDC_VERIFY_TEXT), text.c_str());
            return TRUE;
        }
        case WM_VERIFY_DONE:
            // Text that came after the last notice was taken is shown first.
            SendMessageA(dialog, WM_VERIFY_TEXT, 0, 0);
            EnableWindow(GetDlgItem(dialog, IDOK), TRUE);
            EnableWindow(GetDlgItem(dialog, IDCANCEL), FALSE);
            return TRUE;
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK) {
                verify_db_stop();  // it has ended: only its thread is left to join
                EndDialog(dialog, 1);
                return TRUE;
            }
            if (LOWORD(wparam) == IDCANCEL) {
                verify_db_stop();  // ends within one chunk of a file
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
        // Closing by the title bar does not go through IDCANCEL, so it works while the
        // verification runs and also after it, when Cancel is disabled.
        case WM_CLOSE:
            verify_db_stop();
            EndDialog(dialog, 1);
            return TRUE;
    }
    return FALSE;
}

// ---- Endgame db and Hashtable Options ----

static void get_text(HWND dialog, int id, char* out, int size) { GetDlgItemTextA(dialog, id, out, size); }

// The lists are filled before anything is selected, because CB_SETCURSEL needs the entry to exist.
// Each combo works by position: the loops turn positions into texts, and the functions ending in
// _entry turn settings into positions.
static void init_egdb_options(HWND dialog) {
    translate_dialog(dialog, IDD_EGDB_OPTIONS);
    char text[100];
    for (int i = 0; i < HASH_SIZE_ENTRIES; ++i) {
        snprintf(text, sizeof text, "%u", hash_size_of_entry(i));
        add_entry(dialog, IDC_HASH_SIZE, text);
    }
    for (int i = 0; i < MAXPIECES_ENTRIES; ++i) {
        maxpieces_entry_text(i, text, sizeof text);
        add_entry(dialog, IDC_WLD_MAXPIECES, text);
    }
    for (int i = 0; i < MAXKINGS_ENTRIES; ++i) {
        maxkings_entry_text(i, text, sizeof text);
        add_entry(dialog, IDC_WLD_MAXKINGS, text);
    }
    // The two start-up choices are added in the order of the setting's values: position 0 for
    // wld_parallel_init off, position 1 for on.
    load_translated_string(169, text, sizeof text);
    add_entry(dialog, IDC_WLD_INIT, text);
    load_translated_string(170, text, sizeof text);
    add_entry(dialog, IDC_WLD_INIT, text);
    select_entry(dialog, IDC_HASH_SIZE, hash_size_entry(settings.hashtable_mb));
    select_entry(dialog, IDC_WLD_MAXPIECES, maxpieces_entry(settings.wld_maxpieces));
    select_entry(dialog, IDC_WLD_MAXKINGS, maxkings_entry(settings.wld_maxkings_8pcs));
    select_entry(dialog, IDC_WLD_INIT, settings.wld_parallel_init ? 1 : 0);
    CheckDlgButton(dialog, IDC_WLD_ENABLE, settings.wld_enable ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(dialog, IDC_MTC_ENABLE, settings.mtc_enable ? BST_CHECKED : BST_UNCHECKED);
    // 259 characters and the terminator just fill the 260 bytes that check_dir and browse read
    // into.
    SendDlgItemMessageA(dialog, IDC_WLD_DIR, EM_LIMITTEXT, 259, 0);
    SendDlgItemMessageA(dialog, IDC_MTC_DIR, EM_LIMITTEXT, 259, 0);
    SetDlgItemTextA(dialog, IDC_WLD_DIR, settings.wld_dir);
    SetDlgItemTextA(dialog, IDC_MTC_DIR, settings.mtc_dir);
    SetDlgItemInt(dialog, IDC_WLD_CACHE, (UINT)(int)settings.wld_cache_mb, TRUE);
}

// Copies the edit straight into the settings and checks that copy, so pressing Check keeps the
// typed folder even if the box is then cancelled.
static void check_dir(HWND dialog, bool mtc) {
    char* field = mtc ? settings.mtc_dir : settings.wld_dir;
    get_text(dialog, mtc ? IDC_MTC_DIR : IDC_WLD_DIR, field, 260);
    char text[600], caption[200];
    if (mtc)
        check_mtc_folder(field, text, sizeof text, caption, sizeof caption);
    else
        check_wld_folder(field, text, sizeof text, caption, sizeof caption);
    MessageBoxA(dialog, text, caption, MB_OK);
}

static void browse(HWND dialog, bool mtc) {
    char* field = mtc ? settings.mtc_dir : settings.wld_dir;
    // The typed text goes into the settings first and so becomes the chooser's starting folder. If
    // the chooser is cancelled, the typed text stays there.
    get_text(dialog, mtc ? IDC_MTC_DIR : IDC_WLD_DIR, field, 260);
    char title[200];
    load_translated_string(mtc ? 175 : 174, title, sizeof title);
    if (browse_for_folder(title, field)) SetDlgItemTextA(dialog, mtc ? IDC_MTC_DIR : IDC_WLD_DIR, field);
}

// Reads the controls into a form, ends the dialog and then stores the form. The combo fields hold
// list positions, or -1 for no selection, and the cache size is passed on as text.
static void accept_egdb_options(HWND dialog) {
    EgdbOptionsForm f{};
    f.maxpieces_entry = selected_entry(dialog, IDC_WLD_MAXPIECES);
    f.maxkings_entry = selected_entry(dialog, IDC_WLD_MAXKINGS);
    f.init_entry = selected_entry(dialog, IDC_WLD_INIT);
    f.hash_entry = selected_entry(dialog, IDC_HASH_SIZE);
    f.wld_enable = IsDlgButtonChecked(dialog, IDC_WLD_ENABLE) == BST_CHECKED;
    get_text(dialog, IDC_WLD_DIR, f.wld_dir, sizeof f.wld_dir);
    get_text(dialog, IDC_WLD_CACHE, f.cache_text, sizeof f.cache_text);
    f.mtc_enable = IsDlgButtonChecked(dialog, IDC_MTC_ENABLE) == BST_CHECKED;
    get_text(dialog, IDC_MTC_DIR, f.mtc_dir, sizeof f.mtc_dir);
    EndDialog(dialog, 1);
    store_egdb_options(f, settings);
}

INT_PTR CALLBACK egdb_hashtable_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    // Whatever the message, the button follows the state of the databases.
    HWND verify = GetDlgItem(dialog, IDC_WLD_VERIFY);
    // The first messages can arrive before the controls are created, hence the check for a missing
    // button.
    if (verify) EnableWindow(verify, verify_files_allowed() ? TRUE : FALSE);
    switch (message) {
        case WM_INITDIALOG:
            init_egdb_options(dialog);
            return TRUE;
        case WM_COMMAND:
            switch (LOWORD(wparam)) {
                case IDC_WLD_CHECK: check_dir(dialog, false); return TRUE;
                case IDC_MTC_CHECK: check_dir(dialog, true); return TRUE;
                case IDC_WLD_BROWSE: browse(dialog, false); return TRUE;
                case IDC_MTC_BROWSE: browse(dialog, true); return TRUE;
                case IDC_WLD_VERIFY:
                    // A modal box within a modal box: this dialog is disabled as the owner until
                    // the verification box ends.
                    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_VERIFY_DB), dialog,
                                    verify_db_dlgproc, 0);
                    return TRUE;
                case IDOK: accept_egdb_options(dialog); return TRUE;
                case IDCANCEL: EndDialog(dialog, 1); return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

// ---- Parallel Search Control ----

INT_PTR CALLBACK parallel_search_dlgproc(HWND dialog, UINT message, WPARAM wparam, LPARAM) {
    switch (message) {
        case WM_INITDIALOG: {
            translate_dialog(dialog, IDD_PARALLEL_SEARCH);
            // For information beside the choice; the number of threads itself comes from the
            // combo.
            SetDlgItemInt(dialog, IDC_CORES, (UINT)processor_count(), TRUE);
            char text[16];
            for (int i = 0; i < THREAD_ENTRIES; ++i) {
                snprintf(text, sizeof text, "%u", threads_of_entry(i));
                add_entry(dialog, IDC_THREADS, text);
            }
            // The stored thread count is selected by position, so the loop above must add the
            // entries in the order threads_of_entry counts them.
            select_entry(dialog, IDC_THREADS, threads_entry(settings.search_threads));
            return TRUE;
        }
        case WM_COMMAND:
            if (LOWORD(wparam) == IDOK) {
                // Read while the box is still open; -1 is passed on to store_search_threads when
                // nothing is selected.
                int entry = selected_entry(dialog, IDC_THREADS);
                EndDialog(dialog, 1);
                store_search_threads(entry, settings);
                return TRUE;
            }
            if (LOWORD(wparam) == IDCANCEL) {
                EndDialog(dialog, 1);
                return TRUE;
            }
            return FALSE;
    }
    return FALSE;
}

int show_egdb_options_dialog(HWND owner) {
    // The result is dropped, so OK, Cancel and a box that could not be opened look the same to the
    // caller.
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_EGDB_OPTIONS), owner, egdb_hashtable_dlgproc, 0);
    return 1;
}

int show_parallel_search_dialog(HWND owner) {
    DialogBoxParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDD_PARALLEL_SEARCH), owner, parallel_search_dlgproc,
                    0);
    return 1;
}
