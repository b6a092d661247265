// Where a square of the program's board window lies and what its pixels show:
// the click point of a square number in the normal or inverted view, and the
// piece read from a square by comparing its pixels with the six board bitmaps.
#pragma once
#include <windows.h>

#include <string>

// Top left pixel of square 1..50 in a board of square size s.
void square_origin(int square, int s, bool inverted, int* x, int* y);

// Loads the bitmaps (Bcheck, Bking, Wcheck, Wking, Bsquare) from folder;
// returns false when one is missing.
bool load_piece_references(const std::string& folder);

// 'b' black man, 'B' black king, 'w' white man, 'W' white king, '-' empty:
// the nearest reference at a few sample points inside the square. The board's
// client area starts at (left, top) of dc.
char read_square(HDC dc, int left, int top, int square, int s, bool inverted);
