/*
 * Copies a horizontal band of the window's client area from the screen into a 32-bit bitmap,
 * counts how often each colour occurs, and returns the pixels outside the largest count. Since the
 * source is the screen itself, whatever covers the window there is counted too.
 */
#include "tests/gui/driver/screen_ink.h"

#include <map>
#include <vector>

int ink_pixels(HWND window, int top_percent, int bottom_percent) {
    RECT client;
    if (!GetClientRect(window, &client)) return -1;
    POINT origin = {0, 0};
    ClientToScreen(window, &origin);
    const int width = client.right;
    // Both edges round down, so adjoining bands share an edge without overlap: at height 50, 0 to
    // 33 percent covers rows 0 to 15, and 33 to 66 percent starts at row 16.
    const int top = client.bottom * top_percent / 100;
    const int height = client.bottom * bottom_percent / 100 - top;
    if (width <= 0 || height <= 0) return 0;
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = width;
    info.bmiHeader.biHeight = -height;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 32;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    int ink = -1;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        if (BitBlt(memory, 0, 0, width, height, screen, origin.x, origin.y + top, SRCCOPY)) {
            // GDI may batch the blit; it must be finished before the bitmap's memory is read
            // directly.
            GdiFlush();
            const DWORD* p = (const DWORD*)bits;
            const size_t count = (size_t)width * (size_t)height;
            std::map<DWORD, size_t> colours;
            // The mask drops the unused high byte, which could otherwise split one colour into
            // several.
            for (size_t i = 0; i < count; ++i) ++colours[p[i] & 0xffffff];
            size_t background = 0;
            for (const auto& c : colours) background = c.second > background ? c.second : background;
            ink = (int)(count - background);
        }
        // The bitmap has to leave the DC before it can be deleted.
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ink;
}
