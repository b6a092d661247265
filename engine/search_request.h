// What one search is asked for, handed whole to getmove by whoever starts it:
// its limits, the engine options it runs with and the game's positions before
// its root. The search reads nothing of its caller's besides.
#pragma once
#include "engine/options.h"
#include "engine/repetition.h"
#include "engine/search.h"

constexpr u32 GETMOVE_ANALYSIS = 1;
constexpr u32 GETMOVE_ALLSCORES = 2;
constexpr u32 GETMOVE_NO_FORCED_SHORTCUT = 4;
constexpr u32 GETMOVE_NO_LOG = 8;

constexpr int GETMOVE_TEXT_SIZE = 2000;

struct GetmoveRequest {
    SearchLimits limits;
    // Taken with take_engine_options() just before the call, so that the
    // search carries out the hashtable and database changes published so far.
    EngineOptions options;
    // Record 0 is the root, each further record the position before it;
    // null (or a record 0 that is not the root) searches the root alone.
    const RepetitionRecord* repetition_history;
    u32 repetition_count;
};

// The limits and the options published now, with no earlier positions.
GetmoveRequest search_request(const SearchLimits& limits);
