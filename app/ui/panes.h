// The five text panes (Clock, Ponder, Game, Status, DamExchange): MDI children
// whose client area is one rich edit control; the routines that write into a
// rich edit control, the user's font, the background colour and the default
// layout of all windows.
#pragma once
#include <windows.h>

#include "app/ui/pane_windows.h"

extern HFONT user_font;

// The pane's rich edit control (null when it was not created).
HWND pane_control(PaneKind pane);
void create_panes();

// Returns the text length before the call.
int richedit_append(HWND control, const char* text);
// Replaces characters 0..end (end excluded) in the user's format; returns the new length.
int richedit_replace_formatted(HWND control, int end, const char* text);
void richedit_set_text(HWND control, const char* text);
void richedit_clear(HWND control);
void colour_text_range(HWND control, int start, int end);
// Appends the text in the colour of what the DamExchange peer sent.
void richedit_append_colored(HWND control, const char* text);
// The DamExchange pane: a line, and the trim that keeps its last part.
void dxp_pane_text(const char* text, bool received);
void dxp_pane_trim();
// Lines that came fast wait a moment and go in together; the timer's call
// puts in what waits.
void dxp_pane_flush();
// The Game pane's whole text with the current move coloured.
void show_game_window_text(const char* text, int start, int end);

void create_user_font();
void apply_user_font();
void choose_font();
void apply_background_colour();
void reset_window_layout();
// Fills the placements of Settings from the windows: the frame's screen
// rectangle (its normal one while it is minimised) and each pane's place in
// the MDI client.
void store_window_geometry();
