#include "egdb/egdb_mtc.h"

#include "egdb/egdb_format_files.h"
#include "egdb/egdb_index.h"
#include "egdb/egdb_rle.h"

constexpr int MTC_BLOCK = 16384;

static const u32* mtc_lengths(const EgdbSubslice*, int) { return mtc_run_lengths; }

static const EgdbFormat mtc_format = {
    mtc_files.type, mtc_files.index_suffix, mtc_files.block_suffix, MTC_BLOCK,
    8,                     // names up to 8 pieces
    mtc_files.whole_pieces,  // db2 .. db4 hold every slice of their count
    0,                     // a missing block file only leaves its material out
    false,                 // and says nothing
    false,                 // every subslice is coded
    false,                 // no king option
    false,                 // never held whole
    false,                 // no sub-block indices
    false,                 // an index without records gives no line
    640, nullptr, mtc_lengths,
};

int mtc_byte_value(u8 b) { return b < 94 ? MTC_UNKNOWN : 2 * b - 188; }

int mtc_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional) {
    EgdbCore* core = egdb_core_of(driver);
    EgdbLocation at = egdb_locate(core, pos, color, 8, false, MTC_UNKNOWN);
    if (!at.subslice) return at.answer;
    EgdbSubslice* s = at.subslice;
    if (s->value != EGDB_STORED || !s->indices) {
        egdb_count(&core->stats.db_not_present);
        return MTC_UNKNOWN;
    }
    const u32 i = at.index;
    EgdbFile* f = s->file;
    int k = egdb_find_index(0, s->block_count, s->indices, i);
    const i64 block64 = (i64)s->first_block + k;
    if (block64 < 0 || block64 >= f->block_count || !f->cache_bufferi || !core->ccbs) return MTC_UNKNOWN;
    const int block = (int)block64;
    // A short last block holds no data past the file's end (said at the open).
    const u64 at_byte = (u64)block * MTC_BLOCK;
    const int valid = f->file_bytes - at_byte < (u64)MTC_BLOCK ? (int)(f->file_bytes - at_byte) : MTC_BLOCK;
    const int first = k == 0 ? s->start_byte : 0;
    if (first >= valid) return MTC_UNKNOWN;
    int index = f->cache_bufferi[block];
    EgdbCcb* ccb;
    if (index < 0) {
        if (conditional) return MTC_UNKNOWN;
        ccb = egdb_load_block(core, s, block);
        if (!ccb) return MTC_UNKNOWN;
    } else {
        ccb = egdb_lru_touch(core, index);
    }
    const u8* buf = ccb->buffer;
    int t;
    if (k < s->block_count - 1 && valid == MTC_BLOCK && s->indices[k + 1] - i < i - s->indices[k]) {
        // Nearer the end of the block: count back from the next block's first index.
        u32 running = s->indices[k + 1];
        int p = MTC_BLOCK;
        while (running > i && p > 0) running -= mtc_run_lengths[buf[--p]];
        t = running <= i ? p : -1;
    } else {
        int p = first;
        u32 running = s->indices[k];
        while (running <= i && p < valid) running += mtc_run_lengths[buf[p++]];
        if (running <= i && valid < MTC_BLOCK) return MTC_UNKNOWN;  // the data end with the file
        t = running > i && p > first ? p - 1 : MTC_BLOCK;
    }
    if (t < 0 || t >= MTC_BLOCK) {
        egdb_report_outside_block(core, f, t);
        return MTC_UNKNOWN;
    }
    egdb_count(&core->stats.db_returns);
    return mtc_byte_value(buf[t]);
}

int mtc_get_pieces(EgdbDriver* driver, int* maxpieces, int* maxpieces_1side, int* maxkings_9pcs,
                   int* maxkings_1side_8pcs) {
    *maxkings_9pcs = 0;
    *maxkings_1side_8pcs = 0;
    return egdb_core_get_pieces(egdb_core_of(driver), maxpieces, maxpieces_1side);
}

const u32* mtc_pair_run_lengths() {
    static u32* table = [] {
        init_decompress_tables();
        u32* t = new u32[65536];
        for (int a = 0; a < 256; ++a)
            for (int b = 0; b < 256; ++b) t[a << 8 | b] = mtc_run_lengths[a] + mtc_run_lengths[b];
        return t;
    }();
    return table;
}

const KnownCrc mtc_crc_table[1] = {{"", 0, 0}};

EgdbDriver* mtc_open(int maxpieces, int cache_mb, const char* directory, EgdbMessageFn msg, EgdbKnownCrcs crcs) {
    init_decompress_tables();
    return egdb_core_open(&mtc_format, mtc_lookup, egdb_core_verify_files, mtc_get_pieces, maxpieces, 0, cache_mb,
                          directory, msg, crcs);
}
