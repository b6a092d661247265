// The block cache: control blocks in a least-recently-used ring, found
// through a block map per file or a hashtable of (file, block).
#include "egdb/egdb_core_steps.h"

#include <cstdlib>
#include <cstring>

#include "os/clock.h"
#include "os/memory.h"

// The key holds the file row above 23 bits of block number, so blocks below 8388608 do not run
// into the row: row 2, block 5 gives 16777221. The shifts and multiplications spread nearby keys
// over the buckets. bucket_count must not be 0, which build_hashtable ensures.
u32 egdb_block_hash(u32 bucket_count, u32 file_row, u32 block) {
    u32 key = (file_row << 23) | block;
    u32 h = (key << 15) + ~key;
    h ^= h >> 12;
    h *= 5;
    h ^= h >> 4;
    h *= 2057;
    h ^= h >> 16;
    return h % bucket_count;
}

// The control block forgets its block: its map entry, or its hash entry,
// which goes back to the unused ones.
static void cache_unmap(EgdbCore* core, EgdbCcb* ccb) {
    // A control block that has held nothing yet, or whose last read failed, is mapped nowhere.
    if (ccb->block < 0) return;
    if (!core->format->hashed_cache) {
        ccb->file->cache_bufferi[ccb->block] = -1;
    } else if (EgdbHashEntry* e = ccb->entry) {
        // An entry without a predecessor is the head of its chain, so the bucket itself must point
        // to the next one.
        if (e->prev) e->prev->next = e->next;
        else core->buckets[ccb->bucket] = e->next;
        if (e->next) e->next->prev = e->prev;
        e->prev = nullptr;
        e->next = core->free_entries;
        core->free_entries = e;
        ccb->entry = nullptr;
        ccb->bucket = -1;
    }
    ccb->block = -1;
}

// Expects a control block that cache_unmap has emptied. The free list is not tested: there are as
// many hash entries as control blocks and each holds at most one, so the one being mapped always
// leaves an entry free.
static void cache_map(EgdbCore* core, int index, EgdbFile* f, int block, u32 bucket) {
    EgdbCcb* ccb = &core->ccbs[index];
    ccb->block = block;
    ccb->file = f;
    if (!core->format->hashed_cache) {
        f->cache_bufferi[block] = index;
        return;
    }
    EgdbHashEntry* e = core->free_entries;
    core->free_entries = e->next;
    e->file_row = (u16)egdb_file_row(core, f);
    e->block = block;
    e->ccb = index;
    e->prev = nullptr;
    e->next = core->buckets[bucket];
    if (e->next) e->next->prev = e;
    core->buckets[bucket] = e;
    ccb->entry = e;
    ccb->bucket = (i32)bucket;
}

float egdb_avg_hash_chain(const EgdbCore* core) {
    u64 entries = 0, chains = 0;
    for (int b = 0; b < core->bucket_count; ++b) {
        u64 n = 0;
        for (const EgdbHashEntry* e = core->buckets[b]; e; e = e->next) ++n;
        entries += n;
        // Empty buckets do not count: three entries in two chains give 1.5.
        chains += n > 0;
    }
    return chains ? (float)entries / (float)chains : 0.0f;
}

static int build_hashtable(EgdbCore* core, u64 buckets) {
    // At least one bucket keeps the hash's modulo defined, and the upper bound fits the count into
    // an i32.
    core->bucket_count = (i32)(buckets < 1 ? 1 : buckets > 0x7fffffff ? 0x7fffffff : buckets);
    core->buckets = (EgdbHashEntry**)calloc((size_t)core->bucket_count, sizeof(EgdbHashEntry*));
    core->hash_entries = (EgdbHashEntry*)calloc((size_t)core->cache_buffer_count, sizeof(EgdbHashEntry));
    if (!core->buckets || !core->hash_entries) {
        egdb_message(core, "Cannot allocate memory for cache hashtable\n");
        return 1;
    }
    for (int i = 0; i < core->cache_buffer_count; ++i) {
        core->hash_entries[i].ccb = -1;
        core->hash_entries[i].next = i + 1 < core->cache_buffer_count ? &core->hash_entries[i + 1] : nullptr;
    }
    core->free_entries = &core->hash_entries[0];
    return 0;
}

