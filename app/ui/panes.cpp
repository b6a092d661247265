#include "app/ui/panes.h"

#include <commdlg.h>
#include <richedit.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/control/pane_backlog.h"
#include "app/control/status_text.h"
#include "app/game/pdn_commands.h"
#include "app/hooks/ui_effects.h"
#include "app/res/resource.h"
#include "app/ui/board_window.h"
#include "app/ui/frame_windows.h"
#include "app/ui/menus.h"

HFONT user_font;

struct PaneInfo {
    const char* class_name;
    const char* title;
    int control_id;
    DWORD control_style;
    const char* register_failure;
};

static const PaneInfo panes[PANE_COUNT] = {
    {"clock_class", "Clock", 107, 0, "Could Not Register Clock Window"},
    {"ponder_class", "Ponder", 108, 0, "Could Not Register Ponder Window"},
    {"game_class", "Game", 110, WS_VSCROLL | ES_AUTOVSCROLL | ES_NOHIDESEL, "Could Not Register Game Window"},
    {"status_class", "Status", 109, 0, "Could Not Register Egdb Status Window"},
    {"dxp_class", "DamExchange", 106, WS_VSCROLL | WS_HSCROLL | ES_AUTOVSCROLL | ES_NOHIDESEL,
     "Could Not Register Dxp Window"},
};

static HWND pane_controls[PANE_COUNT];
constexpr LPARAM PANE_TEXT_LIMIT = 16 << 20;
constexpr DWORD PANE_STYLE = WS_CHILD | WS_CLIPSIBLINGS | WS_CAPTION | WS_THICKFRAME | WS_SYSMENU;

HWND pane_control(PaneKind pane) { return pane_controls[pane]; }

static PaneKind pane_of(HWND window) {
    for (int i = 0; i < PANE_COUNT; ++i)
        if (pane_window[i] == window) return (PaneKind)i;
    return PANE_COUNT;
}

static COLORREF background_colour() {
    return settings.background_gray ? GetSysColor(COLOR_BTNFACE) : RGB(255, 255, 255);
}

// The pane procedure learns which pane it serves from its class, since the
// handle is not stored before CreateWindow returns.
static PaneKind pane_of_class(HWND window) {
    char name[32];
    GetClassNameA(window, name, sizeof name);
    for (int i = 0; i < PANE_COUNT; ++i)
        if (strcmp(name, panes[i].class_name) == 0) return (PaneKind)i;
    return PANE_COUNT;
}

static LRESULT CALLBACK pane_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: {
        PaneKind pane = pane_of_class(window);
        if (pane == PANE_COUNT) break;
        const PaneInfo& info = panes[pane];
        HWND control = CreateWindowExA(WS_EX_CLIENTEDGE, "RichEdit20A", "",
                                       WS_CHILD | WS_VISIBLE | ES_MULTILINE | info.control_style, 0, 0, 100, 100,
                                       window, (HMENU)(INT_PTR)info.control_id, app_instance, nullptr);
        if (!control) {
            MessageBoxA(window, "Could not create edit box.", "Error", MB_OK | MB_ICONSTOP);
            break;
        }
        pane_controls[pane] = control;
        // A rich edit control holds 32,767 characters unless told otherwise;
        // a long game with capture paths, or a long DamExchange session, is more.
        SendMessageA(control, EM_EXLIMITTEXT, 0, PANE_TEXT_LIMIT);
        SendMessageA(control, WM_SETFONT, (WPARAM)user_font, FALSE);
        SendMessageA(control, EM_SETBKGNDCOLOR, 0, background_colour());
        if (pane == PANE_GAME || pane == PANE_DXP) SendMessageA(control, EM_HIDESELECTION, FALSE, 0);
        break;
    }
    case WM_SIZE: {
        PaneKind pane = pane_of_class(window);
        if (pane != PANE_COUNT && pane_controls[pane])
            SetWindowPos(pane_controls[pane], nullptr, 0, 0, LOWORD(lparam), HIWORD(lparam), SWP_NOZORDER);
        break;
    }
    case WM_CLOSE: {
        // Closing only hides the pane; it keeps its text for when it is shown again.
        PaneKind pane = pane_of(window);
        if (pane != PANE_COUNT) {
            pane_placement(pane).visible = 0;
            update_window_menu();
        }
        return 0;
    }
    default:
        break;
    }
    return DefMDIChildProcA(window, message, wparam, lparam);
}

