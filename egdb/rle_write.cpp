/*
 * Codes win, loss and draw values as bytes: the longest run byte that fits, or four values in one
 * byte when fewer than five equal ones follow. The bytes are gathered in memory and handed over at
 * the end.
 */
#include "egdb/rle_write.h"

#include <vector>

#include "egdb/egdb_driver.h"
#include "egdb/run_tables.h"

constexpr int RLE_UNIT = 1024;

// The index keeps the stored values 0 win, 1 loss, 2 draw.
static int stored_value(RleValueFn value, const void* ctx, u64 i) { return value(ctx, i) - EGDB_WIN; }

int rle_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, RleValueFn value,
                       const void* ctx, u64 count) {
    db_writer_record_head(w, bm, bk, wm, wk, subslice, color);
    // Position 0 is read before any check, so count must be at least 1.
    const int first = value(ctx, 0);
    u64 same = 1;
    while (same < count && value(ctx, same) == first) ++same;
    if (same == count) return db_writer_single_value(w, first);

    db_writer_print(w, "%llu/%llu", (unsigned long long)(w->offset / RLE_UNIT),
                    (unsigned long long)(w->offset % RLE_UNIT));
    std::vector<u8> bytes;
    bytes.reserve(1 << 16);
    int numbers = 0;
    for (u64 i = 0; i < count;) {
        // Each new unit gets the index of the first position it holds.
        if ((w->offset + bytes.size()) % RLE_UNIT == 0 && !bytes.empty()) {
            db_writer_unit_number(w, &numbers, i);
        }
        const int v = stored_value(value, ctx, i);
        u64 run = 1;
        while (run < runlen3_runs[RUNLEN3_RUNS - 1] && i + run < count && stored_value(value, ctx, i + run) == v) ++run;
        if (run >= runlen3_runs[0]) {
            // A run of 35 draws takes the length 32 (j = 27, byte 81 + 116 + 27 = 224); the other
            // 3 are coded afresh.
            int j = RUNLEN3_RUNS - 1;
            while (runlen3_runs[j] > run) --j;
            bytes.push_back(static_cast<u8>(81 + RUNLEN3_RUNS * v + j));
            i += runlen3_runs[j];
        } else {
            int b = 0;
            // Position i is the lowest base-3 digit: 1, 2, 0, 0 gives 7. The largest byte is 80,
            // just below the run bytes; places past the end count as 0.
            for (int k = 3; k >= 0; --k) b = b * 3 + (i + k < count ? stored_value(value, ctx, i + k) : 0);
            bytes.push_back(static_cast<u8>(b));
            i += 4;
        }
    }
    return db_writer_finish_record(w, bytes.data(), bytes.size());
}
