// make_assets FOLDER
// Draws the program's pictures and its start sound into FOLDER: the six 64x64
// board bitmaps (Bcheck, Bking, Wcheck, Wking, Bsquare, Wsquare), the toolbar
// strip of ten 16x17 images, the program icon (16, 32 and 48 pixels) and
// start.wav. Uses plain arithmetic and sqrt only, never the maths library's
// transcendental functions, so the files are byte-identical on every run and
// on every platform that has IEEE doubles.
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

using u8 = uint8_t;
using u16 = uint16_t;
using u32 = uint32_t;

// ---------------------------------------------------------------- arithmetic

constexpr double PI = 3.14159265358979323846;

static double clamp01(double v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
static double mix(double a, double b, double t) { return a + (b - a) * t; }
static double smoothstep(double e0, double e1, double v) {
    double t = clamp01((v - e0) / (e1 - e0));
    return t * t * (3 - 2 * t);
}
static double floor_d(double v) {
    double t = (double)(long long)v;
    return t > v ? t - 1 : t;
}
static double fract(double v) { return v - floor_d(v); }

// sin by range reduction and a Taylor polynomial: exact enough for pictures
// and sound, and the same bits everywhere.
static double sin_d(double x) {
    x -= 2 * PI * floor_d(x / (2 * PI) + 0.5);  // now in [-pi, pi)
    if (x > PI / 2) x = PI - x;
    if (x < -PI / 2) x = -PI - x;
    double x2 = x * x, term = x, sum = x;
    for (int k = 1; k <= 8; ++k) {
        term *= -x2 / ((2 * k) * (2 * k + 1));
        sum += term;
    }
    return sum;
}

static double pow_int(double v, int n) {
    double r = 1;
    for (int i = 0; i < n; ++i) r *= v;
    return r;
}

struct Rgb {
    double r, g, b;
};

static Rgb rgb(int r, int g, int b) { return Rgb{r / 255.0, g / 255.0, b / 255.0}; }
static Rgb scale(Rgb c, double k) { return Rgb{c.r * k, c.g * k, c.b * k}; }
static Rgb add(Rgb a, Rgb b) { return Rgb{a.r + b.r, a.g + b.g, a.b + b.b}; }
static Rgb mix(Rgb a, Rgb b, double t) { return Rgb{mix(a.r, b.r, t), mix(a.g, b.g, t), mix(a.b, b.b, t)}; }

// Colour with coverage, premultiplied, so samples and layers simply add up.
struct Rgba {
    double r, g, b, a;
};

static Rgba over(Rgba top, Rgba below) {
    double k = 1 - top.a;
    return Rgba{top.r + below.r * k, top.g + below.g * k, top.b + below.b * k, top.a + below.a * k};
}
static Rgba paint(Rgb c, double alpha) { return Rgba{c.r * alpha, c.g * alpha, c.b * alpha, alpha}; }
static Rgba opaque(Rgb c) { return paint(c, 1); }

// ---------------------------------------------------------------- noise

static u32 hash3(int x, int y, u32 seed) {
    u32 h = seed * 0x9E3779B9u ^ (u32)x * 0x85EBCA6Bu ^ (u32)y * 0xC2B2AE35u;
    h ^= h >> 16;
    h *= 0x7FEB352Du;
    h ^= h >> 15;
    h *= 0x846CA68Bu;
    h ^= h >> 16;
    return h;
}

static double lattice(int x, int y, u32 seed) { return (hash3(x, y, seed) >> 8) / 16777216.0; }

// Smoothly interpolated lattice noise in [0, 1).
static double value_noise(double x, double y, u32 seed) {
    double fx = floor_d(x), fy = floor_d(y);
    int ix = (int)fx, iy = (int)fy;
    double tx = x - fx, ty = y - fy;
    tx = tx * tx * (3 - 2 * tx);
    ty = ty * ty * (3 - 2 * ty);
    double a = lattice(ix, iy, seed), b = lattice(ix + 1, iy, seed);
    double c = lattice(ix, iy + 1, seed), d = lattice(ix + 1, iy + 1, seed);
    return mix(mix(a, b, tx), mix(c, d, tx), ty);
}

static double fbm(double x, double y, u32 seed) {
    double sum = 0, amp = 0.5;
    for (int i = 0; i < 4; ++i) {
        sum += amp * value_noise(x, y, seed + i);
        x *= 2.03;
        y *= 2.03;
        amp *= 0.5;
    }
    return sum / 0.9375;
}

// ---------------------------------------------------------------- board squares

struct Wood {
    Rgb early, late;  // the pale and the dark part of a growth ring
    u32 seed;
};

static const Wood LIGHT_WOOD = {rgb(236, 206, 158), rgb(206, 166, 112), 11};
static const Wood DARK_WOOD = {rgb(138, 84, 46), rgb(96, 54, 28), 23};

// Straight grain running across the square: growth rings bent by slow noise,
// fine fibres along the grain and a faint blotchiness.
static Rgb wood(const Wood& w, double x, double y) {
    double bend = fbm(x * 0.025, y * 0.05, w.seed) * 9;
    double ring = fract((y + bend + 0.08 * x) * 0.16);
    double line = smoothstep(0.55, 0.85, ring) * (1 - smoothstep(0.9, 1.0, ring));
    double fibre = value_noise(x * 0.45, y * 3.2, w.seed + 7) - 0.5;
    double blotch = fbm(x * 0.06, y * 0.06, w.seed + 13) - 0.5;
    Rgb c = mix(w.early, w.late, clamp01(0.15 + 0.65 * line + 0.35 * fibre));
    return scale(c, 1 + 0.12 * blotch);
}

// ---------------------------------------------------------------- pieces

struct PieceStyle {
    Rgb base;       // the piece's own colour, lit
    Rgb shade;      // its colour facing away from the light
    Rgb specular;   // tint of the highlight
    double shine;   // strength of the highlight
    int sharpness;  // exponent of the highlight
    double sky;     // how much the top mirrors a bright sky (metal)
    double falloff; // darkening of the top face away from the light
};

static const PieceStyle RED_PIECE = {rgb(186, 24, 30), rgb(70, 6, 12), rgb(255, 210, 200), 0.55, 28, 0.0, 0.14};
static const PieceStyle SILVER_PIECE = {rgb(206, 211, 220), rgb(78, 84, 98), rgb(255, 255, 255), 0.8, 36, 0.45, 0.30};

// A man or king seen from above and a little from the front: a cylinder of
// height `lift` whose top face is a disc of radius `r` centred at (cx, cy).
struct PieceShape {
    double cx, cy, r, lift;
    bool king;
};

struct Vec3 {
    double x, y, z;
};

static Vec3 normalize(Vec3 v) {
    double n = std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z);
    return Vec3{v.x / n, v.y / n, v.z / n};
}
static double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }

