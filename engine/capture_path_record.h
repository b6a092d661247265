// The path of one capture: the position after every single jump, kept beside
// each entry of a capture list.
#pragma once
#include "base/board.h"

// A 20-piece capture needs its start and 20 jumps.
constexpr int MAX_CAPTURE_STEPS = 20;

struct CapturePath {
    u8 steps;                               // jumps = pieces taken
    Position step[MAX_CAPTURE_STEPS + 1];   // step 0 is the position before
};
