/*
 * Writes the index text and the block bytes through stdio and keeps the first failure in the
 * DbWriter, so a caller can go on writing and test the result when a record ends or at close. A
 * record begins with db_writer_record_head and ends with db_writer_single_value or
 * db_writer_finish_record; only the latter adds block bytes and moves the offset.
 */
#include "egdb/db_write.h"

#include <cerrno>
#include <cstdarg>

#include "egdb/egdb_driver.h"

// Keeps the first failure: what follows it is its consequence.
static void note_error(DbWriter* w, int file, int err) {
    if (w->error) return;
    // A failed stdio call may leave errno at 0, and EIO then keeps the error field nonzero;
    // callers clear errno first so that no stale code is recorded.
    w->error = err ? err : EIO;
    w->error_file = file;
}

int db_writer_open(DbWriter* w, const char* idx_path, const char* cpr_path) {
    w->offset = 0;
    w->error = w->error_file = 0;
    errno = 0;
    w->idx = fopen(idx_path, "wb");
    if (!w->idx) note_error(w, DB_WRITER_INDEX, errno);
    errno = 0;
    w->cpr = w->idx ? fopen(cpr_path, "wb") : nullptr;
    if (w->idx && !w->cpr) note_error(w, DB_WRITER_BLOCKS, errno);
    if (w->idx && w->cpr) return 0;
    if (w->idx) fclose(w->idx);
    w->idx = nullptr;
    return 1;
}

int db_writer_close(DbWriter* w) {
    errno = 0;
    // fclose flushes what stdio still buffers, so a full disk may show up only here.
    if (w->idx && fclose(w->idx)) note_error(w, DB_WRITER_INDEX, errno);
    errno = 0;
    if (w->cpr && fclose(w->cpr)) note_error(w, DB_WRITER_BLOCKS, errno);
    w->idx = w->cpr = nullptr;
    return w->error ? 1 : 0;
}

void db_writer_print(DbWriter* w, const char* format, ...) {
    va_list args;
    va_start(args, format);
    errno = 0;
    if (vfprintf(w->idx, format, args) < 0) note_error(w, DB_WRITER_INDEX, errno);
    va_end(args);
}

void db_writer_record_head(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color) {
    db_writer_print(w, "BASE%d,%d,%d,%d,%d,%c:", bm, bk, wm, wk, subslice, color == BLACK ? 'b' : 'w');
}

int db_writer_single_value(DbWriter* w, int v) {
    db_writer_print(w, "%c\n", v == EGDB_WIN ? '+' : v == EGDB_LOSS ? '-' : v == EGDB_DRAW ? '=' : '.');
    return w->error ? 1 : 0;
}

int db_writer_finish_record(DbWriter* w, const u8* bytes, u64 count) {
    db_writer_print(w, "\n");
    w->offset += count;
    errno = 0;
    if (fwrite(bytes, 1, count, w->cpr) != count) note_error(w, DB_WRITER_BLOCKS, errno);
    return w->error ? 1 : 0;
}

void db_writer_unit_number(DbWriter* w, int* numbers, u64 first) {
    // Counts 0, 12 and 24 open a new line; the others put a blank in front.
    db_writer_print(w, *numbers % 12 == 0 ? "\n%llu" : " %llu", (unsigned long long)first);
    ++*numbers;
}
