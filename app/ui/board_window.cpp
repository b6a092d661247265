/*
 * Shows the ten by ten board in an MDI child window and turns mouse clicks into moves or setup
 * changes. set_square_size scales the loaded bitmaps into memory contexts, and draw_board copies
 * them from there to the window. Both ends meet in settings.square_size, which drawing, click
 * handling and window snapping read. The bitmaps must be loaded before the window is created,
 * because WM_CREATE already scales them.
 */
#include "app/ui/board_window.h"

#include <cstdio>

#include "app/control/gui_mode.h"
#include "app/control/search_events.h"
#include "app/control/search_thread.h"
#include "app/game/game_state.h"
#include "app/game/move_entry.h"
#include "app/settings/settings.h"
#include "app/ui/frame_windows.h"

HWND board_window;
// Starting values only: WM_CREATE measures the real client area and corrects both, and every later
// size calculation builds on them.
int board_frame_width = 6;
int board_frame_height = 6;

// The scaled bitmap stays selected in memory between draws. previous is the bitmap that context
// held at first, kept so that scaled can be deselected before it is deleted.
struct ScaledBitmap {
    HBITMAP source;
    HBITMAP scaled;
    HBITMAP previous;
    HDC memory;
};

// The order must match bitmap_names, since the same number indexes the names and the loaded
// bitmaps.
enum BitmapKind { BCHECK = 0, WCHECK, BKING, WKING, BSQUARE, WSQUARE, BITMAP_COUNT };
static const char* const bitmap_names[BITMAP_COUNT] = {"Bcheck", "Wcheck", "Bking", "Wking", "Bsquare", "Wsquare"};
static ScaledBitmap bitmaps[BITMAP_COUNT];

static int square_size() { return (int)settings.square_size; }
static bool inverted() { return settings.invert_board == 1; }

void load_board_bitmaps() {
    for (int i = 0; i < BITMAP_COUNT; ++i)
        bitmaps[i].source = (HBITMAP)LoadImageA(app_instance, bitmap_names[i], IMAGE_BITMAP, 0, 0, LR_DEFAULTCOLOR);
}

