// The run lengths of the run-length WLD and the MTC byte codes: the drivers'
// decoding tables are built from them and the writers choose their run bytes
// from them, so a file decodes as it was written.
#pragma once
#include "base/board.h"

// Three-valued bytes: byte 81 + 58v + j is a run of runlen3_runs[j]
// positions of stored value v; ascending.
constexpr int RUNLEN3_RUNS = 58;
inline constexpr u32 runlen3_runs[RUNLEN3_RUNS] = {
    5,   6,   7,   8,   9,   10,   11,   12,   13,   14,   15,   16,   17,   18,   19,   20,   21,   22,   23,   24,
    25,  26,  27,  28,  29,  30,   31,   32,   36,   40,   44,   48,   52,   56,   60,   70,   80,   90,   100,  150,
    200, 250, 300, 400, 500, 650,  800,  1000, 1200, 1400, 1600, 2000, 2400, 3200, 4000, 5000, 7500, 10000};

// Six-valued bytes: byte 36 + 36v + j is a run of runlen6_runs[j]
// positions of value v.
constexpr int RUNLEN6_RUNS = 36;
inline constexpr u32 runlen6_runs[RUNLEN6_RUNS] = {3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14,
                                                   15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26,
                                                   27, 28, 29, 30, 31, 32, 33, 34, 35, 70, 106, 500};

// MTC bytes below MTC_RUN_BYTES are runs of positions without a distance, in
// byte order (not ascending: byte 84 is a run of 800,000).
constexpr int MTC_RUN_BYTES = 94;
inline constexpr u32 mtc_runs[MTC_RUN_BYTES] = {
    1,      2,      3,      4,      5,       6,       7,        8,        9,         10,
    11,     12,     13,     14,     15,      16,      17,       18,       19,        20,
    21,     22,     23,     24,     25,      26,      27,       28,       29,        30,
    31,     32,     33,     34,     35,      36,      37,       38,       39,        40,
    41,     42,     43,     44,     45,      46,      47,       48,       49,        50,
    100,    150,    200,    250,    300,     350,     400,      450,      500,       550,
    600,    650,    700,    750,    800,     850,     900,      950,      1000,      2000,
    3000,   4000,   5000,   6000,   7000,    8000,    9000,     10000,    20000,     30000,
    40000,  50000,  60000,  70000,  800000,  90000,   100000,   300000,   1000000,   3000000,
    10000000, 30000000, 100000000, 1000000000};
