// Drawing a board bitmap at a size: a plain copy at its own size, a stretch
// otherwise, on memory bitmaps whose pixels the test reads back.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "app/ui/board_window.h"

namespace {

// A top-down 32-bit bitmap whose pixels can be read and written directly.
struct Pixels {
    HBITMAP bitmap = nullptr;
    u32* bits = nullptr;
    int side = 0;
    explicit Pixels(int n) : side(n) {
        BITMAPINFO bi = {};
        bi.bmiHeader.biSize = sizeof bi.bmiHeader;
        bi.bmiHeader.biWidth = n;
        bi.bmiHeader.biHeight = -n;
        bi.bmiHeader.biPlanes = 1;
        bi.bmiHeader.biBitCount = 32;
        bi.bmiHeader.biCompression = BI_RGB;
        void* p = nullptr;
        bitmap = CreateDIBSection(nullptr, &bi, DIB_RGB_COLORS, &p, nullptr, 0);
        bits = static_cast<u32*>(p);
    }
    ~Pixels() {
        if (bitmap) DeleteObject(bitmap);
    }
    u32& at(int x, int y) { return bits[y * side + x]; }
};

const u32 BACKGROUND = 0x102030;
const u32 QUADRANT[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFFFF};  // top left, top right, bottom left, bottom right

int quadrant_of(int x, int y, int side) { return (y < side / 2 ? 0 : 2) + (x < side / 2 ? 0 : 1); }

bool near_colour(u32 a, u32 b) {
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs((int)((a >> shift) & 0xFF) - (int)((b >> shift) & 0xFF)) > 24) return false;
    return true;
}

TEST(BoardBitmap, DrawnAsItIsAtItsOwnSizeAndStretchedOtherwise) {
    Pixels source(8), target(48);
    HDC dc = CreateCompatibleDC(nullptr);
    if (!dc || !source.bits || !target.bits) GTEST_SKIP() << "no device context for memory bitmaps";
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) source.at(x, y) = QUADRANT[quadrant_of(x, y, 8)];
    for (int i = 0; i < 48 * 48; ++i) target.bits[i] = BACKGROUND;
    HGDIOBJ old = SelectObject(dc, target.bitmap);

    draw_scaled_bitmap(dc, 2, 3, 8, source.bitmap);
    GdiFlush();
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x) ASSERT_EQ(target.at(2 + x, 3 + y), source.at(x, y)) << x << "," << y;
    EXPECT_EQ(target.at(1, 3), BACKGROUND);
    EXPECT_EQ(target.at(10, 11), BACKGROUND);

    draw_scaled_bitmap(dc, 12, 12, 32, source.bitmap);
    GdiFlush();
    // Away from the quadrants' borders the stretched colours are the source's.
    const int inside[] = {1, 5, 10, 21, 26, 30};
    for (int y : inside)
        for (int x : inside)
            EXPECT_TRUE(near_colour(target.at(12 + x, 12 + y), QUADRANT[quadrant_of(x, y, 32)])) << x << "," << y;
    EXPECT_EQ(target.at(11, 20), BACKGROUND);
    EXPECT_EQ(target.at(44, 44), BACKGROUND);

    SelectObject(dc, old);
    DeleteDC(dc);
}

}  // namespace
#endif
