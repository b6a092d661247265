#include "egdb/db_write.h"

#include "egdb/egdb_driver.h"

int db_writer_open(DbWriter* w, const char* idx_path, const char* cpr_path) {
    w->offset = 0;
    w->idx = fopen(idx_path, "wb");
    w->cpr = fopen(cpr_path, "wb");
    if (w->idx && w->cpr) return 0;
    if (w->idx) fclose(w->idx);
    if (w->cpr) fclose(w->cpr);
    w->idx = w->cpr = nullptr;
    return 1;
}

int db_writer_close(DbWriter* w) {
    int failed = 0;
    if (w->idx && fclose(w->idx)) failed = 1;
    if (w->cpr && fclose(w->cpr)) failed = 1;
    w->idx = w->cpr = nullptr;
    return failed;
}

void db_writer_record_head(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color) {
    fprintf(w->idx, "BASE%d,%d,%d,%d,%d,%c:", bm, bk, wm, wk, subslice, color == BLACK ? 'b' : 'w');
}

int db_writer_single_value(DbWriter* w, int v) {
    fprintf(w->idx, "%c\n", v == EGDB_WIN ? '+' : v == EGDB_LOSS ? '-' : v == EGDB_DRAW ? '=' : '.');
    return ferror(w->idx) ? 1 : 0;
}

int db_writer_finish_record(DbWriter* w, const u8* bytes, u64 count) {
    fprintf(w->idx, "\n");
    w->offset += count;
    if (fwrite(bytes, 1, count, w->cpr) != count) return 1;
    return ferror(w->idx) ? 1 : 0;
}

void db_writer_unit_number(DbWriter* w, int* numbers, u64 first) {
    fprintf(w->idx, *numbers % 12 == 0 ? "\n%llu" : " %llu", (unsigned long long)first);
    ++*numbers;
}
