#include "engine/repetition.h"

std::vector<RepetitionRecord> repetition_history;

void link_repetition_history() {
    size_t n = repetition_history.size();
    for (size_t k = 0; k < n; ++k) {
        repetition_history[k].older_count = (u32)(n - 1 - k);
        repetition_history[k].next = k + 1 < n ? &repetition_history[k + 1] : nullptr;
    }
}

void repetition_chain_for_root(const Position& root, Color side, std::vector<SearchNode>& chain) {
    chain.clear();
    const std::vector<RepetitionRecord>& h = repetition_history;
    if (h.empty() || !(h[0].position == root) || h[0].side != side) {
        chain.push_back(SearchNode{root, (i32)side, 0, nullptr});
        return;
    }
    chain.resize(h.size());
    for (size_t k = 0; k < h.size(); ++k) {
        // The count may not claim more earlier positions than the chain holds.
        u32 reachable = (u32)(h.size() - 1 - k);
        u32 count = h[k].older_count < reachable ? h[k].older_count : reachable;
        chain[k] = SearchNode{h[k].position, (i32)h[k].side, (i32)count, nullptr};
    }
    for (size_t k = 0; k + 1 < h.size(); ++k)
        if (chain[k].reversible_count > 0) chain[k].parent = &chain[k + 1];
}
