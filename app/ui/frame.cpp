/*
 * Handles what the main window receives. WM_CREATE builds the status bar, toolbar, MDI client,
 * board and panes in that order; afterwards sizes, tooltips, commands, timer ticks and connection
 * events go to helpers, and the rest to the MDI default procedure. Events of the connection arrive
 * by post: post_dxp_event queues them and handle_dxp_event takes them on the window's thread, the
 * two sharing a flag that keeps a burst of messages down to one queued event.
 */
#include "app/ui/frame.h"

#include <commctrl.h>

#include <atomic>

#include "app/control/dxp_flow.h"
#include "app/control/gui_mode.h"
#include "app/control/search_events.h"
#include "app/control/search_thread.h"
#include "app/lang/languages.h"
#include "app/paths/paths.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "app/ui/board_window.h"
#include "app/ui/commands.h"
#include "app/ui/frame_windows.h"
#include "app/ui/pane_refresh.h"
#include "app/ui/panes.h"
#include "base/log.h"
#include "base/text_ids.h"
#include "dxp/connection.h"

static u32 timer_tick_count;
// Static because the tooltip control reads the text through a pointer after tooltip_text has
// returned; each new tooltip overwrites the last.
static char tooltip_text_buffer[80];

void set_status_text(const char* text) {
    if (status_bar) SendMessageA(status_bar, SB_SETTEXTA, 0, (LPARAM)text);
}

// The button is found by its command id, not by its position; without a toolbar the change is
// dropped.
void post_toolbar_image(UINT command, int image) {
    if (toolbar) PostMessageA(toolbar, TB_CHANGEBITMAP, command, MAKELPARAM(image, 0));
}

void create_toolbar(HWND frame) {
    load_board_bitmaps();
    TBBUTTON buttons[7] = {};
    const int images[7] = {TOOLBAR_IMAGE_BACK_TO_START, TOOLBAR_IMAGE_BACK_ONE_MOVE, TOOLBAR_IMAGE_FORWARD_ONE_MOVE,
                           TOOLBAR_IMAGE_FORWARD_TO_END, TOOLBAR_IMAGE_WHITE_TO_MOVE, 0, TOOLBAR_IMAGE_GO};
    const int commands[7] = {IDM_BACK_TO_START, IDM_BACK_ONE_MOVE, IDM_FORWARD_ONE_MOVE, IDM_FORWARD_TO_END,
                             IDM_SIDE_TO_MOVE, 0, IDM_START_STOP};
    for (int i = 0; i < 7; ++i) {
        buttons[i].iBitmap = images[i];
        buttons[i].idCommand = commands[i];
        buttons[i].fsState = TBSTATE_ENABLED;
        // A zero command marks a gap: entry 5 becomes a separator between the side-to-move and
        // start/stop buttons, so both arrays must keep their zero at the same index.
        buttons[i].fsStyle = commands[i] ? TBSTYLE_BUTTON : TBSTYLE_SEP;
    }
    // The bitmap strip holds 10 images for 7 entries, which leaves images for post_toolbar_image
    // to swap in. Buttons and images are both 16 by 17 pixels.
    toolbar = CreateToolbarEx(frame, WS_CHILD | WS_VISIBLE | TBSTYLE_TOOLTIPS, TOOLBAR_ID, 10, app_instance,
                              IDB_TOOLBAR, buttons, 7, 16, 17, 16, 17, sizeof(TBBUTTON));
}

void create_mdi_client(HWND frame) {
    CLIENTCREATESTRUCT ccs = {};
    ccs.hWindowMenu = nullptr;
    ccs.idFirstChild = MDI_FIRST_CHILD_ID;
    // Made with no size, which layout_children supplies at WM_SIZE. MDIS_ALLCHILDSTYLES lets a
    // child keep the styles it asks for, so a pane can start without WS_VISIBLE.
    mdi_client = CreateWindowExA(WS_EX_CLIENTEDGE, "mdiclient", nullptr,
                                 WS_CHILD | WS_CLIPCHILDREN | WS_VISIBLE | MDIS_ALLCHILDSTYLES, 0, 0, 0, 0, frame,
                                 (HMENU)(INT_PTR)MDI_CLIENT_ID, app_instance, &ccs);
    if (!mdi_client) MessageBoxA(frame, "Could not create MDI client.", "Error", MB_OK | MB_ICONSTOP);
}

void set_main_window_title() {
    if (!main_window) return;
    if (gui_mode != DXP_MODE) {
        SetWindowTextA(main_window, app_title);
        return;
    }
    char title[256];
    dxp_title_text(title, sizeof title);
    SetWindowTextA(main_window, title);
}

static void poll() {
    poll_search();
    // A line that stopped repeating gets its count in the log soon after.
    log_flush_repeats();
    dxp_pane_flush();
    // Counts 1 to 4 return here and the fifth refreshes the panes, so at 50 ms a tick they follow
    // about every 250 ms, while the calls above run at each tick.
    if (++timer_tick_count < 5) return;
    timer_tick_count = 0;
    refresh_panes();
}

