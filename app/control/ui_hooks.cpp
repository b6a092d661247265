/*
 * Forwards each request to the window layer through the one global table, testing the entry first,
 * so engine control runs the same with no windows attached.
 */
#include "app/control/ui_hooks.h"

#include "os/clock.h"

static void real_pause(u32 ms) { os_sleep_ms(ms); }

// The program really pauses unless the window layer or a test says otherwise.
static UiHooks default_hooks() {
    // The empty braces null every entry; without them the tests for null below would read
    // indeterminate pointers.
    UiHooks h{};
    h.pause_ms = real_pause;
    return h;
}

UiHooks ui_hooks = default_hooks();

void ui_status_text(const char* text) {
    if (ui_hooks.status_text) ui_hooks.status_text(text);
}

void ui_message_box(const char* text, const char* caption, int icon) {
    if (ui_hooks.message_box) ui_hooks.message_box(text, caption, icon);
}

void ui_play_sound(const char* file_name) {
    if (ui_hooks.play_sound) ui_hooks.play_sound(file_name);
}

void ui_redraw_board() {
    if (ui_hooks.redraw_board) ui_hooks.redraw_board();
}

void ui_highlight_squares(int from, int to) {
    if (ui_hooks.highlight_squares) ui_hooks.highlight_squares(from, to);
}

void ui_post_toolbar_image(u32 command, int image) {
    if (ui_hooks.post_toolbar_image) ui_hooks.post_toolbar_image(command, image);
}

void ui_mode_changed(u32 mode) {
    if (ui_hooks.mode_changed) ui_hooks.mode_changed(mode);
}

// With no hook the answer is 1, not 0, so a missing shell never passes for an opened file.
int ui_shell_open(const char* file_name) { return ui_hooks.shell_open ? ui_hooks.shell_open(file_name) : 1; }

// Without a dialog this reports that no file was chosen.
int ui_pdn_open_dialog() { return ui_hooks.pdn_open_dialog ? ui_hooks.pdn_open_dialog() : 1; }

// A null entry returns at once, without sleeping.
void ui_pause_ms(u32 ms) {
    if (ui_hooks.pause_ms) ui_hooks.pause_ms(ms);
}
