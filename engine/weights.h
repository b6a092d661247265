// The evaluation weights: four pattern tables and ten scalar weights, read
// whole from "weights.bin" at start-up and never written afterwards.
#pragma once
#include "base/board.h"

constexpr int PATTERN_TABLES = 4;
constexpr int PATTERN_ENTRIES = 531441;  // 3^12
constexpr long WEIGHTS_FILE_SIZE = 8503076;

struct PatternWeight {
    i16 opening;
    i16 ending;
};

enum ScalarWeight {
    BALANCE_OPENING, BALANCE_ENDING,
    TEMPO_OPENING, TEMPO_ENDING,
    MEN_OPENING, MEN_ENDING,
    EXTRA_KINGS_OPENING, EXTRA_KINGS_ENDING,
    HAS_KING_OPENING, HAS_KING_ENDING,
    SCALAR_WEIGHTS
};

// The file image: one read fills both parts.
struct WeightsImage {
    PatternWeight pattern_weights[PATTERN_TABLES][PATTERN_ENTRIES];
    i16 scalar_weights[SCALAR_WEIGHTS];
};
static_assert(sizeof(WeightsImage) == WEIGHTS_FILE_SIZE, "weights image must match the file byte for byte");

extern WeightsImage weights;

// Reads "weights.bin" from the current folder; 0 on success, 1 when the file
// cannot be read or is not exactly WEIGHTS_FILE_SIZE bytes (logged). On
// success it also chooses the PEXT path and builds the index tables.
int load_weights();
int load_weights_file(const char* path);

// Writes the image as a weights file; 0 on success.
int save_weights_file(const char* path, const WeightsImage& image);
