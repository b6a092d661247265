// A dialog's caption and control texts from the current language's section
// for it; without one the dialog keeps its built-in English texts.
#pragma once
#include <windows.h>

void translate_dialog(HWND dialog, UINT dialog_id);
