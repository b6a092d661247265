// Playing a game read from PDN: its start position (FEN tags and embedded
// positions), each move matched against the legal moves, capture paths
// included, and the reverse: the node that names a move.
#pragma once
#include "app/game/fen_read.h"
#include "app/game/game_history.h"
#include "app/game/pdn_read.h"

// The standard start position, White to move, not a set-up.
void set_standard_start(GameHistoryEntry& entry);
// Fills the entry with the game's start position and returns its first move
// node (null when none). `refusal` (optional) gets why the first start FEN
// that was readable but not a position for the board was refused, or
// FEN_ACCEPTED; such a FEN is not used.
PdnNode* game_start_position(PdnNode* game, GameHistoryEntry& entry, FenCheck* refusal = nullptr);
// Plays a move or FEN node on the entry; returns the next move or FEN node,
// null at the end of the game or when the node could not be played. `played`
// (optional) tells the two apart.
PdnNode* next_move_node(PdnNode* node, GameHistoryEntry& entry, int* played = nullptr);
// Returns 0 with the result filled, or 1 when the node cannot be played.
int apply_pdn_node(PdnNode* node, const GameHistoryEntry& entry, GameHistoryEntry& result);
// The move node from `position` to `result` for `side`; null when no legal
// move leads there. A path is kept only where two legal moves share both ends.
PdnNode* new_move_node(const Position& position, const Position& result, Color side);
