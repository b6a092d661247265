// The repetition history a search is handed: the position to be searched and
// every earlier position of its game back to the last capture or man's move,
// newest first, each record numbered and linked to the one before it.
#pragma once
#include <vector>

#include "app/game/game_history.h"
#include "engine/repetition.h"

// `game` holds `count` entries of a game in the order they were played; the
// last one is the position to be searched (record 0).
void build_game_repetition_history(const GameHistoryEntry* game, u32 count, std::vector<RepetitionRecord>& out);