static const Vec3 LIGHT = normalize(Vec3{-0.55, -0.75, 1.0});
static const Vec3 HALFWAY = normalize(Vec3{LIGHT.x, LIGHT.y, LIGHT.z + 1});

// Slope of the top face's height along the radius, in units of the radius:
// a shallow dome, a rounded rim and one turned groove.
static double top_slope(double rr) {
    double slope = -0.18 * rr;
    double rim = smoothstep(0.84, 1.0, rr);
    slope -= 1.9 * rim * rim;
    double u = (rr - 0.66) / 0.06;
    if (u > -1 && u < 1) slope += 2.4 * u * (1 - u * u);
    return slope;
}

static Rgb shade_surface(const PieceStyle& s, Vec3 n) {
    double diffuse = dot(n, LIGHT);
    if (diffuse < 0) diffuse = 0;
    Rgb c = mix(s.shade, s.base, clamp01(0.25 + 0.85 * diffuse));
    if (s.sky > 0) c = mix(c, rgb(250, 252, 255), s.sky * clamp01(-n.y * 1.6 - 0.05));
    double h = dot(n, HALFWAY);
    if (h > 0) c = add(c, scale(s.specular, s.shine * pow_int(h, s.sharpness)));
    return c;
}

// The crown: five points over a band, as a polygon in units where the
// piece's radius is 26.5.
static const double CROWN[][2] = {
    {-10.5, 7.5}, {10.5, 7.5}, {12.5, -6.5}, {6.5, -0.5}, {4.5, -8.0}, {0.0, -11.5},
    {-4.5, -8.0}, {-6.5, -0.5}, {-12.5, -6.5},
};
constexpr int CROWN_POINTS = sizeof CROWN / sizeof CROWN[0];
static const double CROWN_BALLS[][2] = {{12.5, -7.5}, {0.0, -12.5}, {-12.5, -7.5}, {4.8, -8.8}, {-4.8, -8.8}};

