// FEN as the program reads it (side letter, colour letters, men, kings "K",
// ranges "a-b"), and the check a read position must pass before it becomes the
// current position.
#pragma once
#include <cstddef>

#include "base/board.h"

constexpr int FEN_MAX_PIECES_PER_SIDE = 20;

// Returns 0, or 1 when no side letter leads the text (nothing is changed then).
int parse_fen(const char* text, Position& position, Color& side);
// The same on the first `length` characters of a text.
int parse_fen_n(const char* text, size_t length, Position& position, Color& side);

// Why a read position cannot be the current position: the first reason found,
// with the square (the lowest of them) or the side and its piece count.
enum FenRefusal : int {
    FEN_ACCEPTED = 0,
    FEN_SQUARE_OF_BOTH_COLOURS,
    FEN_MAN_ON_CROWNING_ROW,
    FEN_TOO_MANY_PIECES,
    FEN_OFF_THE_BOARD,  // a piece off the board, or a king of no colour
};
struct FenCheck {
    FenRefusal refusal;
    Color side;
    int square;
    int pieces;
};
FenCheck check_fen_position(const Position& position);
// False for a square of both colours, more than 20 pieces of a side, a man on
// its crowning row, or a piece off the board.
bool fen_position_acceptable(const Position& position);
