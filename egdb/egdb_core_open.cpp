// The limits, statistics, initialisation, open and close that every driver
// shares.
#include "egdb/egdb_core_steps.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "egdb/egdb_index.h"
#include "os/clock.h"
#include "os/memory.h"

// Builds, reports on and tears down the state that the database drivers share. An open allocates a
// handle and a zeroed core, then fills the core in a fixed order: index files into the slice
// table, autoload marks, block files, block cache, preload. A failing step returns non-zero, and
// the open then releases what exists through the same routine as a normal close, so pointers must
// be null or owned at each stage. Messages go to the caller's callback and are dropped when it is
// null.
void egdb_message(const EgdbCore* core, const char* format, ...) {
    if (!core->msg) return;
    // The longest message names the folder and up to seven files in it.
    char text[8 * EGDB_PATH_SIZE + 400];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    core->msg(text);
}

void egdb_report_outside_block(const EgdbCore* core, EgdbFile* f, int t) {
    // The exchange returns the old flag, so when several threads hit the same file at once, one
    // sees 0 and prints while the others return.
    if (__atomic_exchange_n(&f->bounds_reported, (u8)1, __ATOMIC_RELAXED)) return;
    egdb_message(core, "db block array index outside block bounds: %d\nFile %s\n", t, f->name);
}

// Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32.
u64 egdb_round16(u64 n) { return (n + 15) / 16 * 16; }

// The two maxima are taken separately and may come from different files; with no file present both
// stay 0.
int egdb_core_get_pieces(EgdbCore* core, int* maxpieces, int* maxpieces_1side) {
    *maxpieces = 0;
    *maxpieces_1side = 0;
    for (int i = 0; i < core->file_count; ++i) {
        const EgdbFile& f = core->files[i];
        if (!f.present) continue;
        if (f.pieces > *maxpieces) *maxpieces = f.pieces;
        if (f.max_per_side > *maxpieces_1side) *maxpieces_1side = f.max_per_side;
    }
    return 0;
}

bool egdb_slice_present(const EgdbCore* core, int bm, int bk, int wm, int wk, int color) {
    return core->slices[egdb_slice_number(bm, bk, wm, wk, color)].subslices != nullptr;
}

// Hands out the live counters, not a copy, so the values keep changing while lookups run.
EgdbStats* egdb_core_get_stats(EgdbDriver* driver) { return &egdb_core_of(driver)->stats; }

void egdb_core_reset_stats(EgdbDriver* driver) { memset(&egdb_core_of(driver)->stats, 0, sizeof(EgdbStats)); }

int egdb_core_verify_files(EgdbDriver* driver, EgdbMessageFn msg_fn, int* abort, VerifyMessages* msgs) {
    // egdb_verify_files takes abort before msg_fn, the reverse of the driver's own callback order.
    return egdb_verify_files(egdb_core_of(driver), abort, msg_fn, msgs);
}

int egdb_core_verify_report(EgdbDriver* driver, EgdbMessageFn msg_fn, int* abort, VerifyMessages* msgs) {
    return egdb_verify_report(egdb_core_of(driver), msg_fn, abort, msgs);
}

// Releases nothing on failure: the caller must run egdb_core_free after a non-zero return.
int egdb_core_init(EgdbCore* core, const EgdbFormat* format, int maxpieces, int maxkings_1side_8pcs, int cache_mb,
                   const char* directory, EgdbMessageFn msg, EgdbKnownCrcs crcs) {
    core->format = format;
    core->type = format->type;
    core->msg = msg;
    core->known_crcs = crcs;
    core->maxpieces = maxpieces;
    core->maxkings_1side_8pcs = maxkings_1side_8pcs;
    size_t n = strlen(directory);
    // With a one-character separator the folder may have at most 241 characters: 241 + 1 + 17 =
    // 259 is below 260, while 242 is refused.
    const char* sep = egdb_folder_separator(directory);
    // Room for the longest file name and suffix after the folder.
    if (n + strlen(sep) + 17 >= EGDB_PATH_SIZE || !egdb_join_path(core->directory, directory, sep)) {
        egdb_message(core, "Database folder name too long: %s\n", directory);
        return 1;
    }
    const u64 t0 = os_tick_ms64();
    egdb_message(core, "Available RAM: %dmb\n", egdb_available_ram_mb());
    init_binomial_table();
    init_slice_offset_table();
    // The zeroing matters: a null subslices pointer marks a slice as absent, and a zero count lets
    // egdb_free_slice pass over entries that no index file filled.
    core->slices = (EgdbSliceEntry*)calloc(EGDB_SLICES, sizeof(EgdbSliceEntry));
    if (!core->slices) {
        egdb_message(core, "Out of memory allocating cprsubdatabase.\n");
        return 1;
    }
    core->index_memory = EGDB_SLICES * sizeof(EgdbSliceEntry);
    egdb_build_db_names(core);
    for (int i = 0; i < core->file_count; ++i) {
        // Stopping here, not skipping, relies on the rows being sorted by rising piece count; a
        // smaller file placed after a larger one would stay unread.
        if (!egdb_file_in_limit(core, core->files[i])) break;
        if (int r = egdb_parse_index_file(core, &core->files[i])) return r;
    }
    const u64 t1 = os_tick_ms64();
    if (format->timing) egdb_message(core, "Reading index files took %.0f secs\n", egdb_seconds(t0, t1));
    // Has to precede the opening of the block files, which reads the marked ones whole.
    if (format->autoload) egdb_mark_autoload(core, cache_mb);
    if (int r = egdb_open_block_files(core)) return r;
    // index_memory includes the permanent caches, so they are subtracted here and printed apart: 3
    // MiB in total with 1 MiB permanent gives 2048kb and 1024kb.
    egdb_message(core, "Allocated %dkb for indexing\n", (int)((core->index_memory - core->permanent_memory) / 1024));
    if (format->autoload)
        egdb_message(core, "Allocated %dkb for permanent slice caches\n", (int)(core->permanent_memory / 1024));
    if (format->timing) egdb_message(core, "Autoload took %.0f secs\n", egdb_seconds(t1, os_tick_ms64()));
    if (int r = egdb_build_cache(core, cache_mb)) return r;
    if (core->cache_buffer_count > 0) {
        egdb_preload(core);
        if (format->timing)
            egdb_message(core, "Egdb init took %.0f sec total\n", egdb_seconds(t0, os_tick_ms64()));
    }
    egdb_message(core, "Available RAM: %dmb\n", egdb_available_ram_mb());
    return 0;
}

