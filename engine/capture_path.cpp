/*
 * Answers questions about recorded captures: where the piece started and landed, what it took, and
 * whether given squares describe it. Squares are not stored but found by comparing the boards of
 * neighbouring steps, in which the moving piece changes place and the taken piece is gone.
 * Matching a written path builds on the test for a single landing, which gives a king some freedom
 * on a straight line.
 */
#include "engine/capture_path.h"

#include "engine/capture_walk.h"

static u64 side_word(const Position& p, Color side) { return side == WHITE ? p.white : p.black; }
static u64 opponent_word(const Position& p, Color side) { return side == WHITE ? p.black : p.white; }

// The square the capturing piece reaches in jump j (1-based).
static u64 reached_in_jump(const CapturePath& path, int j, Color side) {
    // The side's only new square between two neighbouring steps is the landing, so j must be at
    // least 1.
    return side_word(path.step[j], side) & ~side_word(path.step[j - 1], side);
}

int gen_captures_with_paths(const Position& pos, MoveList& list, Color side, CapturePath* paths) {
    return side == WHITE ? CaptureWalk<WHITE, true>::run(pos, list, paths)
                         : CaptureWalk<BLACK, true>::run(pos, list, paths);
}

void move_from_to_bits(int jumps, int index, Color side, const Position& before, const MoveList& list,
                       const CapturePath* paths, u64& from, u64& to) {
    // A move without jumps has no path, so the boards before and after are compared and `paths` is
    // not read.
    if (jumps == 0) {
        u64 was = side_word(before, side);
        u64 now = side_word(list.moves[index], side);
        from = was & ~now;
        to = now & ~was;
        return;
    }
    const CapturePath& path = paths[index];
    // The first and last jumps are compared separately because a capture may end where it began,
    // and then the boards before and after show no difference for the moving piece.
    from = side_word(path.step[0], side) & ~side_word(path.step[1], side);
    to = reached_in_jump(path, jumps, side);
}

void move_from_to_index(const Position& before, const Position& after, Color side, int& from, int& to) {
    u64 was = side_word(before, side);
    u64 now = side_word(after, side);
    from = lsb_index(was & ~now);
    to = lsb_index(now & ~was);
}

int capture_path_has_square(int jumps, int index, Color side, const CapturePath* paths, u64 square_bit) {
    const CapturePath& path = paths[index];
    for (int j = 1; j <= jumps; ++j) {
        // Recorded steps drop each piece as soon as it is jumped, so the difference is the piece
        // taken in jump j.
        u64 taken = opponent_word(path.step[j - 1], side) & ~opponent_word(path.step[j], side);
        if (taken & square_bit) return 1;
    }
    return 0;
}

int capture_path_matches(int jumps, int index, Color side, const CapturePath* paths, int square) {
    // The last jump is left out, because the test looks at the landing after the one it checks.
    // With 3 jumps, j is 0 and 1, and step 3 is the last one read.
    for (int j = 0; j + 1 < jumps; ++j)
        if (capture_step_passes(paths[index], j, side, square)) return 1;
    return 0;
}

// The codes are those direction_between_squares returns, so the two must change together.
static u64 step_by(u64 m, int direction) {
    switch (direction) {
    case 0: return m << 6;
    case 1: return m << 5;
    case 2: return m >> 5;
    default: return m >> 6;
    }
}

// Here a is where the piece stands before the jump, b its recorded landing and c the landing after
// that. The caller must ensure that step jump + 2 exists.
int capture_step_passes(const CapturePath& path, int jump, Color side, int square) {
    // Squares come from files and clicks; a number off the board fits nothing.
    if (square < 1 || square > NUM_SQUARES) return 0;
    const Position& board = path.step[jump];
    u64 a = side_word(board, side) & ~side_word(path.step[jump + 1], side);
    u64 b = reached_in_jump(path, jump + 1, side);
    u64 c = reached_in_jump(path, jump + 2, side);
    int exact = b == square_mask(square);
    // A man has just one landing square, so only the recorded one fits.
    if (!(a & board.kings)) return exact;
    int d = direction_between_squares(bit_to_square(a), bit_to_square(b));
    // A king that turns does so on its recorded landing, which therefore must match exactly.
    if (d != direction_between_squares(bit_to_square(b), bit_to_square(c))) return exact;
    // Going on straight, any free square between the two pieces taken on the
    // line is a fair name for the first jump.
    u64 empty = ~(board.black | board.white) & BOARD_MASK;
    // Walks over free squares to the first piece taken, then over it. If the line reads king,
    // free, piece, free, free, piece, free, both squares between the pieces fit, though the path
    // records only the nearer one.
    u64 x = step_by(a, d);
    while (x & empty) x = step_by(x, d);
    if (!(x & (board.black | board.white))) return 0;
    x = step_by(x, d);
    for (; x & empty; x = step_by(x, d))
        if (x == square_mask(square)) return 1;
    return 0;
}

// Both squares must lie on one diagonal: only one of the two possible directions is walked, and a
// miss is taken to mean the other. The walk stops when the bit leaves the board mask.
int direction_between_squares(int a, int b) {
    u64 target = square_mask(b);
    if (b > a) {
        for (u64 x = square_mask(a) << 6; x & BOARD_MASK; x <<= 6)
            if (x == target) return 0;
        return 1;
    }
    for (u64 x = square_mask(a) >> 5; x & BOARD_MASK; x >>= 5)
        if (x == target) return 2;
    return 3;
}

static bool on_board(int square) { return square >= 1 && square <= NUM_SQUARES; }

// Each square in between takes the earliest jump left that it fits, which
// leaves the most jumps for the squares after it; a path with every landing
// thus has each square tested at its own jump.
static bool passes_in_order(const CapturePath& path, Color side, const u8* squares, int n) {
    int jump = 0;
    for (int k = 1; k + 1 < n; ++k) {
        while (jump + 1 < path.steps && !capture_step_passes(path, jump, side, squares[k])) ++jump;
        // The final jump is not available to a square in between, since its landing is the end
        // square. A 4-jump capture thus offers three landings, and a path of only start and end
        // passes without entering the loop.
        if (jump + 1 >= path.steps) return false;
        ++jump;
    }
    return true;
}

int find_capture_by_path(int count, Color side, const CapturePath* paths, const u8* squares, int n) {
    if (count <= 0 || n < 2 || !on_board(squares[0]) || !on_board(squares[n - 1])) return -1;
    // The capture walk keeps only captures of the greatest length, so the first path's jump count
    // holds for all of them.
    const int steps = paths[0].steps;
    if (n > steps + 1) return -1;
    const bool every_landing = n == steps + 1;
    const u64 from = square_mask(squares[0]), to = square_mask(squares[n - 1]);
    int found = -1;
    for (int i = 0; i < count; ++i) {
        const CapturePath& path = paths[i];
        if ((side_word(path.step[0], side) & ~side_word(path.step[1], side)) != from) continue;
        if (reached_in_jump(path, steps, side) != to) continue;
        if (!passes_in_order(path, side, squares, n)) continue;
        if (every_landing) return i;
        // A second fit makes a shortened path ambiguous, so neither capture is chosen.
        if (found >= 0) return -1;
        found = i;
    }
    return found;
}
