#include "egdb/mtc_write.h"

#include <vector>

#include "egdb/egdb_driver.h"

// Run lengths of the bytes 0-93, in byte order (not ascending: byte 84 is a
// run of 800,000).
static const u32 mtc_runs[94] = {
    1,      2,      3,      4,      5,      6,       7,       8,       9,        10,       11,       12,
    13,     14,     15,     16,     17,     18,      19,      20,      21,       22,       23,       24,
    25,     26,     27,     28,     29,     30,      31,      32,      33,       34,       35,       36,
    37,     38,     39,     40,     41,     42,      43,      44,      45,       46,       47,       48,
    49,     50,     100,    150,    200,    250,     300,     350,     400,      450,      500,      550,
    600,    650,    700,    750,    800,    850,     900,     950,     1000,     2000,     3000,     4000,
    5000,   6000,   7000,   8000,   9000,   10000,   20000,   30000,   40000,    50000,    60000,    70000,
    800000, 90000,  100000, 300000, 1000000, 3000000, 10000000, 30000000, 100000000, 1000000000};
constexpr int MTC_UNIT = 4096;
constexpr int MTC_DISTANCE_BYTE = 94;

int mtc_value_of_distance(int plies) {
    int even = plies + (plies & 1);
    return even <= MTC_MAX_PLIES ? even : MTC_UNKNOWN;
}

// The byte of the longest run not above n positions.
static int run_byte(u64 n) {
    int best = 0;
    for (int b = 1; b < MTC_DISTANCE_BYTE; ++b)
        if (mtc_runs[b] <= n && mtc_runs[b] > mtc_runs[best]) best = b;
    return best;
}

int mtc_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, MtcValueFn value,
                       const void* ctx, u64 count) {
    db_writer_record_head(w, bm, bk, wm, wk, subslice, color);
    fprintf(w->idx, "%llu/%llu", (unsigned long long)(w->offset / MTC_UNIT),
            (unsigned long long)(w->offset % MTC_UNIT));
    std::vector<u8> bytes;
    bytes.reserve(1 << 16);
    int numbers = 0;
    // Each byte that opens a unit notes the index of its first position.
    auto emit = [&](int b, u64 first) {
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
