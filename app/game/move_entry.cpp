/*
 * Turns clicks on the board into a legal move and edits positions in Setup mode. pixel_to_square
 * gives a square index, enter_click adds it to the shared highlight_squares, and find_clicked_move
 * counts the legal moves that agree best with all squares in that list. The LegalMoves passed in
 * must have been generated for the same position and side, because moves are decoded against both.
 * The Setup functions work on a Position alone and leave the click list as it is.
 */
#include "app/game/move_entry.h"

SquareList highlight_squares;

SquareList* init_square_list(SquareList* list) {
    list->count = 0;
    return list;
}

void highlight_clear() { init_square_list(&highlight_squares); }

int highlight_count() { return highlight_squares.count; }

int highlight_square_at(int i) { return i >= 0 && i < highlight_squares.count ? highlight_squares.square[i] : -1; }

void add_highlight_square(int square_index) {
    if (highlight_squares.count >= HIGHLIGHT_CAPACITY) return;
    highlight_squares.square[highlight_squares.count++] = (i8)square_index;
}

int count_highlight_square(int square_index) {
    int n = 0;
    for (int i = 0; i < highlight_squares.count; ++i) n += highlight_squares.square[i] == square_index;
    return n;
}

int pixel_to_square(int x, int y, int square_size, bool inverted) {
    if (square_size <= 0) return -1;
    int side = 10 * square_size;
    if (x < 0 || y < 0 || x >= side || y >= side) return -1;
    int c = x / square_size;
    int r = y / square_size;
    if (inverted) {
        c = 9 - c;
        r = 9 - r;
    }
    // Dark cells have an odd row plus column, and each row holds five of them. Row 0, column 1
    // gives 1 / 2 = 0, row 1, column 0 gives 10 / 2 = 5, and row 9, column 8 gives 98 / 2 = 49.
    if ((r + c) % 2 == 0) return -1;
    return (c + 10 * r) / 2;
}

// Mirrors with the same 9 - n as pixel_to_square, so what is drawn in a cell lies where clicks on
// it are found.
void cell_origin(int row, int column, int square_size, bool inverted, int* x, int* y) {
    if (inverted) {
        row = 9 - row;
        column = 9 - column;
    }
    *x = column * square_size;
    *y = row * square_size;
}

int square_size_for_extent(int extent) {
    // An extent of 404 gives 40 and one of 405 gives 41.
    int n = (extent + 5) / 10;
    return n < MIN_BOARD_SQUARE_SIZE ? MIN_BOARD_SQUARE_SIZE : n;
}

void generate_moves_with_paths(const Position& pos, Color side, LegalMoves& moves) {
    gen_captures_with_paths(pos, moves.list, side, moves.paths);
    if (moves.list.count > 0) {
        moves.jumps = moves.paths[0].steps;
        return;
    }
    moves.jumps = 0;
    gen_noncaptures(pos, moves.list, side);
}

bool is_move_from_square(int square_index, const Position& pos, Color side, const LegalMoves& moves) {
    u64 bit = square_to_mask_table[square_index];
    for (u32 i = 0; i < moves.list.count; ++i) {
        u64 from, to;
        move_from_to_bits(moves.jumps, (int)i, side, pos, moves.list, moves.paths, from, to);
        if (from & bit) return true;
    }
    return false;
}

bool move_matches_clicked_squares(int index, const Position& pos, Color side, const LegalMoves& moves,
                                  int* matched) {
    u64 from, to;
    move_from_to_bits(moves.jumps, index, side, pos, moves.list, moves.paths, from, to);
    *matched = 0;
    for (int i = 0; i < highlight_squares.count; ++i) {
        int h = highlight_squares.square[i];
        u64 bit = square_to_mask_table[h];
        // A square that is both start and end of a move counts once per entry in the list, so
        // clicking it twice scores 2.
        if ((bit & from) || (bit & to)) {
            ++*matched;
        } else if (moves.jumps > 0 && (capture_path_has_square(moves.jumps, index, side, moves.paths, bit) ||
                                       capture_path_matches(moves.jumps, index, side, moves.paths, h + 1))) {
            // Captured pieces and squares on the way narrow the choice without counting.
        } else {
            return false;
        }
    }
    return true;
}

int find_clicked_move(const Position& pos, Color side, const LegalMoves& moves, int* index) {
    int best = 0, count = 0;
    for (u32 i = 0; i < moves.list.count; ++i) {
        int m;
        if (!move_matches_clicked_squares((int)i, pos, side, moves, &m)) continue;
        // A better score discards the moves counted so far: scores of 1, 2 and 2 end with a count
        // of 2 and the index of the third move. As best starts at 0, moves touched only on their
        // way are counted too.
        if (m > best) {
            best = m;
            count = 1;
            *index = (int)i;
        } else if (m == best) {
            ++count;
            *index = (int)i;
        }
    }
    return count;
}

ClickOutcome enter_click(int s, const Position& pos, Color side, const LegalMoves& moves, int* move_index) {
    if (s < 0) {
        highlight_clear();
        return CLICK_CLEARED;
    }
    int seen = count_highlight_square(s);
    if (seen >= 2) return CLICK_IGNORED;
    // A second click on a square is accepted only if a move starts there, which allows a capture
    // that ends on its own starting square to be entered.
    if (seen == 1 && !is_move_from_square(s, pos, side, moves)) return CLICK_IGNORED;
    add_highlight_square(s);
    int n = find_clicked_move(pos, side, moves, move_index);
    if (n == 1) return CLICK_PLAY;
    if (n > 1) return CLICK_PENDING;
    // Nothing fits together with the earlier clicks: start again from this square.
    highlight_clear();
    add_highlight_square(s);
    n = find_clicked_move(pos, side, moves, move_index);
    if (n == 1) return CLICK_PLAY;
    if (n > 1) return CLICK_PENDING;
    highlight_clear();
    return CLICK_CLEARED;
}

static void cycle(Position& pos, int square_index, u64& own, u64& other, u64 crowning_row) {
    u64 bit = square_to_mask_table[square_index];
    if (own & bit) {
        if (pos.kings & bit) {
            own &= ~bit;
            pos.kings &= ~bit;
        } else {
            pos.kings |= bit;
        }
        return;
    }
    other &= ~bit;
    // One kings mask serves both colours. Without clearing the bit, a man replacing an opposing
    // king would itself become a king.
    pos.kings &= ~bit;
    own |= bit;
    if (bit & crowning_row) pos.kings |= bit;
}

void setup_cycle_black(Position& pos, int square_index) {
    cycle(pos, square_index, pos.black, pos.white, BLACK_PROMOTION_MASK);
}

void setup_cycle_white(Position& pos, int square_index) {
    cycle(pos, square_index, pos.white, pos.black, WHITE_PROMOTION_MASK);
}
