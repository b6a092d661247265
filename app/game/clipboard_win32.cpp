/*
 * Exchanges plain text with the Windows clipboard as CF_TEXT. Both directions open the clipboard
 * for the stored owner window, and once opened it is closed again on each path out.
 */
#include <windows.h>

#include <cstring>

#include "app/game/clipboard.h"

static HWND owner = nullptr;

void set_clipboard_owner(void* window) { owner = static_cast<HWND>(window); }

int read_clipboard_text(std::string& text) {
    text.clear();
    if (!IsClipboardFormatAvailable(CF_TEXT) || !OpenClipboard(owner)) return 0;
    int ok = 0;
    HANDLE data = GetClipboardData(CF_TEXT);
    if (data) {
        const char* p = static_cast<const char*>(GlobalLock(data));
        if (p) {
            // The block may be larger than its text, never trust it to hold a NUL.
            size_t size = GlobalSize(data);
            text.assign(p, strnlen(p, size));
            GlobalUnlock(data);
            ok = 1;
        }
    }
    CloseClipboard();
    return ok;
}

int write_clipboard_text(const char* text) {
    if (!OpenClipboard(owner)) return 0;
    EmptyClipboard();
    size_t length = std::strlen(text);
    HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, length + 10);
    if (block) {
        char* p = static_cast<char*>(GlobalLock(block));
        if (p) {
            // The extra character copies the terminating NUL, which CF_TEXT data must end with.
            std::memcpy(p, text, length + 1);
            GlobalUnlock(block);
            // After a successful SetClipboardData the system owns the block and it must not be
            // freed here; only a refused block still belongs to this function.
            if (!SetClipboardData(CF_TEXT, block)) GlobalFree(block);
        } else {
            GlobalFree(block);
        }
    }
    CloseClipboard();
    return 1;
}