static double segment_distance(double px, double py, const double* a, const double* b) {
    double dx = b[0] - a[0], dy = b[1] - a[1];
    double t = clamp01(((px - a[0]) * dx + (py - a[1]) * dy) / (dx * dx + dy * dy));
    double ex = px - a[0] - t * dx, ey = py - a[1] - t * dy;
    return std::sqrt(ex * ex + ey * ey);
}

// Signed distance to the crown's outline (negative inside), balls included.
static double crown_distance(double x, double y) {
    bool inside = false;
    double best = 1e9;
    for (int i = 0, j = CROWN_POINTS - 1; i < CROWN_POINTS; j = i++) {
        const double* a = CROWN[i];
        const double* b = CROWN[j];
        if ((a[1] > y) != (b[1] > y) && x < (b[0] - a[0]) * (y - a[1]) / (b[1] - a[1]) + a[0]) inside = !inside;
        double d = segment_distance(x, y, a, b);
        if (d < best) best = d;
    }
    double d = inside ? -best : best;
    for (const auto& ball : CROWN_BALLS) {
        double dx = x - ball[0], dy = y - ball[1];
        double db = std::sqrt(dx * dx + dy * dy) - 2.0;
        if (db < d) d = db;
    }
    return d;
}

// Gold crown with a dark outline, a lit upper part, a band with three stones.
static Rgba crown(double x, double y, double px) {
    double d = crown_distance(x, y);
    double aa = 0.5 * px;
    Rgba shadow = paint(rgb(0, 0, 0), 0.35 * (1 - smoothstep(-1.0, 1.5, crown_distance(x - 1.0, y - 1.4))));
    if (d > 1.0 + aa) return shadow;
    Rgb gold = mix(rgb(255, 226, 120), rgb(196, 132, 28), clamp01((y + 12) / 20));
    gold = mix(gold, rgb(150, 96, 16), smoothstep(-2.2, 0.0, d) * 0.6);
    if (y > 2.0 && y < 3.2) gold = mix(gold, rgb(140, 88, 14), 0.8);
    for (int k = -1; k <= 1; ++k) {
        double jx = x - 6.0 * k, jy = y - 5.2;
        double jd = std::sqrt(jx * jx + jy * jy);
        Rgb stone = k == 0 ? rgb(30, 80, 200) : rgb(20, 140, 60);
        stone = add(stone, scale(rgb(255, 255, 255), 0.7 * (1 - smoothstep(0.0, 0.9, (jx + 0.5) * (jx + 0.5) + (jy + 0.5) * (jy + 0.5)))));
        gold = mix(gold, stone, 1 - smoothstep(1.5 - aa, 1.5 + aa, jd));
    }
    Rgb outline = rgb(90, 52, 6);
    Rgb c = mix(gold, outline, smoothstep(-0.2 - aa, -0.2 + aa, d));
    double alpha = 1 - smoothstep(1.0 - aa, 1.0 + aa, d);
    return over(paint(c, alpha), shadow);
}

