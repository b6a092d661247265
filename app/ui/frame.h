// The program's main window: an MDI frame with menu, toolbar, status bar and
// the MDI client that holds the board and the panes; its command dispatch,
// the 50 ms poll of the search thread and the window title.
#pragma once
#include <windows.h>

#include "base/board.h"

constexpr UINT WM_DXP_EVENT = WM_USER + 1;
constexpr UINT_PTR ENGINE_POLL_TIMER = 1;
constexpr UINT ENGINE_POLL_MS = 50;
constexpr int STATUS_BAR_ID = 103;
constexpr int MDI_CLIENT_ID = 104;
constexpr int MDI_FIRST_CHILD_ID = 105;
constexpr int TOOLBAR_ID = 109;

LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam);
void create_toolbar(HWND frame);
void create_mdi_client(HWND frame);
void set_main_window_title();
void set_status_text(const char* text);
// Shows a toolbar image; safe from any thread (the change is posted).
void post_toolbar_image(UINT command, int image);
// The connection's notify function: posts WM_DXP_EVENT, one for a burst of
// messages. Safe from any thread.
void post_dxp_event(i32 kind, u32 generation);
