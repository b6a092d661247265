// Token tables of the catalog-coded and value-mapped formats: for every byte
// of a block, the number of consecutive positions it covers and where its runs
// begin in a list of runs; a run is three bytes, a value class and a length
// (u16, little-endian), and a token's runs add up to its length. Tables are
// laid out from token shapes, sharing runs between tokens where one's runs
// begin another's (a token may end inside its last run).
#pragma once
#include <vector>

#include "base/board.h"

constexpr int TOKEN_MAX_RUNS = 7;

struct TokenTable {
    const u16* run_length;  // 256 entries; 0: the table holds no such token
    const u16* run_offset;  // 256 entries, byte offsets into the run list
};

// A token as its runs: classes and lengths; the last length is as much of
// its last run as the token covers.
struct TokenShape {
    u8 count;  // 0: no token
    u8 cls[TOKEN_MAX_RUNS];
    u16 len[TOKEN_MAX_RUNS];
};

TokenShape token_run(int cls, int len);
TokenShape token_runs(std::initializer_list<int> cls_len_pairs);
u32 token_total(const TokenShape& t);

// Lays out tables of 256 shapes each into one run list of exactly list_bytes
// (unused bytes at its end are 0); with a terminator >= 0 every chain of runs
// ends with that byte. Fills run_length and run_offset (256 per table). 0, or
// 1 when the runs do not fit or a shape is longer than 65,535 positions.
int token_layout(const std::vector<TokenShape>& shapes, int terminator, u8* run_list, int list_bytes,
                 u16* run_length, u16* run_offset);

// The value class of position d (0-based) within token x, or -1 when the
// table holds no such token or its runs end before d.
inline int token_class(const TokenTable& t, const u8* run_list, int list_bytes, int max_runs, u8 x, u32 d) {
    u32 p = t.run_offset[x];
    u32 sum = 0;
    for (int r = 0; r < max_runs && p + 3 <= (u32)list_bytes; ++r, p += 3) {
        sum += (u32)run_list[p + 1] | (u32)run_list[p + 2] << 8;
        if (sum > d) return run_list[p];
    }
    return -1;
}

// The shape of token x as its table stores it.
TokenShape token_shape(const TokenTable& t, const u8* run_list, int list_bytes, int max_runs, u8 x);

// A first-order model of the value classes 0-2 of a stretch of positions, in
// millionths: how often each class occurs, and how often a position has the
// class of the one before it, per class.
struct TokenModel {
    u32 p[3];
    u32 stay[3];
};

// The words of a Tunstall tree for the model: starting from the three
// one-position words, the most probable word is replaced by its extensions
// by one position while the table has room, so that the words come out about
// equally probable and cover as many positions as the model allows. A word
// of max_runs runs only grows by its last class and then stays a word itself.
// Integer arithmetic, so that every build yields the same table.
std::vector<TokenShape> token_tunstall(const TokenModel& m, int words, int max_runs);

// Long stretches of class 0 with single exceptions: tokens 0-11 are 93 to 104
// positions of class 0; then, two by two, a class-0 stretch from 118
// positions down to 1 followed by one position of class 1 (even token) or
// class 2 (odd token); then stretches of 1, 3, 7 and 15 of class 1 and of
// class 2.
std::vector<TokenShape> token_sparse_table();

// The 256 tokens of a model's table: its Tunstall words; one position of each
// class, those of the model and the extra_classes after them (values the model
// does not know), so that any values can be coded; and long stretches: six of
// class 0 beyond its longest word, growing by nine tenths each, the last of
// them `longest` positions, and one of class 1 and of class 2.
std::vector<TokenShape> token_model_table(const TokenModel& m, int max_runs, int extra_classes, int longest);
