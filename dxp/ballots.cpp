/*
 * Plays every legal move from the standard start two or three plies deep, drops the openings
 * listed in the exclusion tables and hands out the rest by index. moves_from turns each generated
 * position into a Ply with its squares, build_openings nests those lists, and excluded compares
 * the squares with the table rows. Each ballot function keeps its own list, built on its first
 * call. A ballot's number is its place in that list, so a change in the order of gen_legal_moves
 * or in a table renumbers the ballots.
 */
#include "dxp/ballots.h"

#include <cstdio>
#include <vector>

#include "engine/movegen.h"
#include "engine/notation.h"

// 31-27 16-21 and 32-27 16-21.
const i8 two_move_exclusions[2][4] = {{31, 27, 16, 21}, {32, 27, 16, 21}};

// White, Black, White from the standard start.
const i8 three_move_exclusions[164][6] = {
    {31, 27, 16, 21, 27, 16}, {31, 27, 17, 22, 27, 21}, {31, 27, 18, 23, 27, 22}, {31, 27, 18, 23, 32, 28},
    {31, 27, 18, 23, 27, 21}, {31, 27, 18, 23, 37, 31}, {31, 27, 19, 23, 27, 22}, {31, 27, 19, 24, 27, 22},
    {31, 27, 19, 24, 27, 21}, {31, 27, 19, 24, 35, 30}, {31, 27, 20, 25, 27, 22}, {31, 27, 20, 25, 27, 21},
    {31, 27, 17, 21, 27, 22}, {31, 27, 17, 21, 32, 28}, {31, 27, 19, 23, 32, 28}, {31, 27, 19, 23, 27, 21},
    {31, 27, 20, 24, 27, 22}, {31, 27, 20, 24, 27, 21}, {31, 27, 20, 24, 35, 30}, {32, 28, 16, 21, 28, 23},
    {32, 28, 16, 21, 31, 27}, {32, 28, 16, 21, 35, 30}, {32, 28, 18, 23, 31, 27}, {32, 28, 18, 23, 37, 32},
    {32, 28, 18, 23, 28, 22}, {32, 28, 19, 24, 28, 23}, {32, 28, 19, 24, 33, 29}, {32, 28, 19, 24, 35, 30},
    {32, 28, 20, 25, 28, 23}, {32, 28, 20, 25, 35, 30}, {32, 28, 17, 21, 28, 23}, {32, 28, 17, 21, 31, 27},
    {32, 28, 17, 21, 35, 30}, {32, 28, 18, 22, 28, 23}, {32, 28, 18, 22, 33, 29}, {32, 28, 18, 22, 35, 30},
    {32, 28, 20, 24, 28, 23}, {32, 28, 20, 24, 33, 29}, {32, 28, 20, 24, 28, 22}, {32, 28, 20, 24, 35, 30},
    {33, 29, 16, 21, 29, 24}, {33, 29, 16, 21, 29, 23}, {33, 29, 16, 21, 35, 30}, {33, 29, 17, 22, 29, 24},
    {33, 29, 17, 22, 32, 28}, {33, 29, 17, 22, 35, 30}, {33, 29, 19, 24, 32, 28}, {33, 29, 19, 24, 29, 23},
    {33, 29, 19, 24, 35, 30}, {33, 29, 20, 25, 34, 30}, {33, 29, 17, 21, 29, 24}, {33, 29, 17, 21, 35, 30},
    {33, 29, 18, 22, 29, 24}, {33, 29, 18, 22, 32, 28}, {33, 29, 18, 22, 29, 23}, {33, 29, 18, 22, 35, 30},
    {33, 29, 18, 22, 39, 33}, {33, 29, 19, 23, 29, 24}, {33, 29, 19, 23, 34, 30}, {34, 30, 17, 22, 30, 24},
    {34, 30, 18, 23, 33, 29}, {34, 30, 20, 25, 33, 29}, {34, 30, 19, 23, 33, 29}, {34, 30, 19, 23, 30, 24},
    {31, 26, 17, 22, 26, 21}, {31, 26, 17, 22, 36, 31}, {31, 26, 18, 23, 26, 21}, {31, 26, 19, 24, 26, 21},
    {31, 26, 19, 24, 35, 30}, {31, 26, 20, 25, 26, 21}, {31, 26, 18, 22, 26, 21}, {31, 26, 19, 23, 26, 21},
    {31, 26, 20, 24, 26, 21}, {31, 26, 20, 24, 35, 30}, {32, 27, 16, 21, 27, 16}, {32, 27, 17, 22, 27, 21},
    {32, 27, 18, 23, 27, 22}, {32, 27, 18, 23, 37, 32}, {32, 27, 18, 23, 27, 21}, {32, 27, 18, 23, 33, 28},
    {32, 27, 19, 24, 27, 21}, {32, 27, 19, 24, 35, 30}, {32, 27, 20, 25, 27, 21}, {32, 27, 17, 21, 33, 28},
    {32, 27, 19, 23, 27, 21}, {32, 27, 19, 23, 33, 28}, {32, 27, 20, 24, 27, 22}, {32, 27, 20, 24, 27, 21},
    {32, 27, 20, 24, 35, 30}, {33, 28, 16, 21, 28, 23}, {33, 28, 16, 21, 28, 22}, {33, 28, 16, 21, 32, 27},
    {33, 28, 16, 21, 35, 30}, {33, 28, 18, 23, 28, 22}, {33, 28, 18, 23, 32, 27}, {33, 28, 19, 24, 28, 23},
    {33, 28, 19, 24, 28, 22}, {33, 28, 19, 24, 34, 29}, {33, 28, 19, 24, 35, 30}, {33, 28, 20, 25, 28, 22},
    {33, 28, 20, 25, 35, 30}, {33, 28, 17, 21, 32, 27}, {33, 28, 17, 21, 35, 30}, {33, 28, 18, 22, 28, 23},
    {33, 28, 18, 22, 34, 29}, {33, 28, 18, 22, 35, 30}, {33, 28, 18, 22, 39, 33}, {33, 28, 20, 24, 28, 23},
    {33, 28, 20, 24, 28, 22}, {33, 28, 20, 24, 34, 29}, {33, 28, 20, 24, 35, 30}, {33, 29, 17, 22, 29, 23},
    {34, 29, 16, 21, 29, 23}, {34, 29, 16, 21, 35, 30}, {34, 29, 17, 22, 29, 24}, {34, 29, 17, 22, 29, 23},
    {34, 29, 17, 22, 33, 28}, {34, 29, 17, 22, 35, 30}, {34, 29, 19, 24, 29, 23}, {34, 29, 19, 24, 33, 28},
    {34, 29, 19, 24, 35, 30}, {34, 29, 20, 25, 35, 30}, {34, 29, 17, 21, 29, 23}, {34, 29, 17, 21, 35, 30},
    {34, 29, 18, 22, 39, 34}, {34, 29, 18, 22, 29, 23}, {34, 29, 18, 22, 33, 28}, {34, 29, 18, 22, 35, 30},
    {34, 29, 19, 23, 29, 24}, {34, 29, 19, 23, 35, 30}, {35, 30, 16, 21, 32, 28}, {35, 30, 16, 21, 33, 29},
    {35, 30, 16, 21, 33, 28}, {35, 30, 16, 21, 34, 29}, {35, 30, 17, 22, 32, 28}, {35, 30, 17, 22, 33, 29},
    {35, 30, 17, 22, 33, 28}, {35, 30, 17, 22, 34, 29}, {35, 30, 18, 23, 33, 29}, {35, 30, 18, 23, 34, 29},
    {35, 30, 20, 25, 32, 28}, {35, 30, 20, 25, 30, 24}, {35, 30, 20, 25, 33, 28}, {35, 30, 20, 25, 34, 29},
    {35, 30, 17, 21, 32, 28}, {35, 30, 17, 21, 33, 29}, {35, 30, 17, 21, 31, 26}, {35, 30, 17, 21, 33, 28},
    {35, 30, 17, 21, 34, 29}, {35, 30, 18, 22, 32, 28}, {35, 30, 18, 22, 33, 29}, {35, 30, 18, 22, 32, 27},
    {35, 30, 18, 22, 33, 28}, {35, 30, 18, 22, 34, 29}, {35, 30, 19, 23, 30, 24}, {35, 30, 19, 23, 33, 28},
    {35, 30, 19, 23, 34, 29}, {35, 30, 20, 24, 31, 27}, {35, 30, 20, 24, 32, 28}, {35, 30, 20, 24, 33, 29},
    {35, 30, 20, 24, 31, 26}, {35, 30, 20, 24, 32, 27}, {35, 30, 20, 24, 33, 28}, {35, 30, 20, 24, 34, 29},
};

