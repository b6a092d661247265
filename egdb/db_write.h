// The file pair that a database writer fills: a text index and a block file
// whose records follow one another without gaps.
#pragma once
#include <cstdio>

#include "base/board.h"

// The result (EGDB_WIN, EGDB_LOSS or EGDB_DRAW) of position i of a subslice.
using WldValueFn = int (*)(const void* ctx, u64 i);

constexpr int DB_WRITER_INDEX = 1;
constexpr int DB_WRITER_BLOCKS = 2;

struct DbWriter {
    FILE* idx;
    FILE* cpr;
    u64 offset;  // bytes written to the block file
    // The first open, write or close that failed: its errno and its file
    // (DB_WRITER_INDEX or DB_WRITER_BLOCKS); 0 while none has.
    int error;
    int error_file;
};

int db_writer_open(DbWriter* w, const char* idx_path, const char* cpr_path);
// 1 when a write or close of either file failed.
int db_writer_close(DbWriter* w);
// Text of the index file, as fprintf writes it.
#ifdef _WIN32
void db_writer_print(DbWriter* w, const char* format, ...) __attribute__((format(gnu_printf, 2, 3)));
#else
void db_writer_print(DbWriter* w, const char* format, ...) __attribute__((format(printf, 2, 3)));
#endif
// Begins a subslice's index record: "BASEbm,bk,wm,wk,subslice,side:".
void db_writer_record_head(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color);
// Ends the record of a subslice whose positions all have value v (a result
// or EGDB_UNKNOWN) with the value's letter; it has no bytes. 0, or 1 on a
// write error.
int db_writer_single_value(DbWriter* w, int v);
// Appends the record's bytes to the block file and ends its index record.
int db_writer_finish_record(DbWriter* w, const u8* bytes, u64 count);
// The first position index of a unit the record reaches after its first,
// twelve to a line.
void db_writer_unit_number(DbWriter* w, int* numbers, u64 first);
