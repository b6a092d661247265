// Capture paths (the position after every single jump of each capture) and the
// tests that decide whether clicked or read squares fit a legal capture.
#pragma once
#include "engine/capture_path_record.h"
#include "engine/movegen.h"

// Same count and list as gen_captures, plus a path for every entry. `paths`
// must hold MAX_MOVES records.
int gen_captures_with_paths(const Position& pos, MoveList& list, Color side, CapturePath* paths);

void move_from_to_bits(int jumps, int index, Color side, const Position& before, const MoveList& list,
                       const CapturePath* paths, u64& from, u64& to);
void move_from_to_index(const Position& before, const Position& after, Color side, int& from, int& to);
int capture_path_has_square(int jumps, int index, Color side, const CapturePath* paths, u64 square_bit);
int capture_path_matches(int jumps, int index, Color side, const CapturePath* paths, int square);
int capture_step_passes(const CapturePath& path, int jump, Color side, int square);
int direction_between_squares(int a, int b);

// The capture that a written path names: `squares` (n of them) run from its
// start to its end square with the landings in between, either every landing
// (the first capture that fits is taken) or only some of them, in order (taken
// only when no other capture fits: other programs shorten paths so). `paths`
// belong to a list of `count` captures. Returns the capture's index, or -1.
int find_capture_by_path(int count, Color side, const CapturePath* paths, const u8* squares, int n);
