// Entering moves on the board by clicks: which square a point of the board
// hits in either view, the squares clicked so far, the legal move they pick,
// and the Setup cycling of the pieces on a square.
#pragma once
#include "engine/capture_path.h"

constexpr int HIGHLIGHT_CAPACITY = 30;
// A square of 0 pixels would make every point hit square 0 (and divide by 0);
// the same floor as a stored square size is mended to.
constexpr int MIN_BOARD_SQUARE_SIZE = 16;

struct SquareList {
    i8 count;
    i8 square[HIGHLIGHT_CAPACITY];  // square indices 0..49, in the order added
};

// The squares framed on the board: the engine's last move, or the squares
// clicked while a move is being entered.
extern SquareList highlight_squares;

// Empties the list and returns it.
SquareList* init_square_list(SquareList* list);

void highlight_clear();
int highlight_count();
// The square index of entry i in the order added, -1 beyond the list.
int highlight_square_at(int i);
// Ignored when the list is full.
void add_highlight_square(int square_index);
int count_highlight_square(int square_index);

// Square index 0..49 of a point in the board's client area, or -1 for a light
// cell or a point outside the 10 x 10 cells.
int pixel_to_square(int x, int y, int square_size, bool inverted);
// Top left pixel of the cell at row, column (0..9, normal view).
void cell_origin(int row, int column, int square_size, bool inverted, int* x, int* y);
// Square size for a client extent: the nearest whole size (halves up), never
// below MIN_BOARD_SQUARE_SIZE.
int square_size_for_extent(int extent);

struct LegalMoves {
    MoveList list;
    CapturePath paths[MAX_MOVES];
    int jumps;  // of every capture in the list (majority rule), 0 for non-captures
};
void generate_moves_with_paths(const Position& pos, Color side, LegalMoves& moves);

bool is_move_from_square(int square_index, const Position& pos, Color side, const LegalMoves& moves);
// True when every clicked square is the move's from- or to-square, a piece it
// takes or a square on its way; matched counts the from/to hits.
bool move_matches_clicked_squares(int index, const Position& pos, Color side, const LegalMoves& moves,
                                  int* matched);
// Number of moves that fit the clicked squares best; index is the last of them.
int find_clicked_move(const Position& pos, Color side, const LegalMoves& moves, int* index);

enum ClickOutcome {
    CLICK_IGNORED = 0,  // nothing changed, nothing to redraw
    CLICK_CLEARED = 1,  // the clicked squares were emptied: redraw
    CLICK_PENDING = 2,  // more than one move fits: redraw the frames
    CLICK_PLAY = 3,     // exactly one move fits: *move_index
};
// One click of move entry on square s (-1 for no dark square), applied to
// highlight_squares.
ClickOutcome enter_click(int s, const Position& pos, Color side, const LegalMoves& moves, int* move_index);

// Setup mode: the left button cycles black man, black king, empty; the right
// button the white pieces. A man put on its crowning row is a king at once.
void setup_cycle_black(Position& pos, int square_index);
void setup_cycle_white(Position& pos, int square_index);