namespace {
// The position is kept with the squares because the next ply is generated from it and the move
// text is made from it.
struct Ply {
    Position after;
    int from;
    int to;
};
// The position is the one after the last ply; in an opening of two plies the third Ply stays
// zeroed.
struct Opening {
    Position position;
    Ply plies[3];
};
}  // namespace

// Gives 0, a number no table row contains, for an empty set, so bit_to_square is never asked about
// one.
static int square_of(u64 bits) { return bits ? bit_to_square(bits) : 0; }

// The generator yields positions, not moves, so the squares come from comparing the mover's own
// pieces: the square that empties is `from`, the one that fills is `to`. For 32-28, `was & ~now`
// leaves 32 and `now & ~was` leaves 28. Captured pieces belong to the other side and do not
// disturb this. A capture ending where it began would give 0 and 0.
static Ply ply_of(const Position& before, const Position& after, Color mover) {
    u64 was = mover == WHITE ? before.white : before.black;
    u64 now = mover == WHITE ? after.white : after.black;
    return Ply{after, square_of(was & ~now), square_of(now & ~was)};
}

// Every legal continuation of the position for `side`, in generation order.
static void moves_from(const Position& p, Color side, std::vector<Ply>& out) {
    MoveList list;
    gen_legal_moves(p, list, side);
    // build_openings passes the same vectors again for each branch, so the moves of the previous
    // branch must go first.
    out.clear();
    for (u32 i = 0; i < list.count; ++i) out.push_back(ply_of(p, list.moves[i], side));
}