static void scale_bitmap(ScaledBitmap& b, int n, HDC work) {
    // A bitmap that failed to load never gets a memory context, and blit_square then skips it.
    if (!b.source) return;
    BITMAP info;
    GetObjectA(b.source, sizeof info, &info);
    if (!b.memory) {
        b.memory = CreateCompatibleDC(work);
    } else if (b.scaled) {
        // GDI does not delete a bitmap that is still selected into a device context, so the
        // earlier one is put back first.
        SelectObject(b.memory, b.previous);
        DeleteObject(b.scaled);
    }
    HDC window_dc = GetDC(board_window);
    // The window's context is used because a new memory context holds a monochrome bitmap, and a
    // bitmap made compatible with it would be monochrome too.
    b.scaled = CreateCompatibleBitmap(window_dc, n, n);
    ReleaseDC(board_window, window_dc);
    b.previous = (HBITMAP)SelectObject(b.memory, b.scaled);
    SetMapMode(b.memory, GetMapMode(work));
    // Scaling starts from the loaded bitmap each time, so repeated resizing does not add up
    // losses.
    HGDIOBJ old = SelectObject(work, b.source);
    SetStretchBltMode(b.memory, HALFTONE);
    // Windows requires the brush origin to be set again after choosing HALFTONE, or the brush may
    // be misaligned.
    SetBrushOrgEx(b.memory, 0, 0, nullptr);
    StretchBlt(b.memory, 0, 0, n, n, work, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
    SelectObject(work, old);
}

void set_square_size(int size) {
    if (size < MIN_BOARD_SQUARE_SIZE) size = MIN_BOARD_SQUARE_SIZE;
    HDC dc = GetDC(board_window);
    HDC work = CreateCompatibleDC(dc);
    SetMapMode(work, GetMapMode(dc));
    for (ScaledBitmap& b : bitmaps) scale_bitmap(b, size, work);
    DeleteDC(work);
    ReleaseDC(board_window, dc);
    // The clamped size is stored, so later calculations use the size the bitmaps really have.
    settings.square_size = (u32)size;
}

void repaint_board_window() {
    if (board_window) InvalidateRect(board_window, nullptr, TRUE);
}

// With a square size of 40 and frames of 6, both width and height are 406 and the result is 200.
int board_window_size(int n, int* width, int* height) {
    *width = board_frame_width + 10 * n;
    *height = board_frame_height + 10 * n;
    return 5 * n;
}

void draw_scaled_bitmap(HDC dc, int x, int y, int size, HBITMAP bitmap) {
    BITMAP info;
    if (!GetObjectA(bitmap, sizeof info, &info)) return;
    HDC source = CreateCompatibleDC(dc);
    HGDIOBJ old = SelectObject(source, bitmap);
    if (size == info.bmWidth) {
        BitBlt(dc, x, y, size, size, source, 0, 0, SRCCOPY);
    } else {
        // The context belongs to the caller, so its stretch mode is restored after the copy.
        int mode = SetStretchBltMode(dc, HALFTONE);
        SetBrushOrgEx(dc, 0, 0, nullptr);
        StretchBlt(dc, x, y, size, size, source, 0, 0, info.bmWidth, info.bmHeight, SRCCOPY);
        SetStretchBltMode(dc, mode);
    }
    SelectObject(source, old);
    DeleteDC(source);
}

// The height grows by about 14/64 of the square size and is at least 8: size 64 gives 960 / 64 =
// 15, size 20 gives 5 and is raised to 8. Size 36 would come out as 8 but is set to 9.
static int number_font_height(int s) {
    if (s == 36) return 9;
    int h = (64 + 14 * s) / 64;
    return h < 8 ? 8 : h;
}

// The kings mask only qualifies a piece: a square with neither colour bit is drawn empty whatever
// its king bit says.
static BitmapKind cell_bitmap(const Position& pos, int square_index) {
    u64 bit = square_to_mask_table[square_index];
    bool king = (pos.kings & bit) != 0;
    if (pos.black & bit) return king ? BKING : BCHECK;
    if (pos.white & bit) return king ? WKING : WCHECK;
    return BSQUARE;
}

static void blit_square(HDC dc, const ScaledBitmap& b, int x, int y, int s) {
    if (b.memory) BitBlt(dc, x, y, s, s, b.memory, 0, 0, SRCCOPY);
}

static void draw_highlight_frame(HDC dc, int square_index, int s) {
    int row = square_index / 5;
    // Squares are numbered from 0 over the dark cells, five to a row, and even rows start at
    // column 1. Index 3 is row 0, column 7; index 7 is row 1, column 4.
    int column = row % 2 == 0 ? 2 * (square_index % 5) + 1 : 2 * (square_index % 5);
    int x, y;
    cell_origin(row, column, s, inverted(), &x, &y);
    HGDIOBJ pen = SelectObject(dc, GetStockObject(WHITE_PEN));
    // The null brush keeps Rectangle from filling the cell and covering the piece. Two nested
    // outlines make the frame two pixels thick.
    HGDIOBJ brush = SelectObject(dc, GetStockObject(NULL_BRUSH));
    Rectangle(dc, x, y, x + s, y + s);
    Rectangle(dc, x + 1, y + 1, x + s - 1, y + s - 1);
    SelectObject(dc, brush);
    SelectObject(dc, pen);
}

// Draws straight to the window, so a click can show its result without waiting for WM_PAINT.
void draw_board(const Position& position) {
    if (!board_window) return;
    int s = square_size();
    HDC dc = GetDC(board_window);
    int h = number_font_height(s);
    // A negative height asks for the height of the characters themselves, without the internal
    // leading.
    HFONT font = CreateFontA(-h, 0, 0, 0, 0, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Times New Roman");
    if (!font) MessageBoxA(main_window, "Font creation failed!", "Error", MB_OK | MB_ICONEXCLAMATION);
    HGDIOBJ old_font = font ? SelectObject(dc, font) : nullptr;
    SetTextColor(dc, RGB(255, 255, 255));
    SetBkMode(dc, TRANSPARENT);
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 10; ++c) {
            int x, y;
            cell_origin(r, c, s, inverted(), &x, &y);
            bool dark = (r + c) % 2 == 1;
            // Integer division turns a dark cell into its square index: row 1, column 4 gives 14 /
            // 2 = 7, shown as number 8.
            int index = (10 * r + c) / 2;
            blit_square(dc, bitmaps[dark ? cell_bitmap(position, index) : WSQUARE], x, y, s);
            if (dark && settings.square_numbers) {
                char text[8];
                int length = snprintf(text, sizeof text, "%d", index + 1);
                SIZE extent;
                GetTextExtentPoint32A(dc, text, length, &extent);
                // The measured text width is subtracted so that one and two digit numbers end at
                // the same right edge.
                TextOutA(dc, x + s - 1 - extent.cx, y + s - 2 - h, text, length);
            }
        }
    // Frames come last because the square bitmaps would cover them; redrawing the squares also
    // wipes frames no longer wanted.
    for (int i = 0; i < highlight_count(); ++i) draw_highlight_frame(dc, highlight_square_at(i), s);
    if (font) {
        SelectObject(dc, old_font);
        DeleteObject(font);
    }
    ReleaseDC(board_window, dc);
}

// The side to move and the position are both updated before after_user_move takes over.
static void play_entered_move(const LegalMoves& moves, int index) {
    set_side_to_move(side_to_move == WHITE ? BLACK : WHITE);
    current_position = moves.list.moves[index];
    after_user_move();
}

static void board_lbutton_down(int x, int y) {
    if (!board_accepts_clicks()) return;
    SetFocus(board_window);
    // A negative result means no square was hit. Setup ignores it here, while move entry passes it
    // on to enter_click.
    int s = pixel_to_square(x, y, square_size(), inverted());
    if (gui_mode == SETUP_MODE) {
        if (s < 0) return;
        setup_cycle_black(current_position, s);
        draw_board(current_position);
        return;
    }
    // Static storage keeps the move list off the stack; it is generated again for each click that
    // gets this far.
    static LegalMoves moves;
    generate_moves_with_paths(current_position, side_to_move, moves);
    int index = -1;
    switch (enter_click(s, current_position, side_to_move, moves, &index)) {
    case CLICK_IGNORED: return;
    case CLICK_PLAY: play_entered_move(moves, index); return;
    default: draw_board(current_position); return;
    }
}

// SetWindowPos can bring new WM_MOVE and WM_SIZE messages. Their handlers test the placement
// before calling this, so a window already in place is not set again.
static void snap_window() {
    int width, height;
    board_window_size(square_size(), &width, &height);
    SetWindowPos(board_window, HWND_TOP, 0, 0, width, height, SWP_NOACTIVATE);
}

// Keeps the client area square while an edge is dragged, allowing for frames of different width
// and height. With frames of 6 and 8, a width of 406 gives a height of 408, so the client is 400
// by 400. The top left corner moves the left edge, which keeps the right one still.
static void adjust_sizing_rect(WPARAM edge, RECT* r) {
    switch (edge) {
    case WMSZ_LEFT:
    case WMSZ_RIGHT:
    case WMSZ_BOTTOMLEFT:
    case WMSZ_BOTTOMRIGHT:
        r->bottom = r->top + (r->right - r->left) - board_frame_width + board_frame_height;
        break;
    case WMSZ_TOP:
    case WMSZ_BOTTOM:
    case WMSZ_TOPRIGHT:
        r->right = r->left + (r->bottom - r->top) - board_frame_height + board_frame_width;
        break;
    case WMSZ_TOPLEFT:
        r->left = r->right - (r->bottom - r->top) + board_frame_height - board_frame_width;
        break;
    default: break;
    }
}

static LRESULT CALLBACK board_wnd_proc(HWND window, UINT message, WPARAM wparam, LPARAM lparam) {
    switch (message) {
    case WM_CREATE: {
        // Set here because scaling needs the handle before CreateWindowExA has returned it.
        board_window = window;
        int s = square_size();
        RECT client;
        GetClientRect(window, &client);
        if (client.right != 10 * s || client.bottom != 10 * s) {
            // The shortfall of the client area is added to the frame: at size 40, a client width
            // of 396 turns a frame of 6 into 10, and the window grows by those 4 pixels.
            board_frame_width += 10 * s - client.right;
            board_frame_height += 10 * s - client.bottom;
            set_square_size(s);
            int width, height;
            board_window_size(s, &width, &height);
            SetWindowPos(window, nullptr, 0, 0, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
        } else {
            set_square_size(s);
        }
        break;
    }
    case WM_MOVE: {
        // The board stays in the top left corner of the MDI client.
        RECT r;
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, mdi_client, (POINT*)&r, 2);
        if (r.left != 0 || r.top != 0) snap_window();
        return 1;
    }
    case WM_SIZE: {
        int w = LOWORD(lparam), h = HIWORD(lparam);
        if (wparam == SIZE_MINIMIZED) break;
        int s = square_size();
        int n = square_size_for_extent(w);
        bool changed = false;
        if (n != s) {
            set_square_size(n);
            changed = true;
        } else {
            // The height is tried only when the width still gives the current size, so dragging
            // either dimension can change the squares.
            n = square_size_for_extent(h);
            if (n != s) {
                set_square_size(n);
                changed = true;
            }
        }
        if (changed) InvalidateRect(window, nullptr, TRUE);
        int width, height;
        board_window_size(square_size(), &width, &height);
        RECT r;
        GetWindowRect(window, &r);
        MapWindowPoints(nullptr, mdi_client, (POINT*)&r, 2);
        // The dragged size need not be a whole number of squares, so the window is snapped to the
        // exact size.
        if (r.left != 0 || r.top != 0 || r.right - r.left != width || r.bottom - r.top != height) snap_window();
        break;
    }
    case WM_SIZING:
        adjust_sizing_rect(wparam, (RECT*)lparam);
        return 1;
    case WM_PAINT: {
        PAINTSTRUCT ps;
        // BeginPaint clears the update region. draw_board uses a context of its own, so without
        // this call WM_PAINT would keep arriving.
        BeginPaint(window, &ps);
        draw_board(current_position);
        EndPaint(window, &ps);
        break;
    }
    case WM_LBUTTONDOWN:
        // The casts to short keep negative coordinates negative, since LOWORD and HIWORD are
        // unsigned.
        board_lbutton_down((short)LOWORD(lparam), (short)HIWORD(lparam));
        return 1;
    case WM_RBUTTONDOWN: {
        if (gui_mode != SETUP_MODE) return 1;
        SetFocus(window);
        int s = pixel_to_square((short)LOWORD(lparam), (short)HIWORD(lparam), square_size(), inverted());
        if (s >= 0) {
            setup_cycle_white(current_position, s);
            draw_board(current_position);
        }
        break;
    }
    default:
        break;
    }
    return DefMDIChildProcA(window, message, wparam, lparam);
}

void create_board_window() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = board_wnd_proc;
    wc.hInstance = app_instance;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
    wc.lpszClassName = "board_class";
    if (!RegisterClassExA(&wc))
        MessageBoxA(nullptr, "Could Not Register Board Window", nullptr, MB_OK | MB_ICONEXCLAMATION);
    int width, height;
    board_window_size(square_size(), &width, &height);
    // The size passed here rests on the current frame values; WM_CREATE runs inside this call and
    // corrects it.
    HWND w = CreateWindowExA(WS_EX_MDICHILD | WS_EX_WINDOWEDGE, "board_class", "",
                             WS_CHILD | WS_VISIBLE | WS_CLIPSIBLINGS | WS_THICKFRAME, CW_USEDEFAULT, CW_USEDEFAULT,
                             width, height, mdi_client, nullptr, app_instance, nullptr);
    if (w) {
        board_window = w;
        ShowWindow(w, SW_SHOW);
    }
}