// Returns 0 without building anything when there are no blocks or no buffers to serve them, and a
// nonzero value when an allocation fails.
int egdb_build_cache(EgdbCore* core, int cache_mb) {
    const EgdbFormat* fm = core->format;
    int n = egdb_count_blocks(core);
    if (n < 1) return 0;
    bool minimum;
    const u64 cost = fm->buffer_cost ? fm->buffer_cost : (u64)fm->block_size + sizeof(EgdbCcb);
    int count = egdb_cache_buffer_count((u64)n, cache_mb, core->index_memory, fm->min_buffers, cost, &minimum);
    if (minimum) egdb_message(core, "Allocating the minimum %d cache buffers\n", count);
    if (count < 1) return 0;
    // One and a half chains per buffer the budget allows, even when fewer
    // blocks need caching.
    u64 budget_buffers = minimum ? (u64)count : ((u64)cache_mb * EGDB_MIB - core->index_memory) / cost;
    core->ccbs = (EgdbCcb*)calloc((size_t)count, sizeof(EgdbCcb));
    if (!core->ccbs) {
        egdb_message(core, "Cannot allocate memory for ccbs\n");
        return 1;
    }
    core->cache_buffer_count = count;
    for (int i = 0; i < count; ++i) {
        // The ring links by index and closes on itself: with four buffers, 3 is followed by 0 and
        // 0 is preceded by 3. A single buffer is its own neighbour on both sides.
        core->ccbs[i].next = i + 1 < count ? i + 1 : 0;
        core->ccbs[i].prev = i > 0 ? i - 1 : count - 1;
        core->ccbs[i].block = -1;
        core->ccbs[i].bucket = -1;
    }
    // The head is the least recently used buffer, the next to be replaced; the one before it is
    // the most recent.
    core->lru_head = 0;
    egdb_message(core, "Allocating %d cache buffers of size %d\n", count, fm->block_size);
    for (int g = 0; g < count; g += EGDB_BUFFER_GROUP) {
        // The last group takes just the buffers that remain.
        int in_group = count - g < EGDB_BUFFER_GROUP ? count - g : EGDB_BUFFER_GROUP;
        u8* mem = (u8*)os_alloc_pages((size_t)in_group * fm->block_size);
        if (!mem) {
            egdb_message(core, "aligned_large_alloc failure on cache buffers\n");
            return -1;
        }
        for (int i = 0; i < in_group; ++i) core->ccbs[g + i].buffer = mem + (size_t)i * fm->block_size;
    }
    // A budget of 1000 buffers gives 1500 buckets.
    if (fm->hashed_cache && build_hashtable(core, budget_buffers * 3 / 2)) return 1;
    return 0;
}

// The stored subslice of the file whose blocks hold this block, walking the
// file's chain from the last one found (the blocks come in ascending order).
static EgdbSubslice* subslice_for_block(EgdbSubslice** cursor, int block) {
    for (EgdbSubslice* s = *cursor; s; s = s->next) {
        // A subslice with first block 3 and two blocks covers 3 and 4, so block 5 passes it by.
        // The i64 sum cannot overflow.
        if ((i64)s->first_block + s->block_count <= block) continue;
        *cursor = s;
        // A block in a gap before this subslice has no owner, but the cursor stays here for the
        // blocks that follow.
        return s->first_block <= block ? s : nullptr;
    }
    return nullptr;
}

// Fills the buffers with the first blocks of the files in autoload order;
// returns the seconds it took.
double egdb_preload(EgdbCore* core) {
    int used = 0;
    u64 t0 = os_tick_ms64();
    int rows = core->format->autoload ? core->autoload_count : core->file_count;
    // Stopping once every buffer has been used keeps later loads from replacing blocks that were
    // just preloaded.
    for (int r = 0; r < rows && used < core->cache_buffer_count; ++r) {
        EgdbFile* f = core->format->autoload ? core->autoload_list[r] : &core->files[r];
        if (!f->present || f->autoload || !egdb_file_in_limit(core, *f) || !os_file_is_open(&f->handle)) continue;
        // Without the hashtable, a file that has no block map offers no place to record a loaded
        // block.
        if (!core->format->hashed_cache && !f->cache_bufferi) continue;
        egdb_message(core, "preload %s\n", f->name);
        EgdbSubslice* cursor = f->first_stored;
        for (int b = 0; b < f->block_count && used < core->cache_buffer_count; ++b) {
            u32 bucket = 0;
            if (egdb_cache_find(core, f, b, &bucket) != -1) continue;
            EgdbSubslice* s = subslice_for_block(&cursor, b);
            if (!s) continue;
            egdb_load_block(core, s, b);
            ++used;
        }
    }
    double secs = egdb_seconds(t0, os_tick_ms64());
    egdb_message(core, "Read %d buffers in %.0f sec, %.3f msec/buffer\n", core->cache_buffer_count, secs,
                 core->cache_buffer_count ? secs * 1000.0 / core->cache_buffer_count : 0.0);
    return secs;
}