static LRESULT tooltip_text(NMHDR* header) {
    if (header->code != TTN_GETDISPINFOA) return 0;
    NMTTDISPINFOA* info = (NMTTDISPINFOA*)header;
    UINT id = (UINT)header->idFrom;
    u32 string_id = 0;
    switch (id) {
    case IDM_START_STOP:
        // Pondering counts as idle here: the tip offers to stop only when a search other than a
        // ponder search is running.
        string_id = search_running.load() && !ponder_search_running.load() ? IDS_TIP_STOP_SEARCHING : IDS_TIP_START_SEARCHING;
        break;
    case IDM_BACK_TO_START: string_id = IDS_TIP_BACK_TO_START; break;
    case IDM_BACK_ONE_MOVE: string_id = IDS_TIP_BACK_ONE_MOVE; break;
    case IDM_FORWARD_ONE_MOVE: string_id = IDS_TIP_FORWARD_ONE_MOVE; break;
    case IDM_FORWARD_TO_END: string_id = IDS_TIP_FORWARD_TO_END; break;
    case IDM_SIDE_TO_MOVE: string_id = IDS_TIP_SIDE_TO_MOVE; break;
    default: return 0;
    }
    load_translated_string(string_id, tooltip_text_buffer, sizeof tooltip_text_buffer);
    info->lpszText = tooltip_text_buffer;
    // A null instance tells the control that lpszText points to text and is not a resource id.
    info->hinst = nullptr;
    return 0;
}

static void layout_children(HWND frame) {
    // Both controls fit themselves to the frame's new width on these messages, so this must come
    // before their heights are measured.
    if (status_bar) SendMessageA(status_bar, WM_SIZE, 0, 0);
    if (toolbar) SendMessageA(toolbar, TB_AUTOSIZE, 0, 0);
    // The zeroed rectangles give a missing bar a height of 0.
    RECT client, bar = {}, tools = {};
    GetClientRect(frame, &client);
    if (status_bar) GetWindowRect(status_bar, &bar);
    if (toolbar) GetWindowRect(toolbar, &tools);
    // These are screen coordinates, but only differences are used. With a client height of 600, a
    // toolbar of 28 and a status bar of 20, the MDI client starts at 28 and is 552 high.
    int tool_height = tools.bottom - tools.top;
    int bar_height = bar.bottom - bar.top;
    if (mdi_client)
        SetWindowPos(mdi_client, nullptr, 0, tool_height, client.right, client.bottom - bar_height - tool_height,
                     SWP_NOZORDER);
}

// The receive thread stores messages faster than a window message each could
// tell of them: while one message event waits, later messages need none, as
// its handling takes every message that waits by then.
static std::atomic<bool> message_event_waiting{false};

// Relies on the order of the kinds' values: whatever lies between the two ends counts as a
// message, so a new kind placed there is merged with the others too.
static bool is_message_kind(i32 kind) { return kind >= DXP_GAMEREQ && kind <= DXP_GAMEREQ_FISCHER; }

void post_dxp_event(i32 kind, u32 generation) {
    // The exchange sets the flag and reads its old value in one step, so of several threads
    // arriving together only one posts. Other kinds skip the flag and are each posted.
    if (is_message_kind(kind) && message_event_waiting.exchange(true)) return;
    if (main_window) PostMessageA(main_window, WM_DXP_EVENT, (WPARAM)kind, (LPARAM)generation);
}

static void handle_dxp_event(i32 kind, u32 generation) {
    // Cleared before the messages are taken: one stored during the handling then posts its own
    // event, where clearing afterwards could leave it waiting with no event to fetch it.
    if (is_message_kind(kind)) message_event_waiting.store(false);
    dxp_handle_event(kind, generation);
    // A flood leaves more than one event takes, and an event of a closed
    // connection takes nothing from the new one: the rest follow what else
    // waits in the queue, so the window keeps answering meanwhile.
    if (!is_message_kind(kind)) return;
    // The new event carries the generation just returned, not the one handled, which may belong to
    // a closed connection; zero ends the chain.
    if (u32 live = dxp_message_waiting()) post_dxp_event(kind, live);
}

LRESULT CALLBACK main_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE:
        // Stored here because this runs inside CreateWindowExA, before WinMain has the handle
        // back.
        main_window = window;
        status_bar = CreateWindowExA(0, STATUSCLASSNAMEA, "", WS_CHILD | WS_VISIBLE | SBARS_SIZEGRIP, 0, 0, 0, 0,
                                     window, (HMENU)(INT_PTR)STATUS_BAR_ID, app_instance, nullptr);
        if (status_bar && user_font) SendMessageA(status_bar, WM_SETFONT, (WPARAM)user_font, TRUE);
        create_toolbar(window);
        // Must precede create_panes, which makes its windows as children of mdi_client.
        create_mdi_client(window);
        create_board_window();
        create_panes();
        return 0;
    case WM_SIZE:
        // Not passed on to DefFrameProcA, which would stretch the MDI client over the toolbar and
        // status bar.
        layout_children(window);
        return 0;
    case WM_CLOSE:
        // Saving comes first, while the windows still exist; DestroyWindow then brings WM_DESTROY,
        // which ends the message loop.
        if (settings.save_on_exit) save_settings();
        DestroyWindow(window);
        return 0;
    case WM_DESTROY:
        PostQuitMessage(0);
        return 0;
    case WM_NOTIFY:
        return tooltip_text((NMHDR*)lparam);
    case WM_COMMAND:
        frame_command(LOWORD(wparam));
        return 0;
    case WM_TIMER:
        poll();
        return 0;
    case WM_DXP_EVENT:
        handle_dxp_event((i32)wparam, (u32)lparam);
        return 0;
    default:
        return DefFrameProcA(window, mdi_client, message, wparam, lparam);
    }
}
