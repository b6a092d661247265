// The retrograde solver's own output, one pair of files per material in the
// stored colour orientation, and a store that answers lookups from it: the
// reference the database files are written from and checked against.
//
// "m<bm><bk><wm><wk>.wld": per stored side to move (black, then white unless
// both sides hold the same material), the positions in index order, 2 bits
// each (4 to a byte, lowest bits first, each side padded to a whole byte):
// EGDB_WIN, EGDB_LOSS or EGDB_DRAW for the side to move.
// "m<bm><bk><wm><wk>.dtc": per stored side, one byte a position: the plies to
// conversion of a won or lost position (RAW_DTC_MAX at most), RAW_DTC_DRAW
// for a draw.
#pragma once
#include <vector>

#include "egdb/egdb_index.h"

constexpr int RAW_DTC_MAX = 254;
constexpr u8 RAW_DTC_DRAW = 255;

struct RawSlice {
    std::vector<u8> wld;
    std::vector<u8> dtc;  // empty when not loaded
};

struct RawStore {
    RawSlice slices[EGDB_SLICE_SLOTS];
    int max_pieces;
};

// A material is stored when both sides have pieces, at most 5 each, and it is
// its own colour normalisation for black to move.
bool raw_material_stored(int bm, int bk, int wm, int wk);
// 1 when white to move is stored reversed (both sides hold the same material).
int raw_material_sides(int bm, int bk, int wm, int wk);
void raw_file_name(char* buf, int size, const char* dir, int bm, int bk, int wm, int wk, const char* suffix);

// Loads every stored material of 2 to max_pieces pieces from dir; with_dtc
// also loads the distances. 0 on success, 1 when a file is missing or short.
int raw_load(RawStore* store, const char* dir, int max_pieces, int with_dtc);
int raw_load_material(RawStore* store, const char* dir, int bm, int bk, int wm, int wk, int with_dtc);
void raw_release_material(RawStore* store, int bm, int bk, int wm, int wk);

inline int raw_get_wld(const u8* wld, u64 index) { return (wld[index >> 2] >> ((index & 3) * 2)) & 3; }
inline void raw_set_wld(u8* wld, u64 index, int value) { wld[index >> 2] |= static_cast<u8>(value << ((index & 3) * 2)); }

// The value of any position for the side to move, as a WLD driver answers it:
// a side without pieces has lost; a material not loaded is
// EGDB_SUBDB_UNAVAILABLE.
int raw_lookup_wld(const RawStore* store, const Position* pos, int color);
// Plies to conversion of a won or lost position, RAW_DTC_DRAW for a draw, -1
// when not loaded.
int raw_lookup_dtc(const RawStore* store, const Position* pos, int color);
