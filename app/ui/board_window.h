// The board window: the position drawn from six bitmaps scaled to the square
// size, square numbers, the inverted view, the framed squares, a client area
// kept ten squares square, and move entry and Setup by mouse clicks.
#pragma once
#include <windows.h>

#include "base/board.h"

extern HWND board_window;
extern int board_frame_width;
extern int board_frame_height;

// Loads the six bitmaps from the resources (before the board window exists).
void load_board_bitmaps();
void create_board_window();
void draw_board(const Position& position);
void set_square_size(int size);
// Repaints the whole window, background first.
void repaint_board_window();
// The window's width and height for a square size of n (the frame around ten
// squares); returns 5 n.
int board_window_size(int n, int* width, int* height);
// The bitmap drawn as a size x size square at x, y: copied as it is when that
// is its own width, stretched with halftone otherwise.
void draw_scaled_bitmap(HDC dc, int x, int y, int size, HBITMAP bitmap);
