#include "app/ui/window_hooks.h"

#include <windows.h>
#include <commctrl.h>
#include <mmsystem.h>
#include <shellapi.h>

#include "app/control/game_clock.h"
#include "app/game/clipboard.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/move_entry.h"
#include "app/game/pdn_commands.h"
#include "app/hooks/ui_effects.h"
#include "app/hooks/ui_queries.h"
#include "app/lang/languages.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "app/ui/board_window.h"
#include "app/ui/dialogs.h"
#include "app/ui/frame.h"
#include "app/ui/frame_windows.h"
#include "app/ui/menus.h"
#include "app/ui/panes.h"
#include "app/ui/pdn_file_dialog.h"
#include "base/text_ids.h"
#include "dxp/connection.h"

static UINT icon_of(int icon) {
    switch (icon) {
    case MESSAGE_WARNING: return MB_ICONEXCLAMATION;
    case MESSAGE_ERROR: return MB_ICONSTOP;
    default: return 0;
    }
}

static void message_box(const char* text, const char* caption, int icon) {
    MessageBoxA(main_window, text, caption, MB_OK | icon_of(icon));
}

// The lines of the message font that a message box can show on the work area
// of the frame's monitor. Besides its text, caption and frame, a box takes
// about 24 pixels of margins and a button band two lines high; twice that band
// and one line more are allowed, as systems lay boxes out differently.
static int message_box_lines() {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return 0;
    HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    TEXTMETRICA tm = {};
    const BOOL measured = GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (!measured || tm.tmHeight <= 0 ||
        !GetMonitorInfoA(MonitorFromWindow(main_window, MONITOR_DEFAULTTOPRIMARY), &monitor))
        return 0;
    const int line = tm.tmHeight;
    const int frame = GetSystemMetrics(SM_CYCAPTION) + 2 * GetSystemMetrics(SM_CYFIXEDFRAME);
    const int room = (int)(monitor.rcWork.bottom - monitor.rcWork.top) - frame - 24 - 4 * line;
    const int lines = room / line - 1;
    return lines > 1 ? lines : 1;
}

static void play_sound(const char* file_name) { PlaySoundA(file_name, nullptr, SND_ASYNC | SND_FILENAME); }

static void redraw_board() { draw_board(current_position); }

// The pauses that keep a played move framed on the board. A plain sleep
// would leave the frames unseen where drawing reaches the screen only while
// the thread waits for messages (Wine): this waits that way, but takes and
// dispatches no message, so no command runs in the middle of the pause.
static void pause_showing_board(u32 ms) {
    const ULONGLONG end = GetTickCount64() + ms;
    for (ULONGLONG now = GetTickCount64(); now < end; now = GetTickCount64())
        MsgWaitForMultipleObjects(0, nullptr, FALSE, (DWORD)(end - now), QS_ALLINPUT);
}

static void frame_squares(int from, int to) {
    highlight_clear();
    if (from > 0) add_highlight_square(from - 1);
    if (to > 0) add_highlight_square(to - 1);
}

static void mode_changed(u32) {
    update_analyze_menu();
    set_main_window_title();
    update_mode_menu();
    update_dxp_menu();
}

static int shell_open(const char* file_name) {
    INT_PTR r = (INT_PTR)ShellExecuteA(main_window, "open", file_name, nullptr, nullptr, SW_SHOWNORMAL);
    return r > 32 ? 0 : 1;
}

static void show_side_to_move(Color side) {
    if (toolbar) SendMessageA(toolbar, TB_CHANGEBITMAP, IDM_SIDE_TO_MOVE, MAKELPARAM(side == WHITE ? TOOLBAR_IMAGE_WHITE_TO_MOVE : TOOLBAR_IMAGE_BLACK_TO_MOVE, 0));
}

static void check_time(u32 command) { check_time_menu(command); }

void install_window_hooks() {
    ui_effects.status_text = set_status_text;
    ui_effects.message_box = message_box;
    ui_effects.play_sound = play_sound;
    ui_effects.redraw_board = redraw_board;
    ui_effects.highlight_squares = frame_squares;
    ui_effects.pause_ms = pause_showing_board;
    ui_effects.post_toolbar_image = [](u32 command, int image) { post_toolbar_image(command, image); };
    ui_effects.mode_changed = mode_changed;
    ui_effects.shell_open = shell_open;
    ui_effects.game_window_text = show_game_window_text;
    ui_effects.side_to_move_shown = show_side_to_move;
    ui_effects.check_time_menu = check_time;
    ui_effects.update_clock_menu = update_clock_menu_items;
    ui_effects.dxp_pane_text = dxp_pane_text;
    ui_effects.dxp_pane_trim = dxp_pane_trim;
    ui_effects.dxp_menu_changed = update_dxp_menu;
    ui_effects.title_changed = set_main_window_title;
    dxp_set_notify(post_dxp_event);
    ui_queries.pdn_open_dialog = pdn_open_dialog;
    ui_queries.store_window_geometry = store_window_geometry;
    ui_queries.message_box_lines = message_box_lines;
    ui_queries.select_game = [](const char* text, const PdnOffsets& offsets) {
        return show_select_game_dialog(main_window, text, offsets);
    };
    set_clipboard_owner(main_window);
}
