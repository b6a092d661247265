// What a window shows on the screen, read from the screen's pixels (another
// process's window DC shows nothing under Wine): how many pixels of a band of
// its client area are not the band's own background.
#pragma once
#include <windows.h>

// The pixels of the rows from top_percent to bottom_percent of the window's
// client area that differ from the band's most common colour (taken for the
// background); -1 when the screen cannot be read.
int ink_pixels(HWND window, int top_percent, int bottom_percent);