// One sample of a piece over whatever lies below; px is the size of a sample
// in crown units, for the antialiasing of the crown's fine lines.
static Rgba piece(const PieceStyle& s, const PieceShape& p, double x, double y) {
    double k = 26.5 / p.r;  // to crown units
    double dx = x - p.cx, dy = y - p.cy;
    double top_d = std::sqrt(dx * dx + dy * dy);
    // Silhouette of the cylinder: distance to the segment between the top
    // face's centre and the bottom face's centre.
    double sy = dy < 0 ? dy : dy > p.lift ? dy - p.lift : 0;
    double body_d = std::sqrt(dx * dx + sy * sy);

    // Soft shadow cast down and to the right.
    double shx = dx - 0.08 * p.r, shy = dy - p.lift - 0.08 * p.r;
    double shadow_d = std::sqrt(shx * shx + shy * shy);
    Rgba result = paint(rgb(0, 0, 0), 0.5 * (1 - smoothstep(p.r * 0.85, p.r * 1.12, shadow_d)));

    if (body_d <= p.r) {
        // Side of the cylinder: lit from the left, darker towards the bottom.
        double across = dx / p.r;
        Vec3 n = normalize(Vec3{across, std::sqrt(clamp01(1 - across * across)), 0.25});
        Rgb side = shade_surface(s, n);
        side = scale(side, 0.62 + 0.2 * (1 - clamp01((dy - 0) / (p.lift + p.r))));
        // A dark line where the side meets the board.
        side = mix(side, scale(s.shade, 0.5), smoothstep(p.r - 1.2, p.r, body_d) * 0.8);
        result = opaque(side);
    }
    if (top_d <= p.r) {
        double rr = top_d / p.r;
        double slope = top_slope(rr);
        double ux = top_d > 0 ? dx / top_d : 0, uy = top_d > 0 ? dy / top_d : 0;
        Vec3 n = normalize(Vec3{-slope * ux, -slope * uy, 1});
        Rgb top = shade_surface(s, n);
        top = scale(top, 1 - s.falloff * clamp01(0.5 + 0.5 * (0.5 * dx + 0.85 * dy) / p.r));
        // A broad soft gloss on the upper left of the face.
        double gx = (dx + 0.34 * p.r) / (0.42 * p.r), gy = (dy + 0.40 * p.r) / (0.30 * p.r);
        double gloss = 1 - (gx * gx + gy * gy);
        if (gloss > 0) top = mix(top, s.specular, s.shine * 0.45 * gloss * gloss);
        // The very edge of the top face reads as a thin dark rim.
        top = mix(top, scale(s.shade, 0.6), smoothstep(p.r - 0.9, p.r, top_d));
        Rgba face = opaque(top);
        if (p.king) face = over(crown(dx * k * 0.88, dy * k * 0.88 + 0.8, k * 0.88), face);
        result = face;
    }
    return result;
}

// ---------------------------------------------------------------- images

struct Image {
    int w, h;
    std::vector<Rgba> px;  // top row first
};

static Image make_image(int w, int h) { return Image{w, h, std::vector<Rgba>((size_t)w * h, Rgba{0, 0, 0, 0})}; }

enum SquareKind { LIGHT_SQUARE, DARK_SQUARE, RED_MAN, RED_KING, SILVER_MAN, SILVER_KING };

constexpr int TILE = 64;
constexpr int SUPER = 4;  // samples per pixel along each axis

static Rgba square_sample(SquareKind kind, double x, double y) {
    if (kind == LIGHT_SQUARE) return opaque(wood(LIGHT_WOOD, x, y));
    Rgba c = opaque(wood(DARK_WOOD, x, y));
    if (kind == DARK_SQUARE) return c;
    const PieceStyle& style = kind == RED_MAN || kind == RED_KING ? RED_PIECE : SILVER_PIECE;
    PieceShape shape{32.0, 29.5, 26.0, 4.0, kind == RED_KING || kind == SILVER_KING};
    return over(piece(style, shape, x, y), c);
}

static Image render_square(SquareKind kind) {
    Image img = make_image(TILE, TILE);
    for (int y = 0; y < TILE; ++y)
        for (int x = 0; x < TILE; ++x) {
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < SUPER; ++sy)
                for (int sx = 0; sx < SUPER; ++sx) {
                    Rgba s = square_sample(kind, x + (sx + 0.5) / SUPER, y + (sy + 0.5) / SUPER);
                    sum = Rgba{sum.r + s.r, sum.g + s.g, sum.b + s.b, sum.a + s.a};
                }
            double n = SUPER * SUPER;
            img.px[(size_t)y * TILE + x] = Rgba{sum.r / n, sum.g / n, sum.b / n, sum.a / n};
        }
    return img;
}

// ---------------------------------------------------------------- toolbar

constexpr int BUTTON_W = 16, BUTTON_H = 17, BUTTONS = 10;

// Letters for the toolbar signs, one string per row, '#' set.
struct Glyph {
    char ch;
    const char* rows[11];
};

struct Font {
    int w, h;
    const Glyph* glyphs;
    int count;
};

static const Glyph SMALL_GLYPHS[] = {
    {'S', {"###", "#..", "###", "..#", "###"}},
    {'T', {"###", ".#.", ".#.", ".#.", ".#."}},
    {'O', {"###", "#.#", "#.#", "#.#", "###"}},
    {'P', {"###", "#.#", "###", "#..", "#.."}},
};
static const Glyph MEDIUM_GLYPHS[] = {
    {'G', {".###", "#...", "#...", "#.##", "#..#", "#..#", ".###"}},
    {'O', {".##.", "#..#", "#..#", "#..#", "#..#", "#..#", ".##."}},
    {'S', {".###", "#...", "#...", ".##.", "...#", "...#", "###."}},
    {'E', {"####", "#...", "#...", "###.", "#...", "#...", "####"}},
};
static const Glyph LARGE_GLYPHS[] = {
    {'S', {"..####.", ".##..##", "##....#", "##.....", ".###...", "..####.", "....###", ".....##", "#....##",
           "##..##.", ".####.."}},
};
static const Font SMALL_FONT = {3, 5, SMALL_GLYPHS, 4};
static const Font MEDIUM_FONT = {4, 7, MEDIUM_GLYPHS, 4};
static const Font LARGE_FONT = {7, 11, LARGE_GLYPHS, 1};

