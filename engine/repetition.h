// The game's positions before the root, newest first, back to the last capture
// or man's move: the search's parent chain continues into them, so
// repetitions across the root are seen.
#pragma once
#include <cstddef>
#include <vector>

#include "engine/search.h"

struct RepetitionRecord {
    Position position;
    u32 side;
    u32 older_count;  // records after this one
    RepetitionRecord* next;
};

static_assert(sizeof(RepetitionRecord) == sizeof(SearchNode) &&
                  offsetof(RepetitionRecord, side) == offsetof(SearchNode, side) &&
                  offsetof(RepetitionRecord, older_count) == offsetof(SearchNode, reversible_count) &&
                  offsetof(RepetitionRecord, next) == offsetof(SearchNode, parent),
              "a repetition record has the layout of a search node");

// Record 0 is the position to be searched. Written before each search by the
// thread that starts it.
extern std::vector<RepetitionRecord> repetition_history;

// Numbers the records: older_count and next from their order.
void link_repetition_history();

// Copies the history into search nodes (chain[0] the root) when record 0 is
// the given root; otherwise the root alone, with no earlier positions.
void repetition_chain_for_root(const Position& root, Color side, std::vector<SearchNode>& chain);
