// Greedy coding of a value stream with the tokens of one token table: the
// values come as maximal runs, a map turns each value into a class, and at
// every place the token that covers the most positions is taken.
#pragma once
#include <cstddef>
#include <vector>

#include "egdb/token_tables.h"

// Maximal runs of equal values.
struct ValueRuns {
    std::vector<u8> value;
    std::vector<u32> len;
    u64 positions = 0;
};
// Appends n positions of value v.
void value_runs_add(ValueRuns* r, int v, u64 n);
// The runs of count positions given one at a time.
void value_runs_read(ValueRuns* r, int (*value)(const void* ctx, u64 i), const void* ctx, u64 count);

// Where the coder stands: run r, o positions into it, position pos.
struct RunPlace {
    size_t r;
    u32 o;
    u64 pos;
};
// Advances by n positions, at most to the end of the runs.
void run_place_advance(const ValueRuns& runs, RunPlace* at, u64 n);

// The tokens as a tree of their runs: a node is the runs a token must match
// whole, its children one run more, and the tokens that end there with the
// class and the least length of their last run.
struct TokenNode {
    std::vector<std::pair<u32, u32>> children;  // (class << 16 | length, node), ascending
    std::vector<std::pair<u32, u8>> ends;       // (class << 16 | length, token), longest first per class
};

struct TokenMatcher {
    TokenShape shape[256];
    u32 total[256];
    std::vector<TokenNode> nodes;  // node 0: no run matched yet
    // Per class: single-run tokens by length, and the others by the length
    // of their first run, longest first among equal first runs; for the
    // data's last run, where any token that reaches past the end fits.
    std::vector<std::pair<u32, u8>> single[8];
    std::vector<std::pair<u32, u8>> multi[8];
};

void token_matcher_init(TokenMatcher* m, const TokenTable& t, const u8* run_list, int list_bytes, int max_runs);

// The token that covers the most positions from the place, or -1 when none
// fits; *covered receives its length. Past the end of the runs any class
// fits, so that the last token may reach beyond the data.
int token_match(const TokenMatcher& m, const ValueRuns& runs, const u8* class_of, RunPlace at, u32* covered);
