/*
 * Finds a position's value by adding up the run lengths of a stretch of bytes until the sum passes
 * the position's index, then decoding the byte reached. egdb_wld_window supplies the index and the
 * stretch, or the answer itself when there is nothing to scan. The shared length and value tables
 * must be filled before a lookup, which rle_open does ahead of the core open.
 */
#include "egdb/egdb_rle.h"

#include "egdb/egdb_format_files.h"
#include "egdb/run_tables.h"

u32 runlen3_length[256], runlen3_value[256];
u32 runlen6_length[256], runlen6_value[256];
u32 mtc_run_lengths[256];
SpinLock rle_lock;

static struct LockInit {
    LockInit() { spinlock_init(&rle_lock); }
} lock_init;

void init_decompress_tables() {
    for (int b = 0; b < 256; ++b) {
        if (b < 36) {
            runlen6_length[b] = 2;
            runlen6_value[b] = 0;
        } else {
            // Run bytes step through the lengths first and the values second: byte 36 +
            // RUNLEN6_RUNS has the same length as byte 36, but stands for value 1 instead of 0.
            runlen6_length[b] = runlen6_runs[(b - 36) % RUNLEN6_RUNS];
            runlen6_value[b] = (u32)(b - 36) / RUNLEN6_RUNS;
        }
        if (b <= 80) {
            runlen3_length[b] = 4;
            runlen3_value[b] = 0;
        } else {
            runlen3_length[b] = runlen3_runs[(b - 81) % RUNLEN3_RUNS];
            runlen3_value[b] = (u32)(b - 81) / RUNLEN3_RUNS;
        }
        mtc_run_lengths[b] = b < MTC_RUN_BYTES ? mtc_runs[b] : 1;
    }
}

// Packed bytes hold base-6 or base-3 digits, lowest digit first, and d must be below the byte's
// length. With partials, byte 20 gives 20 % 6 = 2, then 20 / 6 = 3. Without, byte 50 at d = 2
// gives 50 / 9 = 5, 5 % 3 = 2, plus 1 = 3, as the three-valued form counts from 0 and the results
// from 1.
int rle_byte_value(u8 b, int d, bool haspartials) {
    if (haspartials) {
        if (b >= 36) return runlen6_value[b] <= 5 ? (int)runlen6_value[b] : EGDB_UNKNOWN;
        return d == 0 ? b % 6 : b / 6;
    }
    if (b > 80) return runlen3_value[b] <= 2 ? (int)runlen3_value[b] + 1 : EGDB_UNKNOWN;
    int v = b;
    for (int k = 0; k < d; ++k) v /= 3;
    return v % 3 + 1;
}

static const u32* rle_lengths(const EgdbSubslice* s, int) { return s->haspartials ? runlen6_length : runlen3_length; }

// No table builder is named here because rle_open fills the tables itself.
static constexpr EgdbFormat rle_format = egdb_wld_format_of(rle_files, 9, &rle_lock, rle_lengths, nullptr);

int rle_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional) {
    EgdbCore* core = egdb_core_of(driver);
    const EgdbWldWindow w = egdb_wld_window(core, pos, color, 9, EGDB_UNKNOWN, conditional);
    if (!w.subslice) return w.answer;
    EgdbSubslice* s = w.subslice;
    const u32 i = w.index;
    const EgdbScan& scan = w.scan;
    const u32* len = rle_lengths(s, 0);
    int p = scan.start;
    // The sum stops just past index i, so byte p - 1 covers it. From 100 with lengths 4 and 4,
    // index 106 stops at 108, and d = 106 - (108 - 4) = 2.
    u32 running = scan.running;
    while (running <= i && p < scan.end) running += len[scan.bytes[p++]];
    // Either the bytes ran out before index i, or the stretch already began past it and no byte
    // was read, so p - 1 is no valid choice.
    if (running <= i || p == scan.start) {
        int t = p - 1;
        egdb_scan_done(core, scan);
        if (!(running <= i && scan.cut))  // a short file's missing bytes were reported at the open
            egdb_report_outside_block(core, s->file, running <= i ? p : t);
        return EGDB_UNKNOWN;
    }
    u8 b = scan.bytes[p - 1];
    egdb_scan_done(core, scan);
    int d = (int)(i - (running - len[b]));
    egdb_count(&core->stats.db_returns);
    return rle_byte_value(b, d, s->haspartials != 0);
}

int rle_get_pieces(EgdbDriver* driver, int* maxpieces, int* maxpieces_1side, int* maxkings_9pcs,
                   int* maxkings_1side_8pcs) {
    EgdbCore* core = egdb_core_of(driver);
    egdb_core_get_pieces(core, maxpieces, maxpieces_1side);
    *maxkings_9pcs = 0;
    if (*maxpieces >= 9)
        *maxkings_9pcs = egdb_slice_present(core, 4, 1, 4, 0, 0) || egdb_slice_present(core, 5, 0, 3, 1, 0);
    if (*maxpieces >= 8) {
        // Kings of one side in descending order: the first slice present gives the limit. Below 8
        // pieces the caller's value is left untouched.
        static const int probes[5][5] = {{0, 5, 3, 0, 5}, {0, 4, 4, 0, 4}, {1, 3, 4, 0, 3}, {2, 2, 4, 0, 2},
                                         {3, 1, 4, 0, 1}};
        *maxkings_1side_8pcs = 0;
        for (const auto& p : probes)
            if (egdb_slice_present(core, p[0], p[1], p[2], p[3], 0)) {
                *maxkings_1side_8pcs = p[4];
                break;
            }
    }
    return 0;
}

const KnownCrc rle_crc_table[5] = {
    {"db2.idx", 0xa833eebf, 0},      {"db3.idx", 0x82f1a44e, 0},      {"db4.idx", 0xc5f47d67, 0},
    {"db5-0302.idx", 0xedd66a70, 0}, {"db5-3020.idx", 0xeee459ed, 0},
};

EgdbDriver* rle_open(int maxpieces, int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                     EgdbKnownCrcs crcs) {
    init_decompress_tables();
    return egdb_core_open(&rle_format, rle_lookup, egdb_core_verify_files, rle_get_pieces, maxpieces,
                          maxkings_1side_8pcs, cache_mb, directory, msg, crcs);
}
