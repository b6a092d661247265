// Files held whole in memory within the autoload budget, and the block
// files opened for the cache.
#include "egdb/egdb_core_steps.h"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>
#include <vector>

#include "base/crc32.h"
#include "egdb/egdb_index.h"
#include "os/cpu.h"
#include "os/memory.h"

// Lists the files in order of loading priority. Small files come first, then larger materials by
// total kings K and, within that, by piece count n, so materials with few kings are held before
// those with many. A file may appear more than once when several slices share it.
void egdb_build_autoload_list(EgdbCore* core) {
    const int whole = core->format->whole_db_pieces;
    const int top = core->maxpieces;
    core->autoload_count = 0;
    for (int i = 0; i < core->file_count; ++i)
        if (core->files[i].pieces <= whole) core->autoload_list[core->autoload_count++] = &core->files[i];
    for (int K = 0; K <= top; ++K)
        for (int n = whole + 1; n <= top; ++n)
            for (int bk = 0; bk <= (K < n ? K : n); ++bk) {
                // K, n, bk and bm fix the other counts. K = 1, n = 5, bk = 0, bm = 3 gives wk = 1,
                // nb = 3, nw = 2, wm = 1.
                int wk = K - bk;
                if (K > n) continue;
                for (int bm = 0; bm <= n - K; ++bm) {
                    int nb = bm + bk, nw = n - nb, wm = nw - wk;
                    // Keeps one orientation of a material: black has at least as many pieces as
                    // white and, on equal counts, at least as many kings. With n = 5, nb = 2 is
                    // skipped because nw would be 3.
                    if (nb < 1 || nw < 1 || nw > nb || nb > 5 || wm < 0) continue;
                    if (nb == nw && wk > bk) continue;
                    const EgdbSliceEntry* e = &core->slices[egdb_slice_number(bm, bk, wm, wk, 0)];
                    if (!e->subslices && core->format->autoload_either_side)
                        e = &core->slices[egdb_slice_number(bm, bk, wm, wk, 1)];
                    if (!e->subslices || !e->subslices[0].file || !e->subslices[0].file->present) continue;
                    if (core->autoload_count < EGDB_MAX_FILES)
                        core->autoload_list[core->autoload_count++] = e->subslices[0].file;
                }
            }
}

// Signed arithmetic lets avail go negative when the index alone exceeds the cache size.
int egdb_autoload_budget_mb(int cache_mb, u64 index_memory, u64 total_file_bytes) {
    i64 avail = (i64)cache_mb - (i64)(index_memory / EGDB_MIB);
    i64 total = (i64)(total_file_bytes / EGDB_MIB);
    // Everything fits, or misses by less than 20 MiB. The 1 added makes up for the fraction of a
    // MiB lost in the division, so the last file is not refused.
    if (total - avail < 20) return (int)(total + 1);
    if (avail < 15) return 2;
    if (avail <= 1000) {
        // The share grows from about 0.18 to 0.35 at 1000 MiB, where it meets the fixed share
        // below. For avail = 500 it is 0.265, a budget of 132 MiB.
        float share = (float)((double)avail * 0.17 / 1000.0 + 0.18);
        return (int)(share * (float)avail);
    }
    return (int)((double)avail * 0.35);
}

void egdb_mark_autoload(EgdbCore* core, int cache_mb) {
    const EgdbFormat* fm = core->format;
    u64 total = 0;
    for (int i = 0; i < core->file_count; ++i)
        if (core->files[i].present && egdb_file_in_limit(core, core->files[i]))
            total += (u64)core->files[i].block_count * fm->block_size;
    int budget = egdb_autoload_budget_mb(cache_mb, core->index_memory, total);
    egdb_build_autoload_list(core);
    u64 sum = 0;
    for (int i = 0; i < core->autoload_count; ++i) {
        EgdbFile* f = core->autoload_list[i];
        // A file already taken through another slice is not counted again.
        if (!f->present || f->autoload || !egdb_file_in_limit(core, *f)) continue;
        // The sum grows even when the file is then refused. Once the budget is passed, no later
        // file above whole_db_pieces is taken, even a small one, so the priority order holds
        // strictly.
        sum += (u64)f->block_count;
        if (f->pieces <= fm->whole_db_pieces || sum * fm->block_size / EGDB_MIB <= (u64)budget) {
            f->autoload = 1;
            egdb_message(core, "autoload %s\n", f->name);
        }
    }
}