// Any count other than 2 is compared as three plies, so the caller must then have filled all
// three.
static bool excluded(const Ply* plies, int count) {
    if (count == 2) {
        for (const auto& row : two_move_exclusions)
            if (plies[0].from == row[0] && plies[0].to == row[1] && plies[1].from == row[2] && plies[1].to == row[3])
                return true;
        return false;
    }
    for (const auto& row : three_move_exclusions) {
        bool same = true;
        // Ply k sits at row[2 * k] and row[2 * k + 1]: the row {31, 27, 16, 21, 27, 16} matches
        // 31-27, 16-21 and then 27 to 16. Only the two squares count, not what was captured.
        for (int k = 0; k < 3 && same; ++k) same = plies[k].from == row[2 * k] && plies[k].to == row[2 * k + 1];
        if (same) return true;
    }
    return false;
}

// The openings of `plies` plies that are not excluded, built once.
static std::vector<Opening> build_openings(int plies) {
    std::vector<Opening> out;
    // One vector for each depth: the outer loops still hold references into `first` and `second`
    // while the deeper list is refilled.
    std::vector<Ply> first, second, third;
    Position start = start_position();
    moves_from(start, WHITE, first);
    for (const Ply& a : first) {
        moves_from(a.after, BLACK, second);
        for (const Ply& b : second) {
            if (plies == 2) {
                Opening o{b.after, {a, b, {}}};
                if (!excluded(o.plies, 2)) out.push_back(o);
                // With two plies wanted, the third is never generated.
                continue;
            }
            moves_from(b.after, WHITE, third);
            for (const Ply& c : third) {
                Opening o{c.after, {a, b, c}};
                if (!excluded(o.plies, 3)) out.push_back(o);
            }
        }
    }
    return out;
}

int two_move_ballot(int i, Ballot* out) {
    // The language runs this initialisation once, even when several threads make the first call
    // together.
    static const std::vector<Opening> openings = build_openings(2);
    // The bound is the length of the list actually built, not the constant in the header; on a bad
    // index `out` is left untouched.
    if (i < 0 || (size_t)i >= openings.size()) return 1;
    const Opening& o = openings[(size_t)i];
    out->position = o.position;
    out->side = WHITE;
    // The hyphen can be fixed here: after one White move from the start the two sides are still
    // not in contact, so neither ply can be a capture.
    snprintf(out->name, sizeof out->name, "%d-%d %d-%d", o.plies[0].from, o.plies[0].to, o.plies[1].from,
             o.plies[1].to);
    return 0;
}

// Works as two_move_ballot does, but the third ply can be a capture, so the name is made from the
// positions rather than from the stored squares.
int three_move_ballot(int i, Ballot* out) {
    static const std::vector<Opening> openings = build_openings(3);
    if (i < 0 || (size_t)i >= openings.size()) return 1;
    const Opening& o = openings[(size_t)i];
    out->position = o.position;
    out->side = BLACK;
    // Each ply has its own buffer, since all three texts must still exist when the name is put
    // together below.
    char texts[3][MOVE_TEXT_SIZE];
    Position before = start_position();
    const char* t[3];
    for (int k = 0; k < 3; ++k) {
        t[k] = move_text_from_positions(texts[k], before, o.plies[k].after);
        // Each text describes the step between two neighbouring positions, so `before` has to move
        // on with the ply.
        before = o.plies[k].after;
    }
    snprintf(out->name, sizeof out->name, "%s %s %s", t[0], t[1], t[2]);
    return 0;
}
