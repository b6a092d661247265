// The list a move generator fills: each move is the Position it leads to.
#pragma once
#include "base/board.h"

constexpr int MAX_MOVES = 128;

struct MoveList {
    u32 count;
    Position moves[MAX_MOVES];
};
