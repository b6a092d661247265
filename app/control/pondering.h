// Pondering: the opponent's predicted reply, the ponder search on the
// position after it, and its conversion into the normal search when the
// prediction comes true.
#pragma once
#include "engine/movegen.h"

// A hashtable move predicts the reply only from 8 plies of depth on.
constexpr int PONDER_HASH_MIN_DEPTH_FIELD = 65;

// The reply the side to move in `position` is expected to play; 0 with the
// position after it in `result`, 1 when there is none.
int get_ponder_position(const Position& position, Position& result);

void start_ponder_search();
void change_ponder_to_normal_search();