// The running index at each sub-block start of one subslice's bytes in a file
// image; slots past the image end stay unreachable.
static int build_autoload_subindices(EgdbCore* core, EgdbSubslice* s, u64* bytes) {
    const EgdbFile* f = s->file;
    // Counts slots up to the last sub-block in use. With 64 sub-blocks to a block, 3 blocks and
    // last_subblock 10 give 192 - 63 + 10 = 139 slots, the last being 2 * 64 + 10 = 138.
    u64 slots = (u64)s->block_count * EGDB_SUBBLOCKS - 63 + s->last_subblock;
    if (slots < (u64)s->first_subblock + 1) slots = (u64)s->first_subblock + 1;
    s->autoload_subindices = (u32*)malloc(slots * sizeof(u32));
    if (!s->autoload_subindices) {
        egdb_message(core, "Cannot allocate memory for autoload subindices array\n");
        return 1;
    }
    s->autoload_slots = (u32)slots;
    *bytes += slots * sizeof(u32);
    // The loop below writes a slot only at a sub-block boundary. A subslice that starts inside a
    // sub-block therefore depends on this 0 for its first slot, and the largest u32 keeps
    // unwritten slots above any real index.
    for (u64 j = 0; j < slots; ++j) s->autoload_subindices[j] = j <= s->first_subblock ? 0 : 0xFFFFFFFFu;
    const int bs = core->format->block_size;
    const u64 base = (u64)s->first_block * bs;
    const u32* len = core->format->byte_lengths(s, 0);
    u32 running = 0;
    for (u64 p = (u64)s->start_byte; base + p < f->image_bytes; ++p) {
        // Lengths may differ from block to block in some formats, so they are fetched again at
        // each block start. p counts from the subslice's first block, not from the file start.
        if (p % bs == 0) len = core->format->byte_lengths(s, (int)(p / bs));
        if (p % EGDB_SUBBLOCK_SIZE == 0) {
            if (p / EGDB_SUBBLOCK_SIZE >= slots) break;
            // Stored before the byte at p is added, so the slot holds the index of the first
            // position that byte covers.
            s->autoload_subindices[p / EGDB_SUBBLOCK_SIZE] = running;
        }
        running += len[f->image[base + p]];
    }
    return 0;
}

static int load_whole_file(EgdbCore* core, EgdbFile* f, const char* path) {
    const EgdbFormat* fm = core->format;
    u64 bytes = (u64)f->block_count * fm->block_size;
    // A file of no blocks keeps a null image, which is not an error.
    f->image = bytes ? (u8*)os_alloc_pages((size_t)bytes) : nullptr;
    if (!f->image && bytes) {
        egdb_message(core, "Cannot allocate memory for autoload array\n");
        return 1;
    }
    f->image_bytes = bytes;
    core->index_memory += bytes;
    core->permanent_memory += bytes;
    int ok = read_file_blocks(&f->handle, 0, f->image, bytes, (int)os_page_size());
    // The handle is closed whether or not the read succeeded, as lookups in this file need only
    // the image.
    os_file_close(&f->handle);
    if (!ok) {
        egdb_message(core, "Error reading file %s\n", path);
        return 1;
    }
    u64 taken = 0;
    for (int e = 0; e < EGDB_SLICES; ++e) {
        EgdbSliceEntry& se = core->slices[e];
        for (int q = 0; q < se.count; ++q) {
            EgdbSubslice* s = &se.subslices[q];
            if (s->file != f || s->value != EGDB_STORED) continue;
            // A format may bring its own builder. Either one adds its array size to taken, which
            // goes into the memory counters once the whole file is done.
            int r = core->format->build_autoload_subindices ? core->format->build_autoload_subindices(core, s, &taken)
                                                            : build_autoload_subindices(core, s, &taken);
            if (r) return 1;
        }
    }
    core->index_memory += taken;
    core->permanent_memory += taken;
    return 0;
}

