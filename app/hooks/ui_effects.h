// What the program does to its windows: one table of functions that the
// window layer fills at start-up (native tests record the calls). Null
// entries do nothing. The search thread calls only post_toolbar_image, which
// must post and never block; everything else runs on the GUI thread.
#pragma once
#include "base/board.h"

// The icon of a message box.
constexpr int MESSAGE_PLAIN = 0;
constexpr int MESSAGE_WARNING = 1;
constexpr int MESSAGE_ERROR = 2;

struct UiEffects {
    void (*status_text)(const char* text);  // status bar, part 0
    // Captions are the program's texts; null stands for the standard error caption.
    void (*message_box)(const char* text, const char* caption, int icon);
    void (*play_sound)(const char* file_name);  // asynchronous
    // Redraws the board from the current position.
    void (*redraw_board)();
    // The two squares framed on the board (1..50); 0, 0 clears them.
    void (*highlight_squares)(int from, int to);
    void (*post_toolbar_image)(u32 command, int image);
    // The side to move's toolbar button.
    void (*side_to_move_shown)(Color side);
    // After a mode change: the Analyze menu items, the title, the mode checks.
    void (*mode_changed)(u32 mode);
    // The Game pane's text, with the current move's characters [start, end).
    void (*game_window_text)(const char* text, int start, int end);
    // The check mark of the Time menu's item that is now selected.
    void (*check_time_menu)(u32 selected_command);
    // Greys the clock's Start or Stop item by the running state.
    void (*update_clock_menu)(bool running);
    // 0 when the shell opened the file.
    int (*shell_open)(const char* file_name);
    // The waits of the GUI thread that keep the framed squares visible (a real
    // sleep unless replaced).
    void (*pause_ms)(u32 ms);
    // A line for the DamExchange pane: what the peer sent (shown in the
    // received colour) or what this side sent and says.
    void (*dxp_pane_text)(const char* text, bool received);
    // The DamExchange pane keeps only its last DXP_PANE_KEEP characters once
    // it holds more than DXP_PANE_LIMIT.
    void (*dxp_pane_trim)();
    // The DamExchange menu items follow the connection state and the mode.
    void (*dxp_menu_changed)();
    // The frame's title: the match score in DamExchange play.
    void (*title_changed)();
};

constexpr int DXP_PANE_LIMIT = 15000;
constexpr int DXP_PANE_KEEP = 1500;

extern UiEffects ui_effects;

void ui_status_text(const char* text);
// How many texts were put in the status bar so far: a module that wrote one
// can tell whether it is still the one shown.
u32 ui_status_text_count();
void ui_message_box(const char* text, const char* caption, int icon);
void ui_play_sound(const char* file_name);
void ui_redraw_board();
void ui_highlight_squares(int from, int to);
void ui_post_toolbar_image(u32 command, int image);
void ui_side_to_move_shown(Color side);
void ui_mode_changed(u32 mode);
void ui_game_window_text(const char* text, int start, int end);
void ui_check_time_menu(u32 selected_command);
void ui_update_clock_menu(bool running);
int ui_shell_open(const char* file_name);
void ui_pause_ms(u32 ms);
void ui_dxp_pane_text(const char* text, bool received);
void ui_dxp_pane_trim();
void ui_dxp_menu_changed();
void ui_title_changed();