// Sets the text's pixels in one button to c, its top left at (x0, y0).
static void stamp_text(Image& img, int button, const Font& font, const char* text, int x0, int y0, Rgb c) {
    for (const char* t = text; *t; ++t) {
        for (int i = 0; i < font.count; ++i) {
            const Glyph& g = font.glyphs[i];
            if (g.ch != *t) continue;
            for (int y = 0; y < font.h; ++y)
                for (int x = 0; x < font.w; ++x)
                    if (g.rows[y][x] == '#') img.px[(size_t)(y0 + y) * img.w + button * BUTTON_W + x0 + x] = opaque(c);
        }
        x0 += font.w + 1;
    }
}

// Sign shapes: an octagon and a navigation arrow, in button pixels.
static bool octagon_inside(double x, double y) {
    double dx = x - 8.0, dy = y - 8.5;
    double ax = dx < 0 ? -dx : dx, ay = dy < 0 ? -dy : dy;
    return ax <= 7.5 && ay <= 7.5 && ax + ay <= 11.0;
}

static Rgba octagon(double x, double y, Rgb fill, Rgb edge) {
    if (!octagon_inside(x, y)) return Rgba{0, 0, 0, 0};
    bool rim = !octagon_inside(x - 1, y) || !octagon_inside(x + 1, y) || !octagon_inside(x, y - 1) ||
               !octagon_inside(x, y + 1);
    Rgb c = mix(scale(fill, 1.25), fill, clamp01((y - 1) / 15));
    return opaque(rim ? edge : c);
}

// A disc like a piece, for the side-to-move button.
static Rgba disc(double x, double y, const PieceStyle& s) {
    PieceShape shape{8.0, 8.0, 6.6, 1.2, false};
    Rgba p = piece(s, shape, x, y);
    double dx = x - 8.0, dy = y - 8.0;
    double sy = dy < 0 ? dy : dy > 1.2 ? dy - 1.2 : 0;
    double d = std::sqrt(dx * dx + sy * sy);
    if (d > 6.6 && d <= 7.6) return opaque(rgb(40, 30, 30));
    if (d > 6.6) return Rgba{0, 0, 0, 0};
    return Rgba{p.r / p.a, p.g / p.a, p.b / p.a, 1};
}

// Triangles pointing left (dir -1) or right (dir 1), one or two, with or
// without a bar at the tip, all centred in the button.
static bool arrow_inside(double x, double y, int dir, bool bar) {
    double u = dir > 0 ? x : BUTTON_W - x;  // 0 at the tail
    double v = y - 8.5;
    double av = v < 0 ? -v : v;
    if (bar) {
        if (u >= 11.5 && u <= 14.0 && av <= 6.0) return true;
        return u >= 2.0 && u <= 11.0 && av <= (11.0 - u) * 0.66;
    }
    return u >= 3.5 && u <= 12.5 && av <= (12.5 - u) * 0.66;
}

static Rgba arrow(double x, double y, int dir, bool bar) {
    if (!arrow_inside(x, y, dir, bar)) return Rgba{0, 0, 0, 0};
    bool rim = !arrow_inside(x - 1, y, dir, bar) || !arrow_inside(x + 1, y, dir, bar) ||
               !arrow_inside(x, y - 1, dir, bar) || !arrow_inside(x, y + 1, dir, bar);
    Rgb c = mix(rgb(110, 170, 245), rgb(24, 76, 170), clamp01((y - 3) / 11));
    return opaque(rim ? rgb(12, 40, 100) : c);
}

