/*
 * Loads the index records of the catalog-coded format and answers lookups in it. The shared open
 * receives a constant format description that carries the record reader. The reader fills three
 * parallel arrays with one element per block: first index, catalog number and value map number. A
 * lookup finds the block and the token covering the position, then the block's catalog turns token
 * and offset into a class, and its value map turns the class into the result.
 */
#include "egdb/egdb_cpr1.h"

#include <cstdlib>
#include <cstring>
#include <vector>

#include "egdb/cpr1_tables.h"
#include "egdb/egdb_format_files.h"
#include "egdb/egdb_rle.h"

SpinLock cpr1_lock;

// The constructor of this static object sets up the lock during program start, before an open or
// lookup can need it.
static struct LockInit {
    LockInit() { spinlock_init(&cpr1_lock); }
} lock_init;

static const u32* cpr1_lengths(const EgdbSubslice* s, int k) {
    // A block number past the end uses the last block's table: with 3 blocks, k = 3 reads entry 2.
    // This needs at least one block, which the record reader guarantees.
    if (k >= s->block_count) k = s->block_count - 1;
    return cpr1_lengths32(s->catalogidx[k]);
}

// The catalog number later indexes cpr1_catalogs, and the value map number is stored in one byte,
// where 256 would wrap to 0.
static bool block_line_ok(long long index, long long catalog, long long vmap) {
    return index >= 0 && index <= 0x7fffffffLL && catalog >= 0 && catalog < CPR1_CATALOGS && vmap >= 0 && vmap <= 255;
}

// "first block/start byte,catalog,value map", then "first index,catalog,value
// map" for every further block. A head with fewer numbers has no values of its
// own and is refused, as is any number that would index outside its table.
static int read_cpr1_record(EgdbCore* core, FILE* fp, EgdbSubslice* s, const char* index_path) {
    // Wide types let the range checks see an oversized number before it is narrowed.
    long long block, start, catalog, vmap;
    if (fscanf(fp, "%lld/%lld,%lld,%lld", &block, &start, &catalog, &vmap) < 4 || block < 0 || block > 0x7fffffffLL ||
        start < 0 || start >= 4096 || !block_line_ok(0, catalog, vmap)) {
        egdb_message(core, "Bad line in %s\n", index_path);
        return 1;
    }
    s->first_block = (i32)block;
    s->start_byte = (i32)start;
    // The head gives no index for its own block, which starts at 0. A head "12/100,1,7" followed
    // by "40000,0,9" yields indices 0 and 40000, catalogs 1 and 0, maps 7 and 9, and a block count
    // of 2.
    std::vector<u32> indices = {0};
    std::vector<u8> catalogs = {(u8)catalog}, vmaps = {(u8)vmap};
    long long index;
    while (fscanf(fp, "%lld,%lld,%lld", &index, &catalog, &vmap) == 3) {
        if (!block_line_ok(index, catalog, vmap)) {
            egdb_message(core, "Bad line in %s\n", index_path);
            return 1;
        }
        indices.push_back((u32)index);
        catalogs.push_back((u8)catalog);
        vmaps.push_back((u8)vmap);
    }
    const size_t n = indices.size();
    // Allocated with malloc because egdb_free_slice releases the arrays with free. If a later
    // allocation fails, the earlier arrays stay with the subslice until then.
    s->indices = (u32*)malloc(n * sizeof(u32));
    if (!s->indices) {
        egdb_message(core, "std::malloc error for indices array!\n");
        return 1;
    }
    s->catalogidx = (u8*)malloc(n);
    if (!s->catalogidx) {
        egdb_message(core, "std::malloc error for catalogidx array!\n");
        return 1;
    }
    s->vmap = (u8*)malloc(n);
    if (!s->vmap) {
        egdb_message(core, "std::malloc error for vmap array!\n");
        return 1;
    }
    memcpy(s->indices, indices.data(), n * sizeof(u32));
    memcpy(s->catalogidx, catalogs.data(), n);
    memcpy(s->vmap, vmaps.data(), n);
    s->block_count = (i32)n;
    // Each block costs 4 + 1 + 1 bytes; 3 blocks make 18, counted as 32.
    core->index_memory += egdb_round16(n * 6);
    return 0;
}

