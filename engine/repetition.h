// The game's positions before a search's root, newest first, back to the last
// capture or man's move: the search's parent chain continues into them, so
// repetitions across the root are seen. The application owns them and hands
// them to each search in its request.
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

// Copies the `count` records of `history` into search nodes (chain[0] the
// root) when record 0 is the given root; otherwise the root alone, with no
// earlier positions.
void repetition_chain_for_root(const Position& root, Color side, const RepetitionRecord* history, size_t count,
                               std::vector<SearchNode>& chain);
