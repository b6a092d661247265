// perft [--fen FEN] [--divide] DEPTH
// Counts the move sequences from a position for depths 1..DEPTH and prints the
// time and speed of each; --divide also prints every root move's count at DEPTH.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "engine/notation.h"
#include "engine/perft.h"

// Reads "W:W31,32,K45:B1,2" (side to move first; kings prefixed K; a-b ranges
// allowed). Returns 0 on success.
static int parse_fen(const char* text, Position& pos, Color& side) {
    // Clears the caller's board, which main has filled with the start position, so only the listed
    // pieces remain. A later failure can leave pos and side half written; main then exits without
    // using them.
    pos = Position{0, 0, 0};
    const char* p = text;
    if (*p == 'W')
        side = WHITE;
    else if (*p == 'B')
        side = BLACK;
    else
        return 1;
    ++p;
    // Each pass reads one colour's section. The sections may come in either order, and one with no
    // squares, as in "W:W:B1", adds nothing.
    while (*p == ':') {
        ++p;
        u64* word;
        if (*p == 'W')
            word = &pos.white;
        else if (*p == 'B')
            word = &pos.black;
        else
            return 1;
        ++p;
        while (*p && *p != ':') {
            bool king = *p == 'K';
            if (king) ++p;
            char* end;
            long first = strtol(p, &end, 10);
            if (end == p) return 1;
            long last = first;
            p = end;
            if (*p == '-') {
                last = strtol(p + 1, &end, 10);
                if (end == p + 1) return 1;
                p = end;
            }
            // Checked before the loop so that square_mask gets only 1 to NUM_SQUARES; a reversed
            // range such as 35-31 is refused here too.
            if (first < 1 || last > NUM_SQUARES || first > last) return 1;
            for (long n = first; n <= last; ++n) {
                *word |= square_mask((int)n);
                // The K read before the first number covers the whole range: K1-3 sets three
                // kings.
                if (king) pos.kings |= square_mask((int)n);
            }
            if (*p == ',') ++p;
            else if (*p && *p != ':') return 1;
        }
    }
    // Text is left over here only when something other than a colon follows the side letter, as in
    // "Wx".
    if (*p || !is_legal_setup(pos)) return 1;
    return 0;
}

static double seconds_since(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Each generated move is itself the position after it, so it goes straight to perft with the other
// side to move and one ply less.
static void divide(const Position& pos, Color side, int depth) {
    MoveList list;
    gen_legal_moves(pos, list, side);
    u64 total = 0;
    for (u32 i = 0; i < list.count; ++i) {
        char text[MOVE_TEXT_SIZE];
        move_to_text(pos, list.moves[i], side, text);
        u64 n = perft(list.moves[i], 1 - side, depth - 1);
        total += n;
        printf("%-12s %llu\n", text, (unsigned long long)n);
    }
    printf("moves %u, total %llu\n", list.count, (unsigned long long)total);
}

int main(int argc, char** argv) {
    Position pos = start_position();
    Color side = WHITE;
    bool want_divide = false;
    // -1 means no depth read yet. A second number, an unknown option or a --fen without its value
    // sets it back to -1, which leads to the usage text.
    int depth = -1;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--fen") && i + 1 < argc) {
            if (parse_fen(argv[++i], pos, side)) {
                fprintf(stderr, "perft: cannot read FEN \"%s\"\n", argv[i]);
                return 2;
            }
        } else if (!strcmp(argv[i], "--divide")) {
            want_divide = true;
        } else if (depth < 0 && argv[i][0] >= '0' && argv[i][0] <= '9') {
            depth = atoi(argv[i]);
        } else {
            depth = -1;
            break;
        }
    }
    if (depth < 1) {
        fprintf(stderr, "usage: perft [--fen FEN] [--divide] DEPTH\n");
        return 2;
    }
    init_popcount();
    printf("popcnt %s\n", has_popcnt ? "yes" : "no");
    for (int d = 1; d <= depth; ++d) {
        auto start = std::chrono::steady_clock::now();
        u64 n = perft(pos, side, d);
        double t = seconds_since(start);
        // A shallow depth can finish within one clock tick; the t > 0 test then prints 0.0 instead
        // of dividing by zero. 5,000,000 leaves in 0.5 s print as 10.0.
        printf("perft(%d) = %llu  %.3f s  %.1f M leaves/s\n", d, (unsigned long long)n, t,
               t > 0 ? n / t / 1e6 : 0.0);
        // Shows each finished depth at once, even through a pipe, while the next, longer one runs.
        fflush(stdout);
    }
    if (want_divide) divide(pos, side, depth);
    return 0;
}
