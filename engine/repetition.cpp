/*
 * Copies the game's records into a vector of search nodes linked from newest to oldest, or yields
 * a lone root when record 0 differs from it in position or side.
 */
#include "engine/repetition.h"

void repetition_chain_for_root(const Position& root, Color side, const RepetitionRecord* history, size_t count,
                               std::vector<SearchNode>& chain) {
    chain.clear();
    if (!history || count == 0 || !(history[0].position == root) || history[0].side != side) {
        chain.push_back(SearchNode{root, (i32)side, 0, nullptr});
        return;
    }
    chain.resize(count);
    for (size_t k = 0; k < count; ++k) {
        // The count may not claim more earlier positions than the chain holds.
        u32 reachable = (u32)(count - 1 - k);
        u32 older = history[k].older_count < reachable ? history[k].older_count : reachable;
        chain[k] = SearchNode{history[k].position, (i32)history[k].side, (i32)older, nullptr};
    }
    // Links wait until resize has fixed the storage they point into; growing the chain afterwards
    // would leave them dangling.
    for (size_t k = 0; k + 1 < count; ++k)
        if (chain[k].reversible_count > 0) chain[k].parent = &chain[k + 1];
}
