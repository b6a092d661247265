// The file pair that a database writer fills: a text index and a block file
// whose records follow one another without gaps.
#pragma once
#include <cstdio>

#include "base/board.h"

// The result (EGDB_WIN, EGDB_LOSS or EGDB_DRAW) of position i of a subslice.
using WldValueFn = int (*)(const void* ctx, u64 i);

struct DbWriter {
    FILE* idx;
    FILE* cpr;
    u64 offset;  // bytes written to the block file
};

int db_writer_open(DbWriter* w, const char* idx_path, const char* cpr_path);
int db_writer_close(DbWriter* w);
// Appends the record's bytes to the block file and ends its index record.
int db_writer_finish_record(DbWriter* w, const u8* bytes, u64 count);
// The first position index of a unit the record reaches after its first,
// twelve to a line.
void db_writer_unit_number(DbWriter* w, int* numbers, u64 first);
