/*
 * Turns a subslice's distances into bytes: one for each position that has a distance, and run
 * bytes for the stretches between. The head and the start place go to the index first; the bytes
 * are gathered in memory and handed over at the end, so units are counted from w->offset plus the
 * bytes gathered so far.
 */
#include "egdb/mtc_write.h"

#include <vector>

#include "egdb/egdb_driver.h"
#include "egdb/run_tables.h"

constexpr int MTC_UNIT = 4096;
constexpr int MTC_DISTANCE_BYTE = MTC_RUN_BYTES;

int mtc_value_of_distance(int plies) {
    int even = plies + (plies & 1);
    return even <= MTC_MAX_PLIES ? even : MTC_UNKNOWN;
}

// The byte of the longest run not above n positions.
static int run_byte(u64 n) {
    // The table is not ascending, so all of it is searched; a run of 120 takes the byte for 100,
    // then the one for 20.
    int best = 0;
    for (int b = 1; b < MTC_DISTANCE_BYTE; ++b)
        if (mtc_runs[b] <= n && mtc_runs[b] > mtc_runs[best]) best = b;
    return best;
}

int mtc_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, MtcValueFn value,
                       const void* ctx, u64 count) {
    db_writer_record_head(w, bm, bk, wm, wk, subslice, color);
    db_writer_print(w, "%llu/%llu", (unsigned long long)(w->offset / MTC_UNIT),
                    (unsigned long long)(w->offset % MTC_UNIT));
    std::vector<u8> bytes;
    bytes.reserve(1 << 16);
    int numbers = 0;
    // Each byte that opens a unit notes the index of its first position.
    auto emit = [&](int b, u64 first) {
        // A record that starts on a unit boundary notes none there, as its head already gives the
        // place.
        if ((w->offset + bytes.size()) % MTC_UNIT == 0 && !bytes.empty()) {
            db_writer_unit_number(w, &numbers, first);
        }
        bytes.push_back(static_cast<u8>(b));
    };
    for (u64 i = 0; i < count;) {
        const int v = value(ctx, i);
        if (v != MTC_UNKNOWN) {
            if (v < 0 || v > MTC_MAX_PLIES || (v & 1)) return 1;
            emit(MTC_DISTANCE_BYTE + v / 2, i++);
            continue;
        }
        u64 run = 1;
        while (i + run < count && value(ctx, i + run) == MTC_UNKNOWN) ++run;
        while (run > 0) {
            int b = run_byte(run);
            emit(b, i);
            i += mtc_runs[b];
            run -= mtc_runs[b];
        }
    }
    return db_writer_finish_record(w, bytes.data(), bytes.size());
}
