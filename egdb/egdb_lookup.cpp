// A lookup up to the bytes of one sub-block: the subslice of a position and
// the window of its bytes.
#include "egdb/egdb_core_steps.h"

#include "egdb/egdb_index.h"

EgdbLocation egdb_locate(EgdbCore* core, const Position* pos, int color, int max_pieces, bool win_loss,
                         int unavailable) {
    egdb_count(&core->stats.db_requests);
    int bm = popcount64(pos->black & ~pos->kings), bk = popcount64(pos->black & pos->kings);
    int wm = popcount64(pos->white & ~pos->kings), wk = popcount64(pos->white & pos->kings);
    int nb = bm + bk, nw = wm + wk;
    if (nb == 0 || nw == 0) {
        egdb_count(&core->stats.db_returns);
        if (!win_loss) return EgdbLocation{nullptr, 0, MTC_UNKNOWN};
        bool black_lost = nb == 0;
        // The two sides agree when the player without pieces is the one to move. With no black
        // pieces and white to move, black_lost is true and the right side false, so the mover
        // wins.
        bool mover_lost = black_lost == (color == BLACK);
        return EgdbLocation{nullptr, 0, mover_lost ? EGDB_LOSS : EGDB_WIN};
    }
    if (nb + nw > max_pieces || nb > 5 || nw > 5) {
        egdb_count(&core->stats.db_not_present);
        return EgdbLocation{nullptr, 0, unavailable};
    }
    Position p = *pos;
    // Board, piece counts and side to move must be swapped together, since both the index and the
    // slice number below are computed from them.
    if (egdb_reverse_colors_needed(bm, bk, wm, wk, color)) {
        reverse_position(&p, pos);
        int t = bm;
        bm = wm;
        wm = t;
        t = bk;
        bk = wk;
        wk = t;
        color ^= 1;
    }
    u64 index = egdb_position_index(&p, bm, bk, wm, wk);
    const EgdbSliceEntry& e = core->slices[egdb_slice_number(bm, bk, wm, wk, color)];
    // A subslice spans 2^31 positions: index 5,000,000,000 gives q = 2 and the offset 705,032,704
    // within that subslice.
    u64 q = index >> 31;
    if (!e.subslices || q >= (u64)e.count) {
        egdb_count(&core->stats.db_not_present);
        if (!e.subslices && e.unknown) return EgdbLocation{nullptr, 0, win_loss ? EGDB_UNKNOWN : MTC_UNKNOWN};
        // A slice held only for the other side to move makes this one unknown rather than
        // unavailable, in formats that set other_side_unknown.
        if (!e.subslices && core->format->other_side_unknown &&
            core->slices[egdb_slice_number(bm, bk, wm, wk, color ^ 1)].subslices)
            return EgdbLocation{nullptr, 0, EGDB_UNKNOWN};
        return EgdbLocation{nullptr, 0, unavailable};
    }
    return EgdbLocation{&e.subslices[q], (u32)(index & 0x7fffffffu), 0};
}

// The bytes past the block file's end, which a short last block or a file
// held whole is filled up with, are no data: the window ends where the file
// does. False when the scan would begin there.
static bool cut_at_file_end(EgdbScan* scan, const EgdbFile* f, u64 window_offset) {
    // Clamped to 0 when the window begins past the file's end, since the unsigned subtraction
    // would wrap to a huge count.
    const u64 left = f->file_bytes > window_offset ? f->file_bytes - window_offset : 0;
    if (left <= (u64)scan->block_end) {
        scan->block_end = (int)left;
        scan->block_cut = f->damaged != 0;
    }
    if (left <= (u64)scan->end) {
        scan->end = (int)left;
        scan->cut = f->damaged != 0;
    }
    return (u64)scan->start < left;
}

