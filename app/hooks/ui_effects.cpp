/*
 * Passes the program's window actions on to the functions in the ui_effects table. Each wrapper
 * tests its entry first, so callers need no check of their own and code can run without windows.
 * Only the pause has a working default; the other entries start as null until they are filled.
 */
#include "app/hooks/ui_effects.h"

#include "os/clock.h"

static void real_pause(u32 ms) { os_sleep_ms(ms); }

// The program really pauses unless the window layer or a test says otherwise.
static UiEffects default_effects() {
    UiEffects e{};
    e.pause_ms = real_pause;
    return e;
}

UiEffects ui_effects = default_effects();

// Counts calls of ui_status_text; a text sent straight through the table would not be counted.
static u32 status_texts;

void ui_status_text(const char* text) {
    // The count goes up even when no status bar is attached, so it tells of texts requested rather
    // than shown.
    ++status_texts;
    if (ui_effects.status_text) ui_effects.status_text(text);
}

// A module can keep the count from just after its own text; a different count later means that
// another text has followed.
u32 ui_status_text_count() { return status_texts; }

void ui_message_box(const char* text, const char* caption, int icon) {
    if (ui_effects.message_box) ui_effects.message_box(text, caption, icon);
}

void ui_play_sound(const char* file_name) {
    if (ui_effects.play_sound) ui_effects.play_sound(file_name);
}

void ui_redraw_board() {
    if (ui_effects.redraw_board) ui_effects.redraw_board();
}

void ui_highlight_squares(int from, int to) {
    if (ui_effects.highlight_squares) ui_effects.highlight_squares(from, to);
}

void ui_post_toolbar_image(u32 command, int image) {
    if (ui_effects.post_toolbar_image) ui_effects.post_toolbar_image(command, image);
}

void ui_side_to_move_shown(Color side) {
    if (ui_effects.side_to_move_shown) ui_effects.side_to_move_shown(side);
}

void ui_mode_changed(u32 mode) {
    if (ui_effects.mode_changed) ui_effects.mode_changed(mode);
}

void ui_game_window_text(const char* text, int start, int end) {
    if (ui_effects.game_window_text) ui_effects.game_window_text(text, start, end);
}

void ui_check_time_menu(u32 selected_command) {
    if (ui_effects.check_time_menu) ui_effects.check_time_menu(selected_command);
}

void ui_update_clock_menu(bool running) {
    if (ui_effects.update_clock_menu) ui_effects.update_clock_menu(running);
}

// Without a handler the answer is 1, so the caller learns that the file was not opened.
int ui_shell_open(const char* file_name) { return ui_effects.shell_open ? ui_effects.shell_open(file_name) : 1; }

void ui_pause_ms(u32 ms) {
    if (ui_effects.pause_ms) ui_effects.pause_ms(ms);
}

void ui_dxp_pane_text(const char* text, bool received) {
    if (ui_effects.dxp_pane_text) ui_effects.dxp_pane_text(text, received);
}

void ui_dxp_pane_trim() {
    if (ui_effects.dxp_pane_trim) ui_effects.dxp_pane_trim();
}

void ui_dxp_menu_changed() {
    if (ui_effects.dxp_menu_changed) ui_effects.dxp_menu_changed();
}

void ui_title_changed() {
    if (ui_effects.title_changed) ui_effects.title_changed();
}
