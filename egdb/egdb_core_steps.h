// The steps of a driver's initialisation and lookup that the core's own
// files share (names and index files, whole files, the block cache, the
// lookup, verification, the open); the drivers use egdb_cache.h.
#pragma once
#include "egdb/egdb_cache.h"

constexpr u64 EGDB_MIB = 1u << 20;

// Whether the path opens as a regular file.
bool egdb_regular_file(const char* path);
inline bool egdb_file_in_limit(const EgdbCore* core, const EgdbFile& f) { return f.pieces <= core->maxpieces; }
// The rows of the format's file names up to `top` pieces, into zeroed rows.
void egdb_build_names(const EgdbFormat* fm, int top, int kings, EgdbFile* files, int* count);

// Marks the files held whole within the autoload budget.
void egdb_mark_autoload(EgdbCore* core, int cache_mb);
// Opens the block files within the piece limit and reads those held whole:
// 0, or non-zero after its message.
int egdb_open_block_files(EgdbCore* core);

int egdb_build_cache(EgdbCore* core, int cache_mb);
// Fills the buffers with the first blocks of the files in autoload order;
// returns the seconds it took.
double egdb_preload(EgdbCore* core);

inline u32 egdb_file_row(const EgdbCore* core, const EgdbFile* f) { return (u32)(f - core->files); }

// The control block that holds a file's block, or -1; *bucket receives the
// block's chain in the hashed cache.
inline int egdb_cache_find(const EgdbCore* core, const EgdbFile* f, int block, u32* bucket) {
    if (!core->format->hashed_cache) return f->cache_bufferi[block];
    const u32 row = egdb_file_row(core, f);
    *bucket = egdb_block_hash((u32)core->bucket_count, row, (u32)block);
    for (const EgdbHashEntry* e = core->buckets[*bucket]; e; e = e->next)
        if (e->block == block && e->file_row == row) return e->ccb;
    return -1;
}
