// Writes catalog-coded WLD file pairs: a text index ".idx1" and a block file
// ".cpr1" of 4096-byte blocks of tokens. Each block of a subslice takes the
// value map that ranks its values by how often they occur and the catalog
// that fits the most of its positions into the block.
#pragma once
#include "egdb/db_write.h"

// One record: a single value when every position shares it, else the tokens
// with the first position, catalog and value map of every block.
int cpr1_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, WldValueFn value,
                        const void* ctx, u64 count);
