/*
 * Reads databases whose blocks are bit streams of prefix codes for runs of alternating values. The
 * index record gives the first position and value pair of each block; huff_step turns one code at
 * a time into a change of the decoder state. The two checkpoint builders step through a block and
 * note the position and state where sub-blocks begin. A lookup starts from such a checkpoint, or
 * from the subslice's first code, and steps until a run passes the wanted position. Builders and
 * lookup must agree on the packing of huff_state_word.
 */
#include "egdb/egdb_huff.h"

#include <bit>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "egdb/egdb_format_files.h"
#include "egdb/egdb_rle.h"
#include "egdb/huff_tables.h"

SpinLock huff_lock;

// Sets up the lock during static initialisation, before main runs. A static constructor in another
// source file has no guaranteed order against this one, so it must not take the lock.
static struct LockInit {
    LockInit() { spinlock_init(&huff_lock); }
} lock_init;

// n bits (at most 32) from bit `at`, first bit lowest; zeros past the end.
static u32 read_bits(const u8* bytes, u32 bits, u32 at, int n) {
    // Shifting a 32-bit 1 by 32 is undefined, so the full mask is written out.
    const u32 mask = n == 32 ? 0xffffffffu : (1u << n) - 1;
    // With 64 bits left, an eight-byte load from the byte holding the bit stays inside the data.
    // After dropping up to 7 low bits at least 57 remain, enough for 32. Bit 13, for example,
    // loads from byte 1 and shifts by 5.
    if (at + 64 <= bits) {
        u64 word;
        static_assert(std::endian::native == std::endian::little, "the stream's first byte is the word's lowest");
        memcpy(&word, bytes + (at >> 3), sizeof word);
        return (u32)(word >> (at & 7)) & mask;
    }
    // Near the end the bits are gathered singly, so that no byte after the data is touched.
    u32 x = 0;
    for (int k = 0; k < n; ++k, ++at)
        if (at < bits && (bytes[at >> 3] >> (at & 7) & 1)) x |= 1u << k;
    return x;
}

// A run belongs to w; the swap afterwards leaves its value in v and makes the old partner next.
// From r = 100, w = 1, v = 2, a run of 5 gives r = 105, w = 2, v = 1, and positions 100 to 104
// have value 1. HUFF_END leaves the decoder unchanged, so its bit still points at the code that
// could not be read.
HuffStep huff_step(HuffDecoder* d, u32* run) {
    const u32 window = read_bits(d->bytes, d->bits, d->bit, HUFF_WINDOW_BITS);
    // A table entry holds the code's length in its low 4 bits and the run length above them; a run
    // length of 0 marks a control code, told apart by its own bits below.
    const u16 e = huff_code_table[window];
    const int length = e & 15;
    u32 n = e >> 4;
    // A code that would run past the end of the data was cut off there.
    if (e == 0 || d->bit >= d->bits || d->bit + (u32)length > d->bits) return HUFF_END;
    if (n == 0) {
        // The window also holds bits of the codes that follow, so they are masked off before the
        // comparison.
        const u32 code = window & ((1u << length) - 1);
        int v = -1;
        switch (code) {
        case HUFF_SET_V0: v = 0; break;
        case HUFF_SET_V1: v = 1; break;
        case HUFF_SET_V2: v = 2; break;
        case HUFF_SET_V4: v = 4; break;
        case HUFF_SET_V5: v = 5; break;
        // With partials this code means value 3. Otherwise the new partner depends on the current
        // pair, and a pair with a 4 or 5 in it has no table entry: v stays -1 and the step ends
        // the stream.
        case HUFF_SET_THIRD:
            if (d->haspartials) v = 3;
            else if (d->w < 4 && d->v < 4) v = huff_third_value[d->w][d->v];
            break;
        case HUFF_ESCAPE16:
        case HUFF_ESCAPE32: {
            const int size = code == HUFF_ESCAPE16 ? 16 : 32;
            if (d->bit + (u32)(length + size) > d->bits) return HUFF_END;  // cut off by the end of the data
            // The run length follows the escape code as a plain number of 16 or 32 bits.
            n = read_bits(d->bytes, d->bits, d->bit + length, size);
            d->bit += (u32)(length + size);
            break;
        }
        default: return HUFF_END;  // no code of the table
        }
        // A partner change covers no positions: r and w stay, and the new v takes its turn after
        // the next run.
        if (v >= 0) {
            d->v = (u8)v;
            d->bit += (u32)length;
            return HUFF_VALUE;
        }
        if (code != HUFF_ESCAPE16 && code != HUFF_ESCAPE32) return HUFF_END;
    } else {
        d->bit += (u32)length;
    }
    d->r += n;
    const u8 t = d->w;
    d->w = d->v;
    d->v = t;
    *run = n;
    return HUFF_RUN;
}