// Finds the sub-block holding position i, either in the file's whole image or through the block
// cache. A nonzero status means there is no window to scan; after a zero status the caller must
// end the scan with egdb_scan_done, because the cache lock may still be held.
EgdbScan egdb_subblock_window(EgdbCore* core, EgdbSubslice* s, u32 i, int conditional, int unknown) {
    EgdbScan scan{};
    EgdbFile* f = s->file;
    const int bs = core->format->block_size;
    if (f->image) {
        egdb_count(&core->stats.autoload_hits);
        if ((i64)s->first_block + egdb_find_index(0, s->block_count, s->indices, i) >= f->block_count) {
            scan.status = unknown;  // described beyond the block file's end
            return scan;
        }
        int j = egdb_find_index(s->first_subblock, (int)s->autoload_slots, s->autoload_subindices, i);
        u64 off = ((u64)s->first_block * EGDB_SUBBLOCKS + (u64)j) * EGDB_SUBBLOCK_SIZE;
        if (off + EGDB_SUBBLOCK_SIZE > f->image_bytes) {  // described beyond the block file's end
            scan.status = unknown;
            return scan;
        }
        scan.bytes = f->image + off;
        scan.from_start = j == s->first_subblock;
        // j counts sub-blocks from the start of the subslice's first block, as start_byte counts
        // bytes, so the difference is the offset inside this window. Later sub-blocks are read
        // from their first byte.
        scan.start = scan.from_start ? s->start_byte - j * EGDB_SUBBLOCK_SIZE : 0;
        scan.end = EGDB_SUBBLOCK_SIZE;
        scan.block_end = bs - (int)(off % (u64)bs);
        scan.running = s->autoload_subindices[j];
        if (s->autoload_states) scan.state = s->autoload_states[j];
        scan.block_in_subslice = j / EGDB_SUBBLOCKS;
        if (!cut_at_file_end(&scan, f, off)) scan.status = unknown;
        return scan;
    }
    int k = egdb_find_index(0, s->block_count, s->indices, i);
    i64 block64 = (i64)s->first_block + k;
    // Tested in 64 bits before the narrowing to int. A format without the hashed cache also needs
    // the file's cache_bufferi table to find a block.
    if (block64 < 0 || block64 >= f->block_count || !core->ccbs || (!core->format->hashed_cache && !f->cache_bufferi)) {
        scan.status = unknown;
        return scan;
    }
    const int block = (int)block64;
    SpinLock* lock = core->format->lock;
    // Held past the return on success, so that the block's buffer stays put while the caller scans
    // it; the failing exits below give it up themselves.
    if (lock) spin_lock(lock);
    u32 bucket = 0;
    int index = egdb_cache_find(core, f, block, &bucket);
    EgdbCcb* ccb;
    if (index < 0) {
        // A conditional lookup never loads a block; it reports the miss instead.
        if (conditional) {
            if (lock) spin_unlock(lock);
            scan.status = EGDB_NOT_IN_CACHE;
            return scan;
        }
        ccb = egdb_load_block(core, s, block);
        if (!ccb) {
            if (lock) spin_unlock(lock);
            scan.status = unknown;
            return scan;
        }
    } else {
        ccb = egdb_lru_touch(core, index);
    }
    scan.locked = lock != nullptr;
    // Exclusive bound: in the subslice's last block the search must stop after last_subblock.
    int hi = k == s->block_count - 1 ? s->last_subblock + 1 : EGDB_SUBBLOCKS;
    int j;
    const int first = s->first_subblock;
    // Position i lies in the subslice's first sub-block when no other follows in this block or the
    // next one starts beyond i. The bound tests come first because they guard the read of
    // first_indices[first + 1]. Counting then starts from 0 at start_byte, not from the block's
    // own index.
    if (k == 0 && (s->single_subblock || first == EGDB_SUBBLOCKS - 1 || first + 1 >= hi ||
                   ccb->first_indices[first + 1] > i)) {
        j = first;
        scan.running = 0;
        scan.start = s->start_byte - j * EGDB_SUBBLOCK_SIZE;
        scan.from_start = true;
    } else {
        j = egdb_find_index(k == 0 ? first + 1 : 0, hi, ccb->first_indices, i);
        scan.running = ccb->first_indices[j];
        scan.state = ccb->states[j];
        scan.start = 0;
    }
    scan.bytes = ccb->buffer + j * EGDB_SUBBLOCK_SIZE;
    scan.end = EGDB_SUBBLOCK_SIZE;
    scan.block_end = bs - j * EGDB_SUBBLOCK_SIZE;
    scan.block_in_subslice = k;
    // The scan is ended here, so locked is cleared to keep the caller from ending it a second
    // time.
    if (!cut_at_file_end(&scan, f, (u64)block * bs + (u64)j * EGDB_SUBBLOCK_SIZE)) {
        egdb_scan_done(core, scan);
        scan.locked = false;
        scan.status = unknown;
    }
    return scan;
}

// Runs locate and window in turn and stops at the first step that settles the result. A null
// subslice in the returned window means that answer is final; otherwise the window goes on to
// egdb_token_at.
EgdbWldWindow egdb_wld_window(EgdbCore* core, const Position* pos, int color, int max_pieces, int unavailable,
                              int conditional) {
    EgdbWldWindow w{};
    EgdbLocation at = egdb_locate(core, pos, color, max_pieces, true, unavailable);
    if (!at.subslice) {
        w.answer = at.answer;
        return w;
    }
    // One value stands for the whole subslice, so no bytes are read.
    if (at.subslice->value != EGDB_STORED) {
        egdb_count(at.subslice->refused ? &core->stats.db_not_present : &core->stats.db_returns);
        w.answer = at.subslice->value;
        return w;
    }
    w.scan = egdb_subblock_window(core, at.subslice, at.index, conditional, EGDB_UNKNOWN);
    if (w.scan.status) {
        w.answer = w.scan.status;
        return w;
    }
    w.subslice = at.subslice;
    w.index = at.index;
    return w;
}

// Adds up run lengths until they pass the index, then returns the byte that passed it and the
// position's offset in its run. From running = 100 with lengths 5 and 4, index 107 stops at 109 on
// the second byte, offset 107 - 105 = 2.
EgdbToken egdb_token_at(EgdbCore* core, const EgdbWldWindow& w, const u32* len) {
    const EgdbScan& scan = w.scan;
    const u32 i = w.index;
    int p = scan.start;
    u32 running = scan.running;
    while (running <= i && p < scan.end && len[scan.bytes[p]]) running += len[scan.bytes[p++]];
    // Fails when the bytes end, or one of length 0 comes, before the index is passed, or when the
    // window's first index already lies beyond it. Only running out of bytes at an end not marked
    // cut is reported.
    if (running <= i || p == scan.start) {
        egdb_scan_done(core, scan);
        if (p == scan.end && !scan.cut)
            egdb_report_outside_block(core, w.subslice->file, p);
        return EgdbToken{-1, 0};
    }
    // Copied out before egdb_scan_done, after which the buffer may be reused for another block.
    const u8 x = scan.bytes[p - 1];
    egdb_scan_done(core, scan);
    return EgdbToken{x, i - (running - len[x])};
}