static constexpr EgdbFormat cpr1_format = [] {
    EgdbFormat f = egdb_wld_format_of(cpr1_files, 9, &cpr1_lock, cpr1_lengths, init_cpr1_tables);
    f.read_record = read_cpr1_record;
    f.other_side_unknown = true;
    f.autoload_either_side = true;
    f.timing = true;
    f.tables_failure = "Cannot build the decoder tables of the catalog-coded format\n";
    return f;
}();

int cpr1_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional) {
    EgdbCore* core = egdb_core_of(driver);
    const EgdbWldWindow w = egdb_wld_window(core, pos, color, 9, EGDB_SUBDB_UNAVAILABLE, conditional);
    // Without a subslice the window already holds the final answer.
    if (!w.subslice) return w.answer;
    const int k = w.scan.block_in_subslice;
    const int catalog = w.subslice->catalogidx[k];
    const EgdbToken t = egdb_token_at(core, w, cpr1_lengths32(catalog));
    // A negative byte means that no token was obtained.
    if (t.byte < 0) return EGDB_UNKNOWN;
    const int cls = token_class(cpr1_catalogs[catalog], cpr1_run_list, CPR1_RUN_LIST_BYTES, CPR1_MAX_RUNS, (u8)t.byte,
                                t.offset);
    // Keeps the column of permutation_table within 0 to 3.
    if (cls < 0 || cls > 3) return EGDB_UNKNOWN;
    egdb_count(&core->stats.db_returns);
    // The same class can stand for different results in two blocks with different value maps.
    return permutation_table[w.subslice->vmap[k]][cls];
}

static bool either_side(EgdbCore* core, int bm, int bk, int wm, int wk) {
    return egdb_slice_present(core, bm, bk, wm, wk, 0) || egdb_slice_present(core, bm, bk, wm, wk, 1);
}

int cpr1_get_pieces(EgdbDriver* driver, int* maxpieces, int* maxpieces_1side, int* maxkings_9pcs,
                    int* maxkings_1side_8pcs) {
    EgdbCore* core = egdb_core_of(driver);
    egdb_core_get_pieces(core, maxpieces, maxpieces_1side);
    *maxkings_9pcs = 0;
    // Both slices probed hold nine pieces (4+1+4+0 and 5+0+3+1), and the output becomes 1 when
    // either is present.
    if (*maxpieces >= 9)
        *maxkings_9pcs = egdb_slice_present(core, 4, 1, 4, 0, 0) || egdb_slice_present(core, 5, 0, 3, 1, 0);
    // Below eight pieces *maxkings_1side_8pcs keeps the value the caller gave it.
    if (*maxpieces < 8) return 0;
    // Probes eight-piece slices from five kings on one side downwards, so the first hit is the
    // maximum. If 2,2,4,0 is present but the three probes before it fail, the answer is 2.
    if (either_side(core, 0, 5, 3, 0)) *maxkings_1side_8pcs = 5;
    else if (either_side(core, 0, 4, 4, 0)) *maxkings_1side_8pcs = 4;
    else if (either_side(core, 1, 3, 4, 0)) *maxkings_1side_8pcs = 3;
    else if (either_side(core, 2, 2, 4, 0)) *maxkings_1side_8pcs = 2;
    else if (egdb_slice_present(core, 3, 1, 4, 0, 0)) *maxkings_1side_8pcs = 1;
    else *maxkings_1side_8pcs = 0;
    return 0;
}

// Of the released files we know only these values; a folder of them does not
// open anyway, since its blocks need catalogs we do not have.
const KnownCrc cpr1_crc_table[CPR1_CRC_ROWS] = {
    {"db2.cpr1", 0x0319ba8c, 0},      {"db2.idx1", 0x07a9f0f3, 0},      {"db3.idx1", 0x8e96b77d, 0},
    {"db4.idx1", 0xc3a84295, 0},      {"db5.idx1", 0xc5912d8f, 0},      {"db6-3030.idx1", 0xc07467f2, 0},
    {"db7-4030.idx1", 0x713fa989, 0}, {"db8-4040.idx1", 0x40993827, 0}, {"db9-5040.cpr1", 0xa1391053, 0},
    {"db9-5040.idx1", 0xef847fc5, 0},
};

EgdbDriver* cpr1_open(int maxpieces, int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                      EgdbKnownCrcs crcs) {
    return egdb_core_open(&cpr1_format, cpr1_lookup, egdb_core_verify_report, cpr1_get_pieces, maxpieces,
                          maxkings_1side_8pcs, cache_mb, directory, msg, crcs);
}