static Rgba button_sample(int button, double x, double y) {
    switch (button) {
        case 1: return arrow(x, y, -1, true);
        case 2: return arrow(x, y, -1, false);
        case 3: return arrow(x, y, 1, false);
        case 4: return arrow(x, y, 1, true);
        case 5: return disc(x, y, RED_PIECE);
        case 6: return disc(x, y, SILVER_PIECE);
        case 7: return octagon(x, y, rgb(200, 24, 24), rgb(110, 0, 0));
        case 8: return octagon(x, y, rgb(30, 160, 50), rgb(0, 80, 16));
        default: return Rgba{0, 0, 0, 0};
    }
}

// The ten images side by side. Pixels a shape covers at least half become
// its colour, all others the key colour, so edges stay crisp on any button face.
static Image render_toolbar(Rgb key) {
    Image img = make_image(BUTTON_W * BUTTONS, BUTTON_H);
    for (int b = 0; b < BUTTONS; ++b)
        for (int y = 0; y < BUTTON_H; ++y)
            for (int x = 0; x < BUTTON_W; ++x) {
                Rgba sum{0, 0, 0, 0};
                for (int sy = 0; sy < SUPER; ++sy)
                    for (int sx = 0; sx < SUPER; ++sx) {
                        Rgba s = button_sample(b, x + (sx + 0.5) / SUPER, y + (sy + 0.5) / SUPER);
                        sum = Rgba{sum.r + s.r, sum.g + s.g, sum.b + s.b, sum.a + s.a};
                    }
                Rgba& out = img.px[(size_t)y * img.w + b * BUTTON_W + x];
                out = sum.a >= SUPER * SUPER / 2.0 ? Rgba{sum.r / sum.a, sum.g / sum.a, sum.b / sum.a, 1} : opaque(key);
            }
    stamp_text(img, 0, LARGE_FONT, "S", 4, 3, rgb(20, 70, 200));
    stamp_text(img, 9, MEDIUM_FONT, "SE", 3, 5, rgb(20, 70, 200));
    stamp_text(img, 7, SMALL_FONT, "STOP", 1, 6, rgb(255, 255, 255));
    stamp_text(img, 8, MEDIUM_FONT, "GO", 4, 5, rgb(255, 255, 255));
    return img;
}

// ---------------------------------------------------------------- icon

// A silver man behind a red king, on a transparent background.
static Image render_icon(int size) {
    Image img = make_image(size, size);
    double s = size;
    PieceShape back{s * 0.60, s * 0.36, s * 0.30, s * 0.06, false};
    PieceShape front{s * 0.42, s * 0.55, s * 0.37, s * 0.07, true};
    int super = size <= 16 ? 8 : SUPER;
    for (int y = 0; y < size; ++y)
        for (int x = 0; x < size; ++x) {
            Rgba sum{0, 0, 0, 0};
            for (int sy = 0; sy < super; ++sy)
                for (int sx = 0; sx < super; ++sx) {
                    double px = x + (sx + 0.5) / super, py = y + (sy + 0.5) / super;
                    Rgba c = over(piece(RED_PIECE, front, px, py), piece(SILVER_PIECE, back, px, py));
                    sum = Rgba{sum.r + c.r, sum.g + c.g, sum.b + c.b, sum.a + c.a};
                }
            double n = super * super;
            img.px[(size_t)y * size + x] = Rgba{sum.r / n, sum.g / n, sum.b / n, sum.a / n};
        }
    return img;
}

// ---------------------------------------------------------------- sound

constexpr int SAMPLE_RATE = 22050;

// Two bell strikes a fifth apart, each a few inharmonic partials with their
// own decay, faded to silence at the end.
static std::vector<int16_t> render_chime() {
    const int total = SAMPLE_RATE * 3 / 10;
    struct Strike {
        double start, freq, gain;
    };
    const Strike strikes[] = {{0.0, 1046.5, 0.55}, {0.085, 1568.0, 0.45}};
    const double partials[][3] = {{1.0, 1.0, 9.0}, {2.0, 0.35, 16.0}, {2.76, 0.18, 24.0}, {5.4, 0.06, 40.0}};
    std::vector<double> mixbuf(total, 0.0);
    for (const Strike& st : strikes) {
        int first = (int)(st.start * SAMPLE_RATE);
        for (const auto& p : partials) {
            // Exponential decay by repeated multiplication with 1 - rate/fs.
            double env = 1, step = 1 - p[2] / SAMPLE_RATE;
            for (int i = first; i < total; ++i) {
                double t = (double)(i - first) / SAMPLE_RATE;
                double attack = t < 0.004 ? t / 0.004 : 1;
                mixbuf[i] += st.gain * p[1] * env * attack * sin_d(2 * PI * st.freq * p[0] * t);
                env *= step;
            }
        }
    }
    std::vector<int16_t> out(total);
    for (int i = 0; i < total; ++i) {
        double tail = (double)(total - i) / (SAMPLE_RATE * 0.05);
        double v = mixbuf[i] * 0.55 * (tail < 1 ? tail : 1);
        if (v > 1) v = 1;
        if (v < -1) v = -1;
        out[i] = (int16_t)(v * 32767 + (v >= 0 ? 0.5 : -0.5));
    }
    return out;
}

