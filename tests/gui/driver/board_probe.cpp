/*
 * Recognises the piece on a board square by colour: averaged patches at nine points of the square
 * are compared with the same points of five reference bitmaps, and the smallest sum of squared
 * differences wins. load_piece_references must have succeeded before read_square, which reads the
 * bitmaps through the device contexts kept in the table. square_origin supplies the geometry for
 * both views.
 */
#include "tests/gui/driver/board_probe.h"

#include <cstdio>

namespace {

struct Reference {
    const char* file;
    char piece;
    HDC dc;
};

Reference references[] = {
    {"Bcheck.bmp", 'b', nullptr}, {"Bking.bmp", 'B', nullptr}, {"Wcheck.bmp", 'w', nullptr},
    {"Wking.bmp", 'W', nullptr},  {"Bsquare.bmp", '-', nullptr},
};

// Fractions of the square where the pieces, their crowns and the bare wood
// differ most; a blurred neighbourhood makes the comparison indifferent to
// how the program stretched its bitmaps.
const double sample_points[][2] = {{0.5, 0.5}, {0.5, 0.38}, {0.5, 0.62}, {0.36, 0.5}, {0.64, 0.5},
                                   {0.5, 0.2}, {0.2, 0.5},  {0.8, 0.5},  {0.5, 0.8}};

struct Rgb {
    int r, g, b;
};

Rgb average(HDC dc, int cx, int cy, int radius) {
    int r = 0, g = 0, b = 0, n = 0;
    for (int dy = -radius; dy <= radius; ++dy)
        for (int dx = -radius; dx <= radius; ++dx) {
            COLORREF c = GetPixel(dc, cx + dx, cy + dy);
            if (c == CLR_INVALID) continue;
            r += GetRValue(c);
            g += GetGValue(c);
            b += GetBValue(c);
            ++n;
        }
    // Far outside 0 to 255, so a patch without a readable pixel is close to no colour.
    if (n == 0) return {-1000, -1000, -1000};
    return {r / n, g / n, b / n};
}

}  // namespace

void square_origin(int square, int s, bool inverted, int* x, int* y) {
    int i = square - 1;
    int row = i / 5;
    // Playing squares begin at column 1 in even rows and column 0 in odd ones. Square 28 has i =
    // 27, row 5, column 4; inverted it moves to row 4, column 5, where 23 lies in the normal view.
    int col = row % 2 == 0 ? 2 * (i % 5) + 1 : 2 * (i % 5);
    if (inverted) {
        row = 9 - row;
        col = 9 - col;
    }
    *x = col * s;
    *y = row * s;
}

bool load_piece_references(const std::string& folder) {
    for (Reference& ref : references) {
        // dc is set only once the bitmap is loaded, so a call after a failure goes on with those
        // still missing.
        if (ref.dc) continue;
        std::string path = folder + "\\" + ref.file;
        HBITMAP bmp = (HBITMAP)LoadImageA(nullptr, path.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
        if (!bmp) {
            fprintf(stdout, "cannot load %s\n", path.c_str());
            return false;
        }
        ref.dc = CreateCompatibleDC(nullptr);
        SelectObject(ref.dc, bmp);
    }
    return true;
}

char read_square(HDC dc, int left, int top, int square, int s, bool inverted) {
    int x0, y0;
    square_origin(square, s, inverted, &x0, &y0);
    x0 += left;
    y0 += top;
    long best = -1;
    char best_piece = '?';
    for (const Reference& ref : references) {
        long distance = 0;
        for (const auto& p : sample_points) {
            // s / 16 covers the same share of the square as radius 4 does of the bitmap's 64
            // pixels: s = 48 gives 3.
            Rgb screen = average(dc, x0 + int(p[0] * s), y0 + int(p[1] * s), s / 16);
            Rgb want = average(ref.dc, int(p[0] * 64), int(p[1] * 64), 4);
            long dr = screen.r - want.r, dg = screen.g - want.g, db = screen.b - want.b;
            distance += dr * dr + dg * dg + db * db;
        }
        // A negative best means nothing was compared yet; on a tie the earlier reference stays.
        if (best < 0 || distance < best) {
            best = distance;
            best_piece = ref.piece;
        }
    }
    return best_piece;
}