static void create_pane(PaneKind pane) {
    const PaneInfo& info = panes[pane];
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.style = CS_VREDRAW;
    wc.lpfnWndProc = pane_wnd_proc;
    wc.hInstance = app_instance;
    wc.hIcon = LoadIconA(app_instance, MAKEINTRESOURCEA(IDI_VELMORA));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)(COLOR_BTNFACE + 1);
    wc.lpszClassName = info.class_name;
    if (!RegisterClassExA(&wc)) MessageBoxA(nullptr, info.register_failure, nullptr, MB_OK | MB_ICONEXCLAMATION);
    const WindowPlacement& p = pane_placement(pane);
    DWORD style = PANE_STYLE;
    if (p.visible) style |= WS_VISIBLE;
    pane_window[pane] = CreateWindowExA(WS_EX_MDICHILD, info.class_name, info.title, style, p.x, p.y, p.width,
                                        p.height, mdi_client, nullptr, app_instance, nullptr);
}

void create_panes() {
    const PaneKind order[PANE_COUNT] = {PANE_CLOCK, PANE_PONDER, PANE_GAME, PANE_STATUS, PANE_DXP};
    for (PaneKind pane : order) create_pane(pane);
}

static CHARFORMATA user_char_format() {
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_BOLD | CFM_ITALIC | CFM_UNDERLINE | CFM_SIZE | CFM_COLOR;
    cf.dwEffects = (settings.font_bold ? CFE_BOLD : 0) | (settings.font_italic ? CFE_ITALIC : 0);
    cf.yHeight = (LONG)std::floor(settings.font_points * 20.0 + 0.5);
    cf.crTextColor = RGB(0, 0, 0);
    return cf;
}

static int text_length(HWND control) { return (int)GetWindowTextLengthA(control); }

int richedit_append(HWND control, const char* text) {
    if (!control) return 0;
    int length = text_length(control);
    SendMessageA(control, EM_SETSEL, length, length);
    SendMessageA(control, EM_SCROLLCARET, 0, 0);
    SendMessageA(control, EM_REPLACESEL, FALSE, (LPARAM)text);
    return length;
}

int richedit_replace_formatted(HWND control, int end, const char* text) {
    if (!control) return 0;
    SendMessageA(control, EM_HIDESELECTION, TRUE, 0);
    SendMessageA(control, EM_SETSEL, 0, end);
    SendMessageA(control, EM_SCROLLCARET, 0, 0);
    CHARFORMATA cf = user_char_format();
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
    SendMessageA(control, EM_SETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf);
    SendMessageA(control, EM_REPLACESEL, FALSE, (LPARAM)text);
    SendMessageA(control, EM_HIDESELECTION, FALSE, 0);
    int length = text_length(control);
    SendMessageA(control, EM_SETSEL, length, length);
    return length;
}

void richedit_set_text(HWND control, const char* text) {
    if (control) richedit_replace_formatted(control, text_length(control), text);
}

void richedit_clear(HWND control) {
    if (!control) return;
    richedit_set_text(control, " ");
    SetWindowTextA(control, "");
}

void colour_text_range(HWND control, int start, int end) {
    if (!control) return;
    SendMessageA(control, EM_SETSEL, start, end);
    CHARFORMATA cf = {};
    cf.cbSize = sizeof cf;
    cf.dwMask = CFM_COLOR;
    cf.crTextColor = RGB(200, 80, 0);
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
    SendMessageA(control, EM_SETSEL, end, end);
}