static const u32 no_bytes[256] = {};
// Codes do not end on byte boundaries, so no byte value has a position count of its own and every
// subslice gets the same table of zeros.
static const u32* huff_lengths(const EgdbSubslice*, int) { return no_bytes; }

static bool value_ok(long long v) { return v >= 0 && v <= 5; }

// "first block,start byte:first-run value,partner value", comment lines, then
// "first index:first-run value,partner value" for every further block.
static int read_huff_record(EgdbCore* core, FILE* fp, EgdbSubslice* s, const char* index_path) {
    long long block, start, w, v;
    if (fscanf(fp, "%lld,%lld:%lld,%lld", &block, &start, &w, &v) < 4 || block < 0 || block > 0x7fffffffLL ||
        start < 0 || start >= 4096 || !value_ok(w) || !value_ok(v)) {
        egdb_message(core, "Bad line in %s\n", index_path);
        return 1;
    }
    s->first_block = (i32)block;
    s->start_byte = (i32)start;
    s->first_value = (u8)w;
    s->partner_value = (u8)v;
    if (egdb_read_comments(core, fp, s)) {
        egdb_message(core, "Bad line in %s\n", index_path);
        return 1;
    }
    // Entry 0 stands for the first block, which keeps entry k in step with block k. A state byte
    // has the partner in its high half: w = 1 and v = 2 give 0x21.
    std::vector<u32> indices = {0};
    std::vector<u8> states = {(u8)(v * 16 + w)};
    long long index;
    // The list of further blocks ends at the first text that does not give three numbers; a record
    // with one block has none.
    while (fscanf(fp, "%lld:%lld,%lld", &index, &w, &v) == 3) {
        if (index < 0 || index > 0x7fffffffLL || !value_ok(w) || !value_ok(v)) {
            egdb_message(core, "Bad line in %s\n", index_path);
            return 1;
        }
        indices.push_back((u32)index);
        states.push_back((u8)(v * 16 + w));
    }
    const size_t n = indices.size();
    s->indices = (u32*)malloc(n * sizeof(u32));
    if (!s->indices) {
        egdb_message(core, "std::malloc error for indices array!\n");
        return 1;
    }
    s->start_values = (u8*)malloc(n);
    if (!s->start_values) {
        egdb_message(core, "std::malloc error for start_values array!\n");
        return 1;
    }
    memcpy(s->indices, indices.data(), n * sizeof(u32));
    memcpy(s->start_values, states.data(), n);
    s->block_count = (i32)n;
    core->index_memory += egdb_round16(n * sizeof(u32)) + egdb_round16(n);
    return 0;
}

// The decoder at the first code of block k. Block 0 starts at the subslice's start byte and
// position 0, whatever r is; later blocks start at bit 0 with their recorded pair and the caller's
// r.
static HuffDecoder block_start(const EgdbSubslice* s, int k, const u8* block, u32 r) {
    HuffDecoder d{};
    d.bytes = block;
    d.bits = 4096 * 8;
    d.haspartials = s->haspartials != 0;
    if (k == 0) {
        d.bit = (u32)s->start_byte * 8;
        d.w = s->first_value;
        d.v = s->partner_value;
        d.r = 0;
    } else {
        d.w = s->start_values[k] & 15;
        d.v = s->start_values[k] >> 4;
        d.r = r;
    }
    return d;
}