// free ignores null, so a subslice whose record failed halfway is released the same way, provided
// its unset pointers are null. Clearing the pointer and count makes a second call harmless.
void egdb_free_slice(EgdbSliceEntry* e) {
    for (int q = 0; q < e->count; ++q) {
        EgdbSubslice& s = e->subslices[q];
        free(s.indices);
        free(s.catalogidx);
        free(s.vmap);
        free(s.start_values);
        free(s.autoload_subindices);
        free(s.autoload_states);
    }
    free(e->subslices);
    e->subslices = nullptr;
    e->count = 0;
}

// Accepts a core from any stage of initialisation and leaves the core itself for the caller to
// free.
void egdb_core_free(EgdbCore* core) {
    const int bs = core->format ? core->format->block_size : 0;
    if (core->ccbs) {
        // Buffers are released by group: the first control block of a group holds the start of its
        // pages. With 10 buffers in groups of 4, g would be 0, 4 and 8, and the last release would
        // cover 2 blocks.
        for (int g = 0; g < core->cache_buffer_count; g += EGDB_BUFFER_GROUP) {
            int in_group = core->cache_buffer_count - g;
            if (in_group > EGDB_BUFFER_GROUP) in_group = EGDB_BUFFER_GROUP;
            if (core->ccbs[g].buffer) os_free_pages(core->ccbs[g].buffer, (size_t)in_group * bs);
        }
        free(core->ccbs);
        core->ccbs = nullptr;
    }
    free(core->buckets);
    free(core->hash_entries);
    core->buckets = nullptr;
    core->hash_entries = nullptr;
    core->free_entries = nullptr;
    core->bucket_count = 0;
    for (int i = 0; i < core->file_count; ++i) {
        EgdbFile& f = core->files[i];
        if (f.image) os_free_pages(f.image, (size_t)f.image_bytes);
        free(f.cache_bufferi);
        os_file_close(&f.handle);
        // Must follow the releases above, as it wipes the pointers and the handle they use. The
        // handle then goes back to -1, meaning no open file.
        f = EgdbFile{};
        f.handle.handle = -1;
    }
    core->file_count = 0;
    if (core->slices) {
        for (int e = 0; e < EGDB_SLICES; ++e) egdb_free_slice(&core->slices[e]);
        free(core->slices);
        core->slices = nullptr;
    }
}

// The core goes before the driver because it is reached through the driver's data pointer.
void egdb_core_close(EgdbDriver* driver) {
    if (!driver) return;
    EgdbCore* core = egdb_core_of(driver);
    egdb_core_free(core);
    free(core);
    free(driver);
}

EgdbDriver* egdb_core_open(const EgdbFormat* format, int (*lookup)(EgdbDriver*, const Position*, int, int),
                           int (*verify)(EgdbDriver*, EgdbMessageFn, int*, VerifyMessages*),
                           int (*get_pieces)(EgdbDriver*, int*, int*, int*, int*), int maxpieces,
                           int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                           EgdbKnownCrcs crcs) {
    if (format->build_tables && format->build_tables()) {
        // Calls msg directly because there is no core yet for egdb_message to take it from.
        if (msg) msg(format->tables_failure);
        return nullptr;
    }
    EgdbDriver* d = (EgdbDriver*)calloc(1, sizeof(EgdbDriver));
    // The core is allocated only when the driver was, so one null test covers both failures.
    EgdbCore* core = d ? (EgdbCore*)calloc(1, sizeof(EgdbCore)) : nullptr;
    if (!core) {
        free(d);
        if (msg) msg("Cannot allocate memory for driver handle.\n");
        return nullptr;
    }
    // Must come before the initialisation: a failed one closes the handles, and the 0 left by
    // calloc can be a real descriptor on POSIX.
    for (EgdbFile& f : core->files) f.handle.handle = -1;
    d->driver_data = core;
    if (egdb_core_init(core, format, maxpieces, maxkings_1side_8pcs, cache_mb, directory, msg, crcs) != 0) {
        egdb_core_free(core);
        free(core);
        free(d);
        return nullptr;
    }
    d->egdb_lookup = lookup;
    d->egdb_reset_stats = egdb_core_reset_stats;
    d->egdb_get_stats = egdb_core_get_stats;
    d->egdb_verify = verify;
    d->egdb_close = egdb_core_close;
    d->egdb_get_pieces = get_pieces;
    return d;
}