// Characters as the control's positions count them (a line break is one).
static int position_count(HWND control) {
    GETTEXTLENGTHEX how = {GTL_DEFAULT, CP_ACP};
    return (int)SendMessageA(control, EM_GETTEXTLENGTHEX, (WPARAM)&how, 0);
}

void richedit_append_colored(HWND control, const char* text) {
    if (!control) return;
    int start = position_count(control);
    richedit_append(control, text);
    colour_text_range(control, start, position_count(control));
}

// The DamExchange pane. Lines reach it through a backlog that holds no more
// than the pane keeps. A line goes in at once, unless lines went in less than
// DXP_PANE_FLUSH_MS before: then it waits for the timer's flush or for a
// later line, so that a burst (a peer's flood of chat) goes in with one write
// per colour a tenth of a second, each with the control's drawing off, which
// costs a rich edit control far more than the text. The pane never holds
// more than DXP_PANE_LIMIT characters: once it would, all but its last
// DXP_PANE_KEEP become one blank.
constexpr DWORD DXP_PANE_FLUSH_MS = 100;
static PaneBacklog dxp_backlog;
static DWORD dxp_last_flush_ms;

// All text before `end` becomes one blank in the user's format, which stays
// the control's default. Only the blank is formatted: formatting the whole
// range first costs as much again as removing it.
static void replace_front_with_blank(HWND control, int end) {
    SendMessageA(control, EM_HIDESELECTION, TRUE, 0);
    SendMessageA(control, EM_SETSEL, 0, end);
    SendMessageA(control, EM_REPLACESEL, FALSE, (LPARAM)" ");
    SendMessageA(control, EM_SETSEL, 0, 1);
    CHARFORMATA cf = user_char_format();
    SendMessageA(control, EM_SETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
    SendMessageA(control, EM_SETCHARFORMAT, SCF_DEFAULT, (LPARAM)&cf);
    SendMessageA(control, EM_HIDESELECTION, FALSE, 0);
    int length = position_count(control);
    SendMessageA(control, EM_SETSEL, length, length);
}

static void append_segments(HWND control, const PaneBacklog& b) {
    for (const PaneSegment& segment : b.segments) {
        if (segment.received)
            richedit_append_colored(control, segment.text.c_str());
        else
            richedit_append(control, segment.text.c_str());
    }
}

void dxp_pane_flush() {
    if (dxp_backlog.chars == 0 && !dxp_backlog.dropped) return;
    dxp_last_flush_ms = GetTickCount();
    PaneBacklog b = pane_backlog_take(dxp_backlog);
    HWND control = pane_control(PANE_DXP);
    if (!control) return;
    SendMessageA(control, WM_SETREDRAW, FALSE, 0);
    const int length = position_count(control);
    if (!b.dropped && length + (int)b.chars <= DXP_PANE_LIMIT) {
        append_segments(control, b);
    } else if (b.chars >= (size_t)DXP_PANE_KEEP) {
        // Nothing of the pane's text would stay.
        pane_backlog_trim(b, DXP_PANE_KEEP);
        replace_front_with_blank(control, length);
        append_segments(control, b);
    } else {
        append_segments(control, b);
        replace_front_with_blank(control, position_count(control) - DXP_PANE_KEEP);
    }
    SendMessageA(control, WM_SETREDRAW, TRUE, 0);
    // Drawing off, the control followed neither the caret nor its scroll bar.
    SendMessageA(control, EM_SCROLLCARET, 0, 0);
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void dxp_pane_text(const char* text, bool received) {
    pane_backlog_add(dxp_backlog, text, received, DXP_PANE_LIMIT);
    if (GetTickCount() - dxp_last_flush_ms >= DXP_PANE_FLUSH_MS) dxp_pane_flush();
}

void dxp_pane_trim() {
    dxp_pane_flush();
    HWND control = pane_control(PANE_DXP);
    if (!control) return;
    int length = position_count(control);
    if (length > DXP_PANE_LIMIT) replace_front_with_blank(control, length - DXP_PANE_KEEP);
}

void show_game_window_text(const char* text, int start, int end) {
    HWND control = pane_control(PANE_GAME);
    if (!control) return;
    richedit_set_text(control, text);
    colour_text_range(control, start, end);
}

static int screen_logpixelsy() {
    HDC dc = GetDC(nullptr);
    int dpi = GetDeviceCaps(dc, LOGPIXELSY);
    ReleaseDC(nullptr, dc);
    return dpi;
}

static LOGFONTA logfont_of(const UserLogFont& f) {
    LOGFONTA lf = {};
    lf.lfHeight = f.height;
    lf.lfWeight = f.weight;
    lf.lfItalic = f.italic;
    lf.lfCharSet = f.charset;
    memcpy(lf.lfFaceName, f.face, sizeof lf.lfFaceName);
    lf.lfFaceName[sizeof lf.lfFaceName - 1] = 0;
    return lf;
}

void create_user_font() {
    if (!user_logfont.face[0]) build_user_logfont(screen_logpixelsy());
    LOGFONTA lf = logfont_of(user_logfont);
    HFONT font = CreateFontIndirectA(&lf);
    if (!font) font = (HFONT)GetStockObject(DEFAULT_GUI_FONT);
    user_font = font;
}

// A new font changes the height of every line but not where the control's
// view begins: a pane scrolled down to its last lines would show the empty
// space below them until scrolled. The caret's line (the DamExchange pane's
// last one) is brought back into view, and the pane drawn again.
static void show_caret_line(HWND control, bool at_bottom) {
    if (at_bottom) SendMessageA(control, WM_VSCROLL, SB_BOTTOM, 0);
    SendMessageA(control, EM_SCROLLCARET, 0, 0);
    RedrawWindow(control, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_FRAME);
}

void apply_user_font() {
    HFONT previous = user_font;
    create_user_font();
    if (HWND c = pane_control(PANE_CLOCK)) SendMessageA(c, WM_SETFONT, (WPARAM)user_font, TRUE);
    const PaneKind quiet[] = {PANE_GAME, PANE_STATUS, PANE_PONDER, PANE_DXP};
    for (PaneKind pane : quiet)
        if (HWND c = pane_control(pane)) {
            SendMessageA(c, WM_SETFONT, (WPARAM)user_font, FALSE);
            show_caret_line(c, pane == PANE_DXP);
        }
    if (status_bar) SendMessageA(status_bar, WM_SETFONT, (WPARAM)user_font, TRUE);
    if (main_window) {
        RECT r;
        GetClientRect(main_window, &r);
        SendMessageA(main_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
    }
    // No window uses the previous font any more.
    if (previous && previous != user_font && previous != (HFONT)GetStockObject(DEFAULT_GUI_FONT))
        DeleteObject(previous);
}

void choose_font() {
    if (!user_logfont.face[0]) build_user_logfont(screen_logpixelsy());
    LOGFONTA lf = logfont_of(user_logfont);
    CHOOSEFONTA cf = {};
    cf.lStructSize = sizeof cf;
    cf.hwndOwner = main_window;
    cf.lpLogFont = &lf;
    cf.Flags = CF_SCREENFONTS | CF_INITTOLOGFONTSTRUCT | CF_LIMITSIZE;
    cf.nSizeMin = 2;
    cf.nSizeMax = 18;
    if (!ChooseFontA(&cf)) return;
    user_logfont.height = lf.lfHeight;
    user_logfont.weight = lf.lfWeight;
    user_logfont.italic = lf.lfItalic;
    user_logfont.charset = lf.lfCharSet;
    memcpy(user_logfont.face, lf.lfFaceName, sizeof user_logfont.face);
    user_logfont.face[sizeof user_logfont.face - 1] = 0;
    settings.font_points = (f32)cf.iPointSize / 10.0f;
    memcpy(settings.font_face, lf.lfFaceName, sizeof settings.font_face);
    settings.font_face[sizeof settings.font_face - 1] = 0;
    settings.font_bold = lf.lfWeight >= 700;
    settings.font_italic = lf.lfItalic ? 1 : 0;
    apply_user_font();
}

void apply_background_colour() {
    const PaneKind order[] = {PANE_GAME, PANE_CLOCK, PANE_STATUS, PANE_DXP, PANE_PONDER};
    for (PaneKind pane : order)
        if (HWND c = pane_control(pane)) SendMessageA(c, EM_SETBKGNDCOLOR, 0, background_colour());
    update_window_menu();
}

static void place_window(HWND window, int x, int y, int width, int height) {
    if (window) SetWindowPos(window, nullptr, x, y, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
}

static void child_rect(HWND child, RECT* r) {
    GetWindowRect(child, r);
    MapWindowPoints(nullptr, mdi_client, (POINT*)r, 2);
}

static void store_child_placement(HWND child, WindowPlacement& p) {
    if (!child || !mdi_client) return;
    RECT r;
    child_rect(child, &r);
    p.x = r.left;
    p.y = r.top;
    p.width = r.right - r.left;
    p.height = r.bottom - r.top;
}

// How many lines the Status pane at this width breaks the longest of its
// texts in any of the languages into, whichever is chosen: the layout is
// not measured again when the language changes. The database word of a
// damaged folder wraps to several lines, and an analysis mode to two and
// more. A hidden control of the pane's, of the same width, font and format,
// breaks them as the pane's own would.
static int status_pane_line_count(int pane_width) {
    HWND pane = pane_window[PANE_STATUS];
    RECT frame = {};
    AdjustWindowRectEx(&frame, PANE_STYLE, FALSE, WS_EX_MDICHILD);
    HWND probe = pane ? CreateWindowExA(WS_EX_CLIENTEDGE, "RichEdit20A", "", WS_CHILD | ES_MULTILINE, 0, 0,
                                        pane_width - (frame.right - frame.left), 1000, pane, nullptr, app_instance,
                                        nullptr)
                      : nullptr;
    if (!probe) return 0;
    SendMessageA(probe, WM_SETFONT, (WPARAM)user_font, FALSE);
    int most = 0;
    for (std::string text : status_pane_longest_texts()) {
        // Without its last line end, after which the control counts an empty line.
        text.resize(text.size() - 2);
        richedit_set_text(probe, text.c_str());
        most = std::max(most, (int)SendMessageA(probe, EM_GETLINECOUNT, 0, 0));
    }
    DestroyWindow(probe);
    return most;
}

// The default Status height, or more where the pane's lines in the user's
// font need more under this system's caption, frame and edges. The control
// leaves a pixel above its first line; as much is kept below the last.
static int status_pane_height(int least, int width) {
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, user_font);
    TEXTMETRICA tm = {};
    GetTextMetricsA(dc, &tm);
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    RECT r = {0, 0, 0, status_pane_line_count(width) * (int)tm.tmHeight + 2 + 2 * GetSystemMetrics(SM_CYEDGE)};
    AdjustWindowRectEx(&r, PANE_STYLE, FALSE, WS_EX_MDICHILD);
    return std::max(least, (int)(r.bottom - r.top));
}

void reset_window_layout() {
    // The defaults are read through default_settings, which also forgets the
    // PDN file name and marks the layout for reset: neither belongs to this.
    Settings kept = settings;
    std::string file = pdn_file_name;
    bool reset_mark = reset_layout_at_start;
    default_settings();
    Settings fresh = settings;
    settings = kept;
    snprintf(pdn_file_name, sizeof pdn_file_name, "%s", file.c_str());
    reset_layout_at_start = reset_mark;
    memcpy(settings.font_face, fresh.font_face, sizeof settings.font_face);
    settings.background_gray = fresh.background_gray;
    settings.font_points = fresh.font_points;
    settings.font_bold = fresh.font_bold;
    settings.font_italic = fresh.font_italic;
    settings.square_size = fresh.square_size;
    settings.main_placement = fresh.main_placement;
    settings.clock_placement = fresh.clock_placement;
    settings.game_placement = fresh.game_placement;
    settings.status_placement = fresh.status_placement;
    settings.ponder_placement = fresh.ponder_placement;
    settings.dxp_placement = fresh.dxp_placement;

    set_square_size((int)settings.square_size);
    // The default font first: the status bar's height, which the frame's
    // size below makes up for, and the Status pane's lines depend on it.
    memset(&user_logfont, 0, sizeof user_logfont);
    build_user_logfont(screen_logpixelsy());
    apply_user_font();
    const WindowPlacement& frame = fresh.main_placement;
    SetWindowPos(main_window, nullptr, 0, 0, frame.width, frame.height, SWP_NOMOVE | SWP_NOZORDER);
    RECT client = {};
    if (mdi_client) GetClientRect(mdi_client, &client);
    int board_width, board_height;
    board_window_size((int)settings.square_size, &board_width, &board_height);
    RECT board = {0, 0, board_width, board_height};
    if (board_window) {
        place_window(board_window, 0, 0, board_width, board_height);
        child_rect(board_window, &board);
    }
    WindowPlacement& game = settings.game_placement;
    WindowPlacement& status = settings.status_placement;
    // What the Status pane needs more comes off the Game pane, so that the
    // two still fit beside the board.
    const int status_height = status_pane_height(status.height, status.width);
    game.height -= status_height - status.height;
    status.height = status_height;
    place_window(pane_window[PANE_GAME], board.right + 8, board.top, game.width, game.height);
    store_child_placement(pane_window[PANE_GAME], game);
    place_window(pane_window[PANE_STATUS], game.x, game.y + game.height + 4, status.width, status.height);
    int width = frame.width + (board.right - board.left + game.width + 16) - client.right;
    int height = frame.height + (10 * (int)settings.square_size + board_frame_height + 4) - client.bottom;
    SetWindowPos(main_window, nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER);
    const PaneKind rest[] = {PANE_CLOCK, PANE_PONDER, PANE_DXP};
    for (PaneKind pane : rest) {
        const WindowPlacement& p = pane_placement(pane);
        place_window(pane_window[pane], p.x, p.y, p.width, p.height);
    }
    repaint_board_window();
    RECT r;
    GetClientRect(main_window, &r);
    SendMessageA(main_window, WM_SIZE, SIZE_RESTORED, MAKELPARAM(r.right, r.bottom));
    apply_background_colour();
    update_window_menu();
}

// The frame's rectangle in screen coordinates; while it is minimised, the
// rectangle it will be restored to (its window rectangle is then the icon's).
// False when there is none to be had.
static bool frame_rectangle(RECT* r) {
    if (!IsIconic(main_window)) return GetWindowRect(main_window, r) != 0;
    WINDOWPLACEMENT wp = {};
    wp.length = sizeof wp;
    if (!GetWindowPlacement(main_window, &wp)) return false;
    *r = wp.rcNormalPosition;
    // The normal position counts from the work area, which a taskbar at the
    // top or the left moves away from the screen's corner.
    MONITORINFO mi = {};
    mi.cbSize = sizeof mi;
    if (GetMonitorInfoA(MonitorFromRect(r, MONITOR_DEFAULTTONEAREST), &mi))
        OffsetRect(r, mi.rcWork.left - mi.rcMonitor.left, mi.rcWork.top - mi.rcMonitor.top);
    return true;
}

void store_window_geometry() {
    RECT r;
    if (main_window && frame_rectangle(&r)) {
        WindowPlacement& frame = settings.main_placement;
        frame.x = r.left;
        frame.y = r.top;
        frame.width = r.right - r.left;
        frame.height = r.bottom - r.top;
    }
    for (int i = 0; i < PANE_COUNT; ++i) store_child_placement(pane_window[i], pane_placement((PaneKind)i));
}
