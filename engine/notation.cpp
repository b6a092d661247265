/*
 * Writes moves as text by comparing the position before with the one after. move_to_text looks the
 * move up among the legal ones, so it can tell when captures share both ends and need the whole
 * path. move_text_from_positions works from piece counts and changed squares, and generates
 * captures only when the mover's squares are unchanged.
 */
#include "engine/notation.h"

#include <cstdio>

static u64 side_word(const Position& p, Color side) { return side == WHITE ? p.white : p.black; }

static int append_square(char* text, int length, const char* format, u64 square) {
    return length + snprintf(text + length, MOVE_TEXT_SIZE - length, format, bit_to_square(square));
}

int move_to_text(const Position& before, const Position& after, Color side, char* text) {
    MoveList list;
    CapturePath paths[MAX_MOVES];
    int jumps = 0;
    // Under majority capture the listed captures all have the same number of jumps, so the first
    // path's count serves for each; 0 stands for a non-capture.
    if (gen_captures_with_paths(before, list, side, paths))
        jumps = paths[0].steps;
    else
        gen_noncaptures(before, list, side);
    u32 index = 0;
    while (index < list.count && !(list.moves[index] == after)) ++index;
    text[0] = 0;
    if (index == list.count) return 0;

    u64 from, to;
    move_from_to_bits(jumps, (int)index, side, before, list, paths, from, to);
    // The count includes the move itself, so 1 means no other move shares both ends.
    int sharing = 0;
    for (u32 i = 0; i < list.count; ++i) {
        u64 f, t;
        move_from_to_bits(jumps, (int)i, side, before, list, paths, f, t);
        sharing += f == from && t == to;
    }
    if (sharing > 1) {
        const CapturePath& path = paths[index];
        int length = append_square(text, 0, "%d", from);
        // A step's own pieces without those of the step before leave the square just landed on;
        // two jumps can give 32x23x14.
        for (int j = 1; j <= jumps; ++j)
            length = append_square(text, length, "x%d", side_word(path.step[j], side) & ~side_word(path.step[j - 1], side));
        return length;
    }
    return snprintf(text, MOVE_TEXT_SIZE, "%d%c%d", bit_to_square(from), jumps ? 'x' : '-', bit_to_square(to));
}

const char* move_text_from_positions(char* text, const Position& before, const Position& after) {
    int black_before = popcount64(before.black), black_after = popcount64(after.black);
    int white_before = popcount64(before.white), white_after = popcount64(after.white);
    bool capture = true;
    Color mover;
    // The side that lost pieces was captured from, so the other one moved; a side that gained
    // pieces fits no move.
    if (black_after < black_before)
        mover = WHITE;
    else if (white_after < white_before)
        mover = BLACK;
    else if (black_after > black_before || white_after > white_before)
        return "???";
    else {
        capture = false;
        mover = before.black != after.black ? BLACK : WHITE;
    }
    u64 was = side_word(before, mover);
    u64 now = side_word(after, mover);
    if (was != now) {
        snprintf(text, MOVE_TEXT_SIZE, "%d%c%d", bit_to_square(was & ~now), capture ? 'x' : '-',
                 bit_to_square(now & ~was));
        return text;
    }
    // The mover stands where it started: a capture that came round to its
    // origin, found among the captures by its result.
    MoveList list;
    CapturePath paths[MAX_MOVES];
    int n = gen_captures_with_paths(before, list, mover, paths);
    for (int i = 0; i < n; ++i) {
        if (!(list.moves[i] == after)) continue;
        u64 from, to;
        move_from_to_bits(paths[i].steps, i, mover, before, list, paths, from, to);
        snprintf(text, MOVE_TEXT_SIZE, "%dx%d", bit_to_square(from), bit_to_square(to));
        return text;
    }
    // Two equal positions end here too: a capture removes a piece, so none matches.
    return "???";
}