// ---------------------------------------------------------------- file formats

struct Bytes {
    std::vector<u8> data;
};

static void put8(Bytes& b, u32 v) { b.data.push_back((u8)v); }
static void put16(Bytes& b, u32 v) {
    put8(b, v);
    put8(b, v >> 8);
}
static void put32(Bytes& b, u32 v) {
    put16(b, v);
    put16(b, v >> 16);
}
static void put_text(Bytes& b, const char* s) {
    while (*s) put8(b, (u8)*s++);
}

static u8 to_byte(double v) { return (u8)(clamp01(v) * 255 + 0.5); }

static void put_info_header(Bytes& b, int w, int h, int bits, u32 image_size, u32 colours) {
    put32(b, 40);
    put32(b, (u32)w);
    put32(b, (u32)h);
    put16(b, 1);
    put16(b, (u32)bits);
    put32(b, 0);  // BI_RGB
    put32(b, image_size);
    put32(b, 2835);  // 72 dpi
    put32(b, 2835);
    put32(b, colours);
    put32(b, 0);
}

// 24-bit BI_RGB, bottom-up: what LoadImage, LoadBitmap and windres all take.
static Bytes bmp24(const Image& img) {
    u32 stride = (u32)(img.w * 3 + 3) & ~3u;
    u32 size = stride * (u32)img.h;
    Bytes b;
    put_text(b, "BM");
    put32(b, 14 + 40 + size);
    put32(b, 0);
    put32(b, 14 + 40);
    put_info_header(b, img.w, img.h, 24, size, 0);
    for (int y = img.h - 1; y >= 0; --y) {
        for (int x = 0; x < img.w; ++x) {
            const Rgba& p = img.px[(size_t)y * img.w + x];
            put8(b, to_byte(p.b));
            put8(b, to_byte(p.g));
            put8(b, to_byte(p.r));
        }
        for (u32 i = (u32)img.w * 3; i < stride; ++i) put8(b, 0);
    }
    return b;
}

// 8-bit with a colour table, so that the toolbar's mapping of the grey key
// to the button face works. Colours are rounded until they fit the table;
// the key keeps an entry of its own.
static Bytes bmp8(const Image& img, Rgb key) {
    u32 key_c = (u32)to_byte(key.r) << 16 | (u32)to_byte(key.g) << 8 | to_byte(key.b);
    std::vector<u32> table;
    std::vector<u8> index(img.px.size());
    for (int shift = 0; shift < 8; ++shift) {
        table.assign(1, key_c);
        bool fits = true;
        for (size_t i = 0; i < img.px.size() && fits; ++i) {
            const Rgba& p = img.px[i];
            u32 c = (u32)to_byte(p.r) << 16 | (u32)to_byte(p.g) << 8 | to_byte(p.b);
            if (c != key_c && shift > 0) {
                u32 mask = (0xffu << shift) & 0xffu;
                c &= mask << 16 | mask << 8 | mask;
                if (c == key_c) c ^= 1u << shift;  // a shape pixel never turns into the key
            }
            size_t k = 0;
            while (k < table.size() && table[k] != c) ++k;
            if (k == table.size()) {
                if (table.size() == 256) {
                    fits = false;
                    break;
                }
                table.push_back(c);
            }
            index[i] = (u8)k;
        }
        if (fits) break;
    }
    u32 stride = (u32)(img.w + 3) & ~3u;
    u32 size = stride * (u32)img.h;
    Bytes b;
    put_text(b, "BM");
    put32(b, 14 + 40 + 1024 + size);
    put32(b, 0);
    put32(b, 14 + 40 + 1024);
    put_info_header(b, img.w, img.h, 8, size, 256);
    for (int i = 0; i < 256; ++i) {
        u32 c = i < (int)table.size() ? table[i] : 0;
        put8(b, c & 0xff);
        put8(b, c >> 8 & 0xff);
        put8(b, c >> 16 & 0xff);
        put8(b, 0);
    }
    for (int y = img.h - 1; y >= 0; --y) {
        for (int x = 0; x < img.w; ++x) put8(b, index[(size_t)y * img.w + x]);
        for (u32 i = (u32)img.w; i < stride; ++i) put8(b, 0);
    }
    return b;
}

