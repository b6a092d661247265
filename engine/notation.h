// Move text: "from-to" for a move, "fromxto" for a capture, and the whole path
// only where two legal captures share both ends.
#pragma once
#include "engine/capture_path.h"

constexpr int MOVE_TEXT_SIZE = 80;  // room for a full 20-jump path

// Text of the legal move from `before` to `after`; returns its length, 0 (and
// an empty text) when no legal move connects them.
int move_to_text(const Position& before, const Position& after, Color side, char* text);

// From-to text without consulting the other legal moves; returns `text`, or
// the constant "???" (leaving `text` alone) when no move fits.
const char* move_text_from_positions(char* text, const Position& before, const Position& after);
