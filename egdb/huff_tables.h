// The code table of the prefix-coded format: every 14-bit window of a bit
// stream (its first bit lowest) gives the length of the code it begins with
// (low 4 bits) and, for a run code, the run's length (high 12 bits); 0 is the
// end code and every window that begins no code. Runs of 1 to 1000 positions
// have codes of their own, longer runs an escape and a 16- or 32-bit length;
// other codes change the partner value of the decoder state.
#pragma once
#include "base/board.h"

constexpr int HUFF_WINDOW_BITS = 14;
constexpr int HUFF_MAX_RUN_CODE = 1000;

// The codes that are told by their value.
constexpr u32 HUFF_SET_V0 = 2, HUFF_SET_V1 = 18, HUFF_SET_V2 = 84, HUFF_SET_THIRD = 14, HUFF_SET_V4 = 10,
              HUFF_SET_V5 = 26, HUFF_ESCAPE16 = 3016, HUFF_ESCAPE32 = 15952;

extern u16 huff_code_table[1 << HUFF_WINDOW_BITS];
// For two different values among 1-3 (the next run's and its partner), the third.
extern u8 huff_third_value[4][4];

// Builds the tables once; 0, or 1 when the run codes do not fit beside the
// fixed codes.
int init_huff_tables();
void huff_init_value_tables();

struct HuffCode {
    u32 bits;  // first bit lowest
    int length;
};
// The code of a run of 1 to HUFF_MAX_RUN_CODE positions.
HuffCode huff_run_code(int run);
// The code that makes value the partner value, given the state's values and
// whether the subslice holds partial results; length 0 when none does.
HuffCode huff_value_code(int value, int w, int v, bool haspartials);
