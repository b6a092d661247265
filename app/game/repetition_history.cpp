/*
 * Collects a game's positions from the newest back to the last irreversible step, then links them;
 * an empty game gives an empty list.
 */
#include "app/game/repetition_history.h"

void build_game_repetition_history(const GameHistoryEntry* game, u32 count, std::vector<RepetitionRecord>& out) {
    out.clear();
    for (u32 n = count; n >= 1; --n) {
        const GameHistoryEntry& e = game[n - 1];
        out.push_back(RepetitionRecord{e.position, e.side, 0, nullptr});
        if (n == 1 || is_irreversible_step(game[n - 2].position, e.position)) break;
    }
    // Linking waits until the vector is full, since growing it could move the records.
    const size_t records = out.size();
    for (size_t k = 0; k < records; ++k) {
        out[k].older_count = (u32)(records - 1 - k);
        out[k].next = out[k].older_count > 0 ? &out[k + 1] : nullptr;
    }
}
