// Writes run-length WLD file pairs: a text index ".idx" of subslice records
// and a block file ".cpr" whose bytes pack four win/loss/draw values or stand
// for a run of one value; subslices follow one another without gaps.
#pragma once
#include "egdb/db_write.h"

using RleValueFn = WldValueFn;

// One record: a single value when every position shares it, else the bytes
// with the first position index of every 1024-byte unit after the first.
int rle_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, RleValueFn value,
                       const void* ctx, u64 count);
