#include "egdb/huff_tables.h"

#include <vector>

u16 huff_code_table[1 << HUFF_WINDOW_BITS];
u8 huff_third_value[4][4];

static HuffCode run_codes[HUFF_MAX_RUN_CODE + 1];

void huff_init_value_tables() {
    static const u8 third[4][4] = {{0, 3, 3, 1}, {0, 3, 3, 2}, {0, 3, 3, 1}, {0, 2, 1, 1}};
    for (int w = 0; w < 4; ++w)
        for (int v = 0; v < 4; ++v) huff_third_value[w][v] = third[w][v];
}

// Runs of 6 and more get codes in the space the fixed codes leave, shorter
// for shorter runs, which are the more frequent.
static int run_code_length(int run) {
    if (run < 8) return 7;
    if (run < 16) return 8;
    if (run < 32) return 9;
    if (run < 64) return 10;
    if (run < 128) return 11;
    if (run < 256) return 13;
    return 14;
}

// Marks every window that begins with the code; false when one of them
// begins with another code already.
static bool place(std::vector<bool>& used, u32 bits, int length, u16 entry) {
    const u32 step = 1u << length, windows = 1u << HUFF_WINDOW_BITS;
    for (u32 w = bits; w < windows; w += step)
        if (used[w]) return false;
    for (u32 w = bits; w < windows; w += step) {
        used[w] = true;
        huff_code_table[w] = entry;
    }
    return true;
}

static int build() {
    huff_init_value_tables();
    std::vector<bool> used(1u << HUFF_WINDOW_BITS, false);
    used[0] = true;  // fourteen zero bits: the end code
    huff_code_table[0] = 0;
    static const HuffCode fixed[] = {{HUFF_SET_V0, 5}, {HUFF_SET_V1, 5},    {HUFF_SET_V2, 7},
                                     {HUFF_SET_THIRD, 4}, {HUFF_SET_V4, 5}, {HUFF_SET_V5, 5},
                                     {HUFF_ESCAPE16, 12}, {HUFF_ESCAPE32, 14}};
    for (const HuffCode& c : fixed)
        if (!place(used, c.bits, c.length, (u16)c.length)) return 1;
    static const HuffCode short_runs[6] = {{0, 0}, {3, 2}, {1, 3}, {5, 3}, {6, 4}, {28, 5}};
    for (int run = 1; run <= 5; ++run) {
        run_codes[run] = short_runs[run];
        if (!place(used, short_runs[run].bits, short_runs[run].length, (u16)(run << 4 | short_runs[run].length)))
            return 1;
    }
    // Each later run takes the first free code of its length.
    for (int run = 6; run <= HUFF_MAX_RUN_CODE; ++run) {
        const int length = run_code_length(run);
        u32 bits = 0;
        while (bits < (1u << length) && !place(used, bits, length, (u16)(run << 4 | length))) ++bits;
        if (bits == (1u << length)) return 1;
        run_codes[run] = HuffCode{bits, length};
    }
    return 0;
}

int init_huff_tables() {
    static int result = build();
    return result;
}

HuffCode huff_run_code(int run) { return run >= 1 && run <= HUFF_MAX_RUN_CODE ? run_codes[run] : HuffCode{0, 0}; }

HuffCode huff_value_code(int value, int w, int v, bool haspartials) {
    if (haspartials ? value == 3 : w < 4 && v < 4 && huff_third_value[w][v] == value) return {HUFF_SET_THIRD, 4};
    switch (value) {
    case 0: return {HUFF_SET_V0, 5};
    case 1: return {HUFF_SET_V1, 5};
    case 2: return {HUFF_SET_V2, 7};
    case 4: return {HUFF_SET_V4, 5};
    case 5: return {HUFF_SET_V5, 5};
    default: return {0, 0};
    }
}
