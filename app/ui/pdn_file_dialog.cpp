/*
 * Runs the system's open or save dialog from one shared set of options and leaves the chosen path
 * in pdn_file_name.
 */
#include "app/ui/pdn_file_dialog.h"

#include "app/game/pdn_commands.h"
#include "app/lang/languages.h"
#include "app/ui/frame_windows.h"
#include "base/text_ids.h"

void pdn_file_dialog_options(PdnFileDialogKind kind, HWND owner, PdnFileDialog& dialog) {
    const bool open = kind == PDN_FILE_OPEN;
    load_translated_string(open ? IDS_LOAD_PDN_TITLE : IDS_SAVE_PDN_TITLE, dialog.title, sizeof dialog.title);
    OPENFILENAMEA& o = dialog.options;
    o = {};
    o.lStructSize = sizeof o;
    o.hwndOwner = owner;
    o.lpstrFilter = pdn_file_filter(dialog.filter);
    // The dialog starts with the name already in this buffer, so it must hold a terminated string.
    o.lpstrFile = pdn_file_name;
    o.nMaxFile = PDN_FILE_NAME_SIZE;
    o.lpstrTitle = dialog.title;
    o.lpstrDefExt = "pdn";
    // A save may name a new file, so only opening demands that the file exists.
    o.Flags = OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR | (open ? OFN_FILEMUSTEXIST : 0);
}

int pdn_file_dialog(PdnFileDialogKind kind) {
    PdnFileDialog dialog;
    pdn_file_dialog_options(kind, main_window, dialog);
    const BOOL chosen =
        kind == PDN_FILE_OPEN ? GetOpenFileNameA(&dialog.options) : GetSaveFileNameA(&dialog.options);
    // Cancelling and a dialog failure both give 1.
    return chosen ? 0 : 1;
}

int pdn_open_dialog() { return pdn_file_dialog(PDN_FILE_OPEN); }
int pdn_save_dialog() { return pdn_file_dialog(PDN_FILE_SAVE); }
