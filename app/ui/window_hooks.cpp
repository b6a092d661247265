#include "app/ui/window_hooks.h"

#include <windows.h>
#include <commctrl.h>
#include <commdlg.h>
#include <mmsystem.h>
#include <shellapi.h>

#include "app/control/game_clock.h"
#include "app/control/ui_hooks.h"
#include "app/game/clipboard.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/move_entry.h"
#include "app/game/pdn_commands.h"
#include "app/lang/languages.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "app/ui/board_window.h"
#include "app/ui/commands.h"
#include "app/ui/dialogs.h"
#include "app/ui/frame.h"
#include "app/ui/menus.h"
#include "app/ui/panes.h"

static UINT icon_of(int icon) {
    switch (icon) {
    case UI_MESSAGE_WARNING: return MB_ICONEXCLAMATION;
    case UI_MESSAGE_ERROR: return MB_ICONSTOP;
    default: return 0;
    }
}

static void message_box(const char* text, const char* caption, int icon) {
    MessageBoxA(main_window, text, caption, MB_OK | icon_of(icon));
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
}

static int shell_open(const char* file_name) {
    INT_PTR r = (INT_PTR)ShellExecuteA(main_window, "open", file_name, nullptr, nullptr, SW_SHOWNORMAL);
    return r > 32 ? 0 : 1;
}

int ui_pdn_open_dialog_win32() {
    char title[128];
    load_translated_string(240, title, sizeof title);
    OPENFILENAMEA ofn = {};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = main_window;
    ofn.lpstrFilter = "PDN files (*.pdn)\0*.pdn\0All files (*.*)\0*.*\0";
    ofn.lpstrFile = pdn_file_name;
    ofn.nMaxFile = PDN_FILE_NAME_SIZE;
    ofn.lpstrTitle = title;
    ofn.Flags = OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR;
    return GetOpenFileNameA(&ofn) ? 0 : 1;
}

static void show_side_to_move(Color side) {
    if (toolbar) SendMessageA(toolbar, TB_CHANGEBITMAP, IDM_SIDE_TO_MOVE, MAKELPARAM(side == WHITE ? 6 : 5, 0));
}

static void pdn_message(const char* text, const char* caption, int icon) {
    UINT flags = icon == MESSAGE_ERROR ? MB_ICONSTOP : icon == MESSAGE_WARNING ? MB_ICONEXCLAMATION : 0;
    MessageBoxA(main_window, text, caption, MB_OK | flags);
}

static void check_time(u32 command) { check_time_menu(command); }

void install_window_hooks() {
    ui_hooks.status_text = set_status_text;
    ui_hooks.message_box = message_box;
    ui_hooks.play_sound = play_sound;
    ui_hooks.redraw_board = redraw_board;
    ui_hooks.highlight_squares = frame_squares;
    ui_hooks.pause_ms = pause_showing_board;
    ui_hooks.post_toolbar_image = [](u32 command, int image) { post_toolbar_image(command, image); };
    ui_hooks.mode_changed = mode_changed;
    ui_hooks.shell_open = shell_open;
    ui_hooks.pdn_open_dialog = ui_pdn_open_dialog_win32;
    game_window_hook = show_game_window_text;
    side_to_move_shown_hook = show_side_to_move;
    repaint_board_hook = repaint_board_window;
    show_message_hook = pdn_message;
    check_time_menu_hook = check_time;
    store_window_geometry_hook = store_window_geometry;
    update_clock_menu_hook = update_clock_menu_items;
    select_game_hook = [](const char* text, const PdnOffsets& offsets) {
        return show_select_game_dialog(main_window, text, offsets);
    };
    set_clipboard_owner(main_window);
}
