// Writes prefix-coded WLD file pairs: a text index ".idx" with the decoder
// state at the start of every block, and a block file ".cpr" of 4096-byte
// blocks holding a bit stream of run codes, each run's value the one its
// state foresaw, and value codes that set the value of the run after next.
#pragma once
#include "egdb/db_write.h"

// One record: a single value when every position shares it, else the head
// "first block,start byte:first-run value,partner value", a "haspartials"
// comment when values other than win, loss and draw occur, and a line
// "first index:first-run value,partner value" for every further block.
int huff_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, WldValueFn value,
                        const void* ctx, u64 count);
