/*
 * Defines the handles that the interface's modules share, null at first.
 */
#include "app/ui/frame_windows.h"

HINSTANCE app_instance;
HWND main_window;
HWND status_bar;
HWND toolbar;
HWND mdi_client;
