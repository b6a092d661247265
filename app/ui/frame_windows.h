// The frame's windows: the program instance, the frame, its status bar,
// toolbar and MDI client. Start-up and the frame write them as they make the
// windows; the windows inside the frame and the dialogs over it read them.
#pragma once
#include <windows.h>

extern HINSTANCE app_instance;
extern HWND main_window;
extern HWND status_bar;
extern HWND toolbar;
extern HWND mdi_client;
