// Writes value-mapped WLD file pairs: a text index ".idx" whose stored
// subslices name their token table and the result of each class in a "vmap"
// comment, and a block file ".cpr" of tokens. A subslice takes the table
// that codes it in the fewest bytes, its classes ranked by how often their
// values occur.
#pragma once
#include "egdb/db_write.h"

// One record: a single value when every position shares it, else the head in
// 1024-byte units, the vmap comment, the tokens and the first position index
// of every unit after the first.
int vmap_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, WldValueFn value,
                        const void* ctx, u64 count);