// Reuses the buffer at the head of the ring. The old block is unmapped before the read overwrites
// its bytes, and the new one is mapped only after the read succeeds, so a lookup cannot find a
// buffer with the wrong contents. Returns nullptr when the read fails.
EgdbCcb* egdb_load_block(EgdbCore* core, EgdbSubslice* s, int block) {
    const int bs = core->format->block_size;
    const int index = core->lru_head;
    EgdbCcb* ccb = &core->ccbs[index];
    egdb_count(&core->stats.lru_cache_loads);
    cache_unmap(core, ccb);
    EgdbFile* f = s->file;
    int64_t n = os_file_read_at(&f->handle, (u64)block * bs, ccb->buffer, (size_t)bs);
    if (n < 0) {
        // The control block stays empty and least recently used: nothing
        // answers from a buffer that holds no block.
        egdb_message(core, "Error reading file\n");
        return nullptr;
    }
    // A short read, as at the end of a file, would otherwise leave bytes of the previous block
    // behind the new ones.
    if (n < bs) memset(ccb->buffer + n, 0, (size_t)(bs - n));
    u32 bucket = 0;
    if (core->format->hashed_cache) bucket = egdb_block_hash((u32)core->bucket_count, egdb_file_row(core, f), (u32)block);
    cache_map(core, index, f, block, bucket);
    ccb->subslice = s;
    if (core->format->compute_subindices) core->format->compute_subindices(core, s, ccb);
    else if (core->format->subblocks) egdb_compute_subindices(core, s, ccb);
    // Moving the head one step on puts the loaded buffer just before it, the most recent place,
    // without relinking anything.
    core->lru_head = ccb->next;
    return ccb;
}

// Makes buffer i the most recently used. The most recent one needs no change, and the head only
// needs the ring turned by one step; any other is unlinked and put in before the head. With the
// order 0, 1, 2, 3 and head 0, touching 2 gives 0, 1, 3, 2.
EgdbCcb* egdb_lru_touch(EgdbCore* core, int i) {
    egdb_count(&core->stats.lru_cache_hits);
    EgdbCcb* c = core->ccbs;
    int head = core->lru_head;
    if (i == c[head].prev) return &c[i];
    if (i == head) {
        core->lru_head = c[head].next;
        return &c[i];
    }
    c[c[i].prev].next = c[i].next;
    c[c[i].next].prev = c[i].prev;
    int before = c[head].prev;
    c[i].prev = before;
    c[i].next = head;
    c[before].next = i;
    c[head].prev = i;
    return &c[i];
}

// Steps back while the subslice starts inside this block at a byte other than 0, since an earlier
// one may then share the block. A subslice that began in an earlier block is returned at once.
EgdbSubslice* egdb_first_in_block(EgdbSubslice* s, int block) {
    EgdbSubslice* p = s;
    while (p->first_block == block && p->start_byte != 0 && p->prev) p = p->prev;
    return p;
}

// Records, for each subblock, the index of the position at which its first byte begins, counted
// within the subslice that owns it. All subslices sharing the block are walked, because the buffer
// serves every one of them.
void egdb_compute_subindices(const EgdbCore* core, EgdbSubslice* s, EgdbCcb* ccb) {
    const int b = ccb->block;
    const int bs = core->format->block_size;
    EgdbSubslice* p = egdb_first_in_block(s, b);
    for (EgdbSubslice* q = p; q && (q == p || q->first_block == b); q = q->next) {
        int k = b - q->first_block;
        if (k < 0 || k >= q->block_count) break;
        int pos = k > 0 ? 0 : q->start_byte;
        // A continued block takes its starting index from the stored table; the subslice's first
        // block starts at position 0.
        u32 running = k > 0 ? q->indices[k] : 0;
        // In its last block the subslice fills subblocks only up to last_subblock; in earlier ones
        // it runs to the block's end.
        int last_fill = k < q->block_count - 1 ? EGDB_SUBBLOCKS - 1 : q->last_subblock;
        const u32* len = core->format->byte_lengths(q, k);
        for (; pos < bs; ++pos) {
            if (pos % EGDB_SUBBLOCK_SIZE == 0) {
                if (pos / EGDB_SUBBLOCK_SIZE > last_fill) break;
                // A subslice that starts in the middle of a subblock writes its first entry at the
                // next boundary, leaving the entry of the shared subblock alone.
                ccb->first_indices[pos / EGDB_SUBBLOCK_SIZE] = running;
            }
            // Each byte adds the number of positions it covers, so lengths of 4, 10 and 6 put the
            // next byte 20 positions further on.
            running += len[ccb->buffer[pos]];
        }
    }
}