// The checkpoints of every subslice with data in the cached block: the next
// position and the decoder state at the first code that begins in each
// sub-block. Sub-blocks after an early end code get checkpoints no position
// reaches.
static void huff_decode_subindices(const EgdbCore* core, EgdbSubslice* s, EgdbCcb* ccb) {
    const int b = ccb->block;
    EgdbSubslice* p = egdb_first_in_block(s, b);
    // The first subslice may have begun in an earlier block; those after it count only if they
    // begin in this one.
    for (EgdbSubslice* q = p; q && (q == p || q->first_block == b); q = q->next) {
        const int k = b - q->first_block;
        if (k < 0 || k >= q->block_count) break;
        HuffDecoder d = block_start(q, k, ccb->buffer, k > 0 ? q->indices[k] : 0);
        // Data that goes on into another block fills this one to its last sub-block; the final
        // block is filled only to last_subblock.
        const int last_fill = k < q->block_count - 1 ? EGDB_SUBBLOCKS - 1 : q->last_subblock;
        int current = (int)(d.bit / 512);
        // Only a continued block gets a checkpoint where it starts. One for a subslice beginning
        // here would replace that of a subslice ending in the same sub-block.
        if (k > 0) {
            ccb->first_indices[0] = d.r;
            ccb->states[0] = huff_state_word(d.w, d.v, 0);
        }
        while (current < last_fill) {
            // A code has at most 15 bits plus a 32-bit run length, so no step skips a 512-bit
            // sub-block. It also means the first code of a new one lies at most 46 bits in, which
            // fits the 6 bits of the state word. A code from bit 1020 to 1029 puts the next at
            // 1030: sub-block 2, offset 6, and with w = 1, v = 2 the word is 1024 + 64 + 6 = 1094.
            if ((int)(d.bit / 512) > current) {
                current = (int)(d.bit / 512);
                ccb->first_indices[current] = d.r;
                ccb->states[current] = huff_state_word(d.w, d.v, (int)(d.bit % 512));
                if (current >= last_fill) break;
            }
            u32 run;
            if (huff_step(&d, &run) == HUFF_END) {
                egdb_message(core, "Error end of block but not at end_subi.\n");
                for (int j = current + 1; j <= last_fill; ++j) ccb->first_indices[j] = 0xFFFFFFFFu;
                break;
            }
        }
    }
}

// The checkpoints of a subslice of a file held whole, per sub-block counted
// from the start of its first block.
static int huff_alloc_autoload_subindices(EgdbCore* core, EgdbSubslice* s, u64* bytes) {
    const EgdbFile* f = s->file;
    // The last block counts only up to last_subblock: 2 blocks with last_subblock 5 need 128 - 63
    // + 5 = 70 slots. The slot the data starts in must exist too.
    u64 slots = (u64)s->block_count * EGDB_SUBBLOCKS - 63 + s->last_subblock;
    if (slots < (u64)s->first_subblock + 1) slots = (u64)s->first_subblock + 1;
    s->autoload_subindices = (u32*)malloc(slots * sizeof(u32));
    s->autoload_states = (u16*)malloc(slots * sizeof(u16));
    if (!s->autoload_subindices || !s->autoload_states) {
        egdb_message(core, "Cannot allocate memory for autoload subindices array\n");
        return 1;
    }
    s->autoload_slots = (u32)slots;
    *bytes += slots * 6;
    for (u64 j = 0; j < slots; ++j) {
        // Slots up to the starting sub-block hold position 0 and the starting pair; later ones
        // hold a position beyond any index until decoding fills them.
        s->autoload_subindices[j] = j <= s->first_subblock ? 0 : 0xFFFFFFFFu;
        s->autoload_states[j] = huff_state_word(s->first_value, s->partner_value, 0);
    }
    u64 counter = s->first_subblock;
    for (int k = 0; k < s->block_count && counter + 1 < slots; ++k) {
        const u64 at = (u64)(s->first_block + k) * 4096;
        if (at + 4096 > f->image_bytes) break;  // described beyond the block file's end
        HuffDecoder d = block_start(s, k, f->image + at, s->indices[k]);
        if (k > 0) {
            counter = (u64)k * EGDB_SUBBLOCKS;
            s->autoload_subindices[counter] = d.r;
            s->autoload_states[counter] = huff_state_word(d.w, d.v, 0);
        }
        bool after_value = false;
        while (counter + 1 < slots) {
            // Fewer bits than a window end the block, except right after a partner change, when
            // the following code is still read from here. The next block restarts from its own
            // recorded position and pair, so nothing is carried over.
            if (!after_value && d.bit + HUFF_WINDOW_BITS > d.bits) break;  // the next block begins
            const u64 j = (u64)k * EGDB_SUBBLOCKS + d.bit / 512;
            if (j > counter) {
                counter = j;
                if (counter >= slots) break;
                s->autoload_subindices[counter] = d.r;
                s->autoload_states[counter] = huff_state_word(d.w, d.v, (int)(d.bit % 512));
            }
            u32 run;
            HuffStep step = huff_step(&d, &run);
            if (step == HUFF_END) break;
            after_value = step == HUFF_VALUE;
        }
    }
    return 0;
}

