// The evaluation weights as the weights file lays them out (four pattern
// tables and ten scalar weights), and the one image the evaluation reads.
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

// The image in use: filled whole when the weights file is read at start-up,
// never written afterwards.
extern WeightsImage weights;
