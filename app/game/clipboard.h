// The clipboard as CF_TEXT: the system clipboard on Windows, a process-local
// text elsewhere (tests and tools).
#pragma once
#include <string>

// The window that owns what the program puts on the clipboard (an HWND).
void set_clipboard_owner(void* window);
// Returns 1 with the whole text when the clipboard holds text, else 0.
int read_clipboard_text(std::string& text);
// Returns 1 when the text was put on the clipboard, 0 when it could not be opened.
int write_clipboard_text(const char* text);
