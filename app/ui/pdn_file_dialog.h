// The PDN file dialog of Load, Save, Analyze PDN and the match dialog: the
// file chosen goes into pdn_file_name; PDN files are offered first, and a
// name typed without an extension is taken with "pdn".
#pragma once
#include <windows.h>
#include <commdlg.h>

#include "app/ui/pdn_file_filter.h"

enum PdnFileDialogKind { PDN_FILE_OPEN, PDN_FILE_SAVE };

// What the dialog is given, with the texts it points to.
struct PdnFileDialog {
    OPENFILENAMEA options;
    char title[128];
    char filter[PDN_FILE_FILTER_SIZE];
};

// Fills the record for a dialog of the kind over owner; its options point
// into it, so it is shown where it was filled.
void pdn_file_dialog_options(PdnFileDialogKind kind, HWND owner, PdnFileDialog& dialog);
// The dialog of the kind over the frame: 0 when a file was chosen, 1 otherwise.
int pdn_file_dialog(PdnFileDialogKind kind);
int pdn_open_dialog();
int pdn_save_dialog();