// The positions the first n bytes of block k of a subslice decode to.
static u64 huff_positions_in(const EgdbSubslice* s, int k, const u8* block, int n) {
    // Cutting the stream to n bytes makes huff_step stop at the first code that is not whole, so
    // only complete runs count. A cut before the start byte of block 0 gives 0.
    const u32 first = k > 0 ? s->indices[k] : 0;
    HuffDecoder d = block_start(s, k, block, first);
    d.bits = (u32)n * 8;
    u32 run;
    while (huff_step(&d, &run) != HUFF_END) {
    }
    return d.r - first;
}

// The shared WLD layout with this format's own record reader, checkpoint builders and position
// count put in. It is static because the open is handed its address.
static constexpr EgdbFormat huff_format = [] {
    EgdbFormat f = egdb_wld_format_of(huff_files, 9, &huff_lock, huff_lengths, init_huff_tables);
    f.read_record = read_huff_record;
    f.buffer_cost = 4512;
    f.compute_subindices = huff_decode_subindices;
    f.build_autoload_subindices = huff_alloc_autoload_subindices;
    f.tables_failure = "Cannot build the code table of the prefix-coded format\n";
    f.positions_in = huff_positions_in;
    return f;
}();

int huff_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional) {
    EgdbCore* core = egdb_core_of(driver);
    const EgdbWldWindow w = egdb_wld_window(core, pos, color, 9, EGDB_UNKNOWN, conditional);
    if (!w.subslice) return w.answer;
    EgdbSubslice* s = w.subslice;
    const u32 i = w.index;
    const EgdbScan& scan = w.scan;
    HuffDecoder d{};
    d.bytes = scan.bytes;
    d.bits = (u32)scan.block_end * 8;
    d.haspartials = s->haspartials != 0;
    d.r = scan.running;
    if (scan.from_start) {
        d.bit = (u32)scan.start * 8;
        d.w = s->first_value;
        d.v = s->partner_value;
    } else {
        // Unpacks huff_state_word; the bit offset counts from the start of the checkpoint's
        // sub-block. The partner is the top field and needs no mask.
        d.bit = scan.state & 63;
        d.w = (scan.state >> 6) & 7;
        d.v = (u8)(scan.state >> 9);
    }
    const u32 began = d.bit / 8;
    // A state already past the position answers with its partner, which after a run is the value
    // of that run, just as in the loop.
    int answer = d.r > i ? d.v : -1;
    while (answer < 0) {
        u32 run;
        HuffStep step = huff_step(&d, &run);
        if (step == HUFF_END) break;
        // r is the position after the run, so the test is strict: a run of 5 from 100 gives 105
        // and answers 104 but not 105.
        if (step == HUFF_RUN && d.r > i) answer = d.v;
    }
    // Done once the block's bytes are no longer read and before either return, so a failed scan is
    // finished as well.
    egdb_scan_done(core, scan);
    if (answer < 0) {
        // A short file's missing bits were reported at the open.
        if (!(scan.block_cut && d.bit + HUFF_WINDOW_BITS > d.bits))
            egdb_report_outside_block(core, s->file, (int)began);
        return EGDB_UNKNOWN;
    }
    egdb_count(&core->stats.db_returns);
    return answer;
}

// Up to 4 pieces one index file holds a whole count; at 5 the files are split by slice, in line
// with the limit in huff_files.
const KnownCrc huff_crc_table[5] = {
    {"db2.idx", 0xa833eebf, 0},      {"db3.idx", 0x82f1a44e, 0},      {"db4.idx", 0xc5f47d67, 0},
    {"db5-0302.idx", 0xedd66a70, 0}, {"db5-3020.idx", 0xeee459ed, 0},
};

EgdbDriver* huff_open(int maxpieces, int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                      EgdbKnownCrcs crcs) {
    // rle_get_pieces comes from the run-length driver, whose suffixes and whole-count limit are
    // the same.
    return egdb_core_open(&huff_format, huff_lookup, egdb_core_verify_files, rle_get_pieces, maxpieces,
                          maxkings_1side_8pcs, cache_mb, directory, msg, crcs);
}
