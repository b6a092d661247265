// Writes moves-to-conversion file pairs: a text index ".idx_mtc" and a block
// file ".cpr_mtc" of bytes that are either one position's even distance in
// plies or a run of positions without one. Also what the file stores for a
// distance: the root move choice compares these values directly.
#pragma once
#include "egdb/db_write.h"

constexpr int MTC_MAX_PLIES = 322;

// The stored value of a won or lost position converting in the given number
// of plies: an odd count is stored as the next even one, so that the best
// move's value is the root's or one below it; beyond MTC_MAX_PLIES nothing
// is stored (MTC_UNKNOWN).
int mtc_value_of_distance(int plies);

// The stored value (an even distance or MTC_UNKNOWN) of position i.
using MtcValueFn = int (*)(const void* ctx, u64 i);


int mtc_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, MtcValueFn value,
                       const void* ctx, u64 count);
