/*
 * Copies a dialog's language texts one by one into its window.
 */
#include "app/ui/translate_dialog.h"

#include "app/lang/languages.h"

void translate_dialog(HWND dialog, UINT dialog_id) {
    DialogTextCursor cursor;
    if (!dialog_texts_begin(dialog_id, &cursor)) return;
    DialogText item;
    while (dialog_texts_next(&cursor, &item)) {
        // The caption is the dialog window's own text, so control_id is not used.
        if (item.kind == DIALOG_CAPTION)
            SetWindowTextA(dialog, item.text.c_str());
        else
            SetDlgItemTextA(dialog, (int)item.control_id, item.text.c_str());
    }
}
