// What engine control does to the windows, as one table of functions the
// window layer fills (natively tests record the calls). Null entries do
// nothing. The search thread calls only post_toolbar_image, which must post
// and never block.
#pragma once
#include <cstddef>

#include "base/board.h"

constexpr int UI_MESSAGE_PLAIN = 0;
constexpr int UI_MESSAGE_WARNING = 1;
constexpr int UI_MESSAGE_ERROR = 2;

// The Start/Stop button and its two images.
constexpr u32 START_STOP_COMMAND = 40022;
constexpr int IMAGE_STOP = 7;
constexpr int IMAGE_GO = 8;

struct UiHooks {
    void (*status_text)(const char* text);  // status bar, part 0
    // Caption null: the standard error caption.
    void (*message_box)(const char* text, const char* caption, int icon);
    void (*play_sound)(const char* file_name);  // asynchronous
    void (*redraw_board)();
    // The two squares framed on the board (1..50); 0, 0 clears them.
    void (*highlight_squares)(int from, int to);
    void (*post_toolbar_image)(u32 command, int image);
    // After a mode change: the Analyze menu items, the title, the mode checks.
    void (*mode_changed)(u32 mode);
    // 0 when the shell opened the file.
    int (*shell_open)(const char* file_name);
    // The PDN open dialog: 0 when a file was chosen (into pdn_file_name).
    int (*pdn_open_dialog)();
    // The waits of the GUI thread that keep the framed squares visible (a real
    // sleep unless replaced).
    void (*pause_ms)(u32 ms);
};

extern UiHooks ui_hooks;

void ui_status_text(const char* text);
void ui_message_box(const char* text, const char* caption, int icon);
void ui_play_sound(const char* file_name);
void ui_redraw_board();
void ui_highlight_squares(int from, int to);
void ui_post_toolbar_image(u32 command, int image);
void ui_mode_changed(u32 mode);
int ui_shell_open(const char* file_name);
int ui_pdn_open_dialog();
void ui_pause_ms(u32 ms);
