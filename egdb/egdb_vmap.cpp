/*
 * Answers lookups in two steps: a token is decoded to one of six value classes, and the subslice's
 * own list turns the class into a result. vmap_comment fills the table number and that list while
 * the index is read, and the lookup must use the same table for the token lengths and for the
 * class. Opening, caching and the search for the token are left to the core.
 */
#include "egdb/egdb_vmap.h"

#include <cstring>

#include "egdb/egdb_format_files.h"
#include "egdb/egdb_rle.h"
#include "egdb/vmap_tables.h"

SpinLock vmap_lock;

static struct LockInit {
    LockInit() { spinlock_init(&vmap_lock); }
} lock_init;

// One table serves the whole subslice, so the block number is ignored.
static const u32* vmap_lengths(const EgdbSubslice* s, int) { return vmap_lengths32(s->table); }

// " vmap number: the values of classes 0-5" (or of classes 0-2 alone); a
// table or value outside the format refuses the file.
static int vmap_comment(EgdbSubslice* s, const char* text) {
    if (!strstr(text, "vmap")) return 0;
    int n, v[6];
    int fields = sscanf(text, " vmap %d: %d,%d,%d,%d,%d,%d", &n, &v[0], &v[1], &v[2], &v[3], &v[4], &v[5]);
    // The count includes the table number: 7 is six values, 4 is three. Any other count leaves the
    // subslice unchanged.
    if (fields != 7 && fields != 4) return 0;
    if (n < 0 || n >= VMAP_TABLES) return 1;
    // Everything is checked before the first write, so a refused line changes nothing in the
    // subslice.
    for (int k = 0; k < fields - 1; ++k)
        if (v[k] < 0 || v[k] > EGDB_WIN_OR_DRAW) return 1;
    s->table = (u8)n;
    for (int k = 0; k < fields - 1; ++k) s->values[k] = (u8)v[k];
    return 0;
}

static constexpr EgdbFormat vmap_format = [] {
    EgdbFormat f = egdb_wld_format_of(vmap_files, 8, &vmap_lock, vmap_lengths, init_vmap_tables);
    f.comment = vmap_comment;
    f.other_side_unknown = true;
    f.timing = true;
    // With this set, egdb_open_block_files allocates no per-file array of buffer numbers.
    f.hashed_cache = true;
    f.buffer_cost = 4428;
    f.tables_failure = "Cannot build the token tables of the value-mapped format\n";
    return f;
}();

int vmap_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional) {
    EgdbCore* core = egdb_core_of(driver);
    const EgdbWldWindow w = egdb_wld_window(core, pos, color, 8, EGDB_SUBDB_UNAVAILABLE, conditional);
    if (!w.subslice) return w.answer;
    const EgdbSubslice* s = w.subslice;
    const EgdbToken t = egdb_token_at(core, w, vmap_lengths32(s->table));
    if (t.byte < 0) return EGDB_UNKNOWN;
    const int cls =
        token_class(vmap_tables[s->table], vmap_run_list, VMAP_RUN_LIST_BYTES, VMAP_MAX_RUNS, (u8)t.byte, t.offset);
    // Keeps the index within the six classes. Only a decoded value is counted in db_returns.
    if (cls < 0 || cls > 5) return EGDB_UNKNOWN;
    egdb_count(&core->stats.db_returns);
    return s->values[cls];
}

EgdbStats* vmap_get_stats(EgdbDriver* driver) {
    EgdbCore* core = egdb_core_of(driver);
    // The average is computed on request, not kept up to date by lookups.
    core->stats.avg_ht_len = egdb_avg_hash_chain(core);
    return &core->stats;
}

// Of the released files we know only these values; a folder of them does not
// open anyway, since its blocks need tables we do not have.
const KnownCrc vmap_crc_table[VMAP_CRC_ROWS] = {
    {"db2.cpr", 0xc8d8bd1b, 0},      {"db2.idx", 0x1b731f71, 0},      {"db3.idx", 0x85aade3a, 0},
    {"db4.idx", 0x66389130, 0},      {"db5-3020.idx", 0xc008c727, 0}, {"db6-3030.idx", 0xf3693c6c, 0},
    {"db7-4030.idx", 0xa1067e2b, 0}, {"db8-4040.idx", 0x97ed951e, 0}, {"db9-5040.cpr", 0x83e06934, 0},
    {"db9-5040.idx", 0x1f866ec6, 0},
};

EgdbDriver* vmap_open(int maxpieces, int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                      EgdbKnownCrcs crcs) {
    EgdbDriver* d = egdb_core_open(&vmap_format, vmap_lookup, egdb_core_verify_report, rle_get_pieces,
                                   maxpieces, maxkings_1side_8pcs, cache_mb, directory, msg, crcs);
    // The core open can fail and return null, so the replacement is made only on a real driver.
    if (d) d->egdb_get_stats = vmap_get_stats;
    return d;
}