// An icon file of 32-bit images with straight alpha and an AND mask.
static Bytes ico(const std::vector<Image>& images) {
    Bytes b;
    put16(b, 0);
    put16(b, 1);
    put16(b, (u32)images.size());
    u32 offset = 6 + 16 * (u32)images.size();
    std::vector<Bytes> bodies;
    for (const Image& img : images) {
        u32 mask_stride = (u32)((img.w + 31) / 32 * 4);
        u32 size = (u32)(img.w * img.h * 4) + mask_stride * (u32)img.h;
        Bytes body;
        put_info_header(body, img.w, img.h * 2, 32, size, 0);
        for (int y = img.h - 1; y >= 0; --y)
            for (int x = 0; x < img.w; ++x) {
                const Rgba& p = img.px[(size_t)y * img.w + x];
                double a = p.a > 0 ? p.a : 1;
                put8(body, to_byte(p.b / a));
                put8(body, to_byte(p.g / a));
                put8(body, to_byte(p.r / a));
                put8(body, to_byte(p.a));
            }
        for (int y = img.h - 1; y >= 0; --y) {
            std::vector<u8> row(mask_stride, 0);
            for (int x = 0; x < img.w; ++x)
                if (img.px[(size_t)y * img.w + x].a < 0.5) row[x / 8] |= (u8)(0x80 >> (x % 8));
            for (u8 v : row) put8(body, v);
        }
        put8(b, (u32)img.w);
        put8(b, (u32)img.h);
        put8(b, 0);
        put8(b, 0);
        put16(b, 1);
        put16(b, 32);
        put32(b, (u32)body.data.size());
        put32(b, offset);
        offset += (u32)body.data.size();
        bodies.push_back(body);
    }
    for (const Bytes& body : bodies) b.data.insert(b.data.end(), body.data.begin(), body.data.end());
    return b;
}

// 16-bit PCM, mono.
static Bytes wav(const std::vector<int16_t>& samples) {
    u32 size = (u32)samples.size() * 2;
    Bytes b;
    put_text(b, "RIFF");
    put32(b, 36 + size);
    put_text(b, "WAVEfmt ");
    put32(b, 16);
    put16(b, 1);
    put16(b, 1);
    put32(b, SAMPLE_RATE);
    put32(b, SAMPLE_RATE * 2);
    put16(b, 2);
    put16(b, 16);
    put_text(b, "data");
    put32(b, size);
    for (int16_t s : samples) put16(b, (u16)s);
    return b;
}

static int write_file(const std::string& folder, const char* name, const Bytes& b) {
    std::string path = folder + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f) {
        std::fprintf(stderr, "make_assets: cannot create %s\n", path.c_str());
        return 1;
    }
    bool ok = std::fwrite(b.data.data(), 1, b.data.size(), f) == b.data.size();
    ok = std::fclose(f) == 0 && ok;
    if (!ok) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", path.c_str());
        return 1;
    }
    std::printf("%-12s %6zu bytes\n", name, b.data.size());
    return 0;
}

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: make_assets FOLDER\n");
        return 2;
    }
    std::string folder = argv[1];
    struct Square {
        const char* name;
        SquareKind kind;
    };
    const Square squares[] = {
        {"Bcheck.bmp", RED_MAN},      {"Bking.bmp", RED_KING},        {"Wcheck.bmp", SILVER_MAN},
        {"Wking.bmp", SILVER_KING},   {"Bsquare.bmp", DARK_SQUARE},   {"Wsquare.bmp", LIGHT_SQUARE},
    };
    int failed = 0;
    for (const Square& sq : squares) failed |= write_file(folder, sq.name, bmp24(render_square(sq.kind)));
    const Rgb key = rgb(192, 192, 192);
    failed |= write_file(folder, "toolbar.bmp", bmp8(render_toolbar(key), key));
    failed |= write_file(folder, "velmora.ico", ico({render_icon(16), render_icon(32), render_icon(48)}));
    failed |= write_file(folder, "start.wav", wav(render_chime()));
    return failed;
}