// A block file held whole is all in memory already, so its CRC costs no
// read: one whose CRC the open knows and that differs was changed, or was
// copied from another folder or format, and its slices answer unknown. The
// files are summed in pieces on a few threads at once (one file may hold
// most of the folder), so that a folder held whole opens nearly as fast as
// unchecked.
static void check_whole_files(EgdbCore* core) {
    if (!core->known_crcs.open_check) return;
    constexpr u64 PIECE = 4 * EGDB_MIB;
    struct Check {
        EgdbFile* file;
        u32 expected;
        size_t first_piece, pieces;
    };
    struct Piece {
        const u8* bytes;
        u64 count;
        u32 crc;
    };
    std::vector<Check> checks;
    std::vector<Piece> pieces;
    for (int i = 0; i < core->file_count; ++i) {
        EgdbFile* f = &core->files[i];
        if (!f->image) continue;
        char name[40];
        snprintf(name, sizeof name, "%s%s", f->name, core->format->block_suffix);
        const KnownCrc* known = find_file_crc(name, core->known_crcs.rows, core->known_crcs.count);
        if (!known) continue;
        // Pieces are remembered by number, not by pointer, because the vector may move as it
        // grows.
        Check c{f, known->crc, pieces.size(), 0};
        // Sums file_bytes, not image_bytes, since the known CRC covers just the file's own bytes.
        // A 9 MiB file makes pieces of 4, 4 and 1 MiB.
        for (u64 at = 0; at < f->file_bytes; at += PIECE, ++c.pieces)
            pieces.push_back(Piece{f->image + at, f->file_bytes - at < PIECE ? f->file_bytes - at : PIECE, 0});
        checks.push_back(c);
    }
    std::atomic<size_t> next{0};
    auto work = [&] {
        // fetch_add hands each piece to one thread, which writes that piece's crc alone, so no
        // lock is needed. The vector must not change size until the threads are joined.
        for (size_t k; (k = next.fetch_add(1)) < pieces.size();)
            pieces[k].crc = crc32_bytes(pieces[k].bytes, (size_t)pieces[k].count);
    };
    int helpers = os_usable_processor_count() - 1;
    if (helpers > 3) helpers = 3;
    // The calling thread works too, so one helper fewer than there are pieces is enough. With no
    // pieces this is -1 and no thread starts.
    if (helpers > (int)pieces.size() - 1) helpers = (int)pieces.size() - 1;
    std::vector<std::thread> threads;
    for (int t = 0; t < helpers; ++t) threads.emplace_back(work);
    work();
    for (std::thread& t : threads) t.join();
    for (const Check& c : checks) {
        u32 crc = 0;
        // Pieces must be combined in file order, each with its own length. The start value 0 is
        // the CRC of no bytes.
        for (size_t k = c.first_piece; k < c.first_piece + c.pieces; ++k)
            crc = crc32_combine(crc, pieces[k].crc, pieces[k].count);
        if (crc == c.expected) continue;
        EgdbFile* f = c.file;
        char path[EGDB_PATH_SIZE];
        egdb_join_path(path, core->directory, f->name, core->format->block_suffix);
        egdb_message(core,
                     "Block file %s failed its CRC check (expected %08x, got %08x): it was changed, or comes from "
                     "another database; the slices of %s answer unknown\n",
                     path, c.expected, crc, f->name);
        egdb_note_damaged(core, f, core->format->block_suffix);
        // The file is dropped before its image is freed, and the image's bytes are then taken back
        // from both counters that load_whole_file raised.
        egdb_drop_file(core, f);
        os_free_pages(f->image, (size_t)f->image_bytes);
        core->index_memory -= f->image_bytes;
        core->permanent_memory -= f->image_bytes;
        f->image = nullptr;
        f->image_bytes = 0;
        f->autoload = 0;
    }
}

// Needs the autoload marks of egdb_mark_autoload. Returns 0 on success, 1 when a file cannot be
// opened or loaded and -1 when a buffer array cannot be allocated. Files opened before a failure
// stay open in the core.
int egdb_open_block_files(EgdbCore* core) {
    for (int i = 0; i < core->file_count; ++i) {
        EgdbFile* f = &core->files[i];
        // Stopping here, not skipping, relies on the files being ordered so that none within the
        // limit follows one beyond it.
        if (!egdb_file_in_limit(core, *f)) break;
        if (!f->present) continue;
        char path[EGDB_PATH_SIZE];
        egdb_join_path(path, core->directory, f->name, core->format->block_suffix);
        if (os_file_open_read(path, &f->handle) != OS_FILE_OK) {
            egdb_message(core, "Cannot open %s\n", path);
            return 1;
        }
        if (f->autoload) {
            if (load_whole_file(core, f, path)) return 1;
            continue;
        }
        if (core->format->hashed_cache) continue;
        // The extra element keeps the request above zero for a file of no blocks, for which malloc
        // might return null.
        f->cache_bufferi = (i32*)malloc(((size_t)f->block_count + 1) * sizeof(i32));
        if (!f->cache_bufferi) {
            egdb_message(core, "Cannot allocate memory for cache_bufferi array\n");
            return -1;
        }
        // -1 is no buffer number, so every block starts out as not cached.
        for (int b = 0; b < f->block_count; ++b) f->cache_bufferi[b] = -1;
        core->index_memory += (u64)f->block_count * sizeof(i32);
    }
    check_whole_files(core);
    return 0;
}

// Counts only blocks that go through the cache. The 64-bit sum is capped at the largest int
// instead of overflowing.
int egdb_count_blocks(const EgdbCore* core) {
    i64 n = 0;
    for (int i = 0; i < core->file_count; ++i) {
        const EgdbFile& f = core->files[i];
        if (f.present && egdb_file_in_limit(core, f) && !f.autoload) n += f.block_count;
    }
    return n > 0x7fffffff ? 0x7fffffff : (int)n;
}

int egdb_cache_buffer_count(u64 n, int cache_mb, u64 index_memory, int min_buffers, u64 bytes_per_buffer,
                            bool* minimum) {
    *minimum = false;
    u64 count;
    // Fewer than about 10 MiB left after the index means the minimum count. The test also keeps
    // the subtraction below from wrapping. A 100 MiB cache with a 30 MiB index and 4428 bytes a
    // buffer gives 16576 buffers; a 90 MiB index gives min_buffers.
    if ((index_memory + 10 * EGDB_MIB) / EGDB_MIB >= (u64)(cache_mb > 0 ? cache_mb : 0)) {
        *minimum = true;
        count = (u64)min_buffers;
    } else {
        count = ((u64)cache_mb * EGDB_MIB - index_memory) / bytes_per_buffer;
    }
    // More buffers than blocks would never be filled, so n caps the minimum count as well.
    if (count > n) count = n;
    return count > 0x7fffffff ? 0x7fffffff : (int)count;
}
