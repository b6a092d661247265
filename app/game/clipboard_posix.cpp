/*
 * Keeps copied text in a string inside the process, so reading returns only what this program
 * wrote before.
 */
#include "app/game/clipboard.h"

static std::string clipboard;
static bool holds_text = false;

void set_clipboard_owner(void*) {}

int read_clipboard_text(std::string& text) {
    text = holds_text ? clipboard : std::string();
    return holds_text ? 1 : 0;
}

int write_clipboard_text(const char* text) {
    clipboard = text;
    holds_text = true;
    return 1;
}
