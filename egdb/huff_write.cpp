#include "egdb/huff_write.h"

#include <vector>

#include "egdb/huff_tables.h"
#include "egdb/token_encode.h"

constexpr u32 BLOCK_BITS = 4096 * 8;

namespace {

struct BitWriter {
    std::vector<u8> bytes;
    u64 bits = 0;  // written, counted from the record's first byte
    void put(u32 x, int n) {
        for (int k = 0; k < n; ++k, ++bits) {
            if (bits % 8 == 0) bytes.push_back(0);
            if (x >> k & 1) bytes.back() |= (u8)(1u << (bits % 8));
        }
    }
    // Zero bits up to the next multiple of 8 * n bytes, counted in the file.
    void pad_to(u64 file_bit_start, u64 boundary) {
        while ((file_bit_start + bits) % boundary) put(0, 1);
    }
};

struct Unit {
    HuffCode value;  // length 0: none
    HuffCode run;
    u32 payload;
    int payload_bits;
    int bits() const { return value.length + run.length + payload_bits; }
};

Unit run_unit(u32 len) {
    Unit u{};
    if (len <= HUFF_MAX_RUN_CODE) {
        u.run = huff_run_code((int)len);
    } else {
        const bool wide = len > 0xffff;
        u.run = HuffCode{wide ? HUFF_ESCAPE32 : HUFF_ESCAPE16, wide ? 14 : 12};
        u.payload = len;
        u.payload_bits = wide ? 32 : 16;
    }
    return u;
}

}  // namespace

int huff_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, WldValueFn value,
                        const void* ctx, u64 count) {
    if (init_huff_tables()) return 1;
    db_writer_record_head(w, bm, bk, wm, wk, subslice, color);
    ValueRuns runs;
    value_runs_read(&runs, value, ctx, count);
    if (runs.value.size() == 1) return db_writer_single_value(w, runs.value[0]);
    bool haspartials = false;
    for (u8 v : runs.value) {
        if (v > 5) return 1;
        haspartials = haspartials || v == 0 || v > 3;
    }
    const size_t n = runs.value.size();
    // The state: the next run's value and its partner, the value of the run after it.
    int sw = runs.value[0], sv = runs.value[1];
    db_writer_print(w, "%llu,%llu:%d,%d", (unsigned long long)(w->offset / 4096),
                    (unsigned long long)(w->offset % 4096), sw, sv);
    if (haspartials) db_writer_print(w, "\n# haspartials");
    BitWriter out;
    const u64 start = w->offset * 8;
    u64 block = start / BLOCK_BITS, position = 0;
    for (size_t r = 0; r < n; ++r) {
        const int next = r + 1 < n ? runs.value[r + 1] : sv;
        Unit u = run_unit(runs.len[r]);
        if (next != sv) u.value = huff_value_code(next, sw, sv, haspartials);
        if (next != sv && u.value.length == 0) return 1;  // no code sets this value
        // A unit begins only where a whole code window is left in the block,
        // and fits in it; else the next block begins with the state it needs,
        // as it does when the last unit ended at the block's end.
        const u64 used = (start + out.bits) % BLOCK_BITS;
        bool next_block = (start + out.bits) / BLOCK_BITS > block;
        if (!next_block && (used + HUFF_WINDOW_BITS > BLOCK_BITS || used + u.bits() > BLOCK_BITS)) {
            out.pad_to(start, BLOCK_BITS);
            next_block = true;
        }
        if (next_block) {
            block = (start + out.bits) / BLOCK_BITS;
            sv = next;
            u.value = HuffCode{0, 0};
            db_writer_print(w, "\n%llu:%d,%d", (unsigned long long)position, sw, sv);
        }
        if (u.value.length) {
            out.put(u.value.bits, u.value.length);
            sv = next;
        }
        out.put(u.run.bits, u.run.length);
        if (u.payload_bits) out.put(u.payload, u.payload_bits);
        position += runs.len[r];
        const int t = sw;
        sw = sv;
        sv = t;
    }
    return db_writer_finish_record(w, out.bytes.data(), out.bytes.size());
}
