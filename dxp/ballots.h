// The start positions of engine matches taken from the standard start: every
// opening of two plies (81, less 2 excluded: 79) and of three plies (658, less
// 164 excluded: 494), numbered from 0 in the move generator's order.
#pragma once
#include "base/board.h"

constexpr int TWO_MOVE_BALLOT_COUNT = 79;
constexpr int THREE_MOVE_BALLOT_COUNT = 494;
constexpr int BALLOT_NAME_SIZE = 64;

struct Ballot {
    Position position;
    Color side;  // White after two plies, Black after three
    char name[BALLOT_NAME_SIZE];  // "32-28 19-23" or "31-26 17-21 26x17"
};

// 0 with the ballot filled, 1 when i is past the last ballot (or negative).
int two_move_ballot(int i, Ballot* out);
int three_move_ballot(int i, Ballot* out);

// The squares of the openings left out, as {from, to} pairs per ply.
extern const i8 two_move_exclusions[2][4];
extern const i8 three_move_exclusions[164][6];
