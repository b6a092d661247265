/*
 * Passes questions to the window layer through the ui_queries table and gives a fixed answer, or
 * the process clock, where an entry is null.
 */
#include "app/hooks/ui_queries.h"

#include "os/clock.h"

UiQueries ui_queries{};

// The fallback is 1 because 0 would mean that a file was chosen.
int ui_pdn_open_dialog() { return ui_queries.pdn_open_dialog ? ui_queries.pdn_open_dialog() : 1; }

int ui_select_game(const char* text, const PdnOffsets& offsets) {
    return ui_queries.select_game ? ui_queries.select_game(text, offsets) : -1;
}

void ui_store_window_geometry() {
    if (ui_queries.store_window_geometry) ui_queries.store_window_geometry();
}

u32 ui_now_ms() { return ui_queries.now_ms ? ui_queries.now_ms() : os_tick_ms(); }

int ui_message_box_lines() { return ui_queries.message_box_lines ? ui_queries.message_box_lines() : 0; }
