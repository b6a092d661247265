// Database folders written through our writers from values given per
// position, for the tests of the catalog-coded, value-mapped and
// prefix-coded drivers: the empty small files a folder needs, and file pairs
// of slices whose values the test keeps to compare with the lookups.
#pragma once
#include <gtest/gtest.h>

#include <random>
#include <string>
#include <vector>

#include "egdb/db_write.h"
#include "egdb/egdb_driver.h"
#include "tests/egdb/egdb_folder.h"

using WriteSubsliceFn = int (*)(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color,
                                WldValueFn value, const void* ctx, u64 count);

// Values of the first positions of a slice (subslice 0); the rest of the
// subslice is written as draws, so that each file ends where its index says
// its data end, as the open requires.
struct WrittenSlice {
    int bm, bk, wm, wk, color;
    std::vector<u8> values;
};

inline int slice_value_at(const void* ctx, u64 i) {
    const std::vector<u8>& v = *static_cast<const std::vector<u8>*>(ctx);
    return i < v.size() ? v[i] : (int)EGDB_DRAW;
}

inline void write_slices(const TempFolder& dir, const std::string& name, const char* idx_suffix,
                         const char* cpr_suffix, WriteSubsliceFn write, const std::vector<WrittenSlice>& slices) {
    DbWriter w;
    ASSERT_EQ(db_writer_open(&w, dir.file(name + idx_suffix).c_str(), dir.file(name + cpr_suffix).c_str()), 0);
    for (const WrittenSlice& s : slices) {
        const u64 positions = subslice_positions(s.bm, s.bk, s.wm, s.wk, 0);
        ASSERT_EQ(write(&w, s.bm, s.bk, s.wm, s.wk, 0, s.color, slice_value_at, &s.values, positions), 0);
    }
    ASSERT_EQ(db_writer_close(&w), 0);
}

// Win, loss and draw in stretches like a database's: one value for a while,
// then a few positions that change at almost every step.
inline std::vector<u8> stretchy_values(size_t n, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<u8> v;
    v.reserve(n);
    while (v.size() < n) {
        const int value = EGDB_WIN + (int)(rng() % 3);
        size_t len = rng() % 8 == 0 ? rng() % 4000 + 1 : rng() % 4 + 1;
        while (len-- && v.size() < n) v.push_back((u8)(rng() % 16 == 0 ? EGDB_WIN + rng() % 3 : value));
    }
    return v;
}

// The value the driver answers for position i of the slice.
inline int lookup_slice(EgdbDriver* d, const WrittenSlice& s, u64 i, int conditional = 0) {
    Position p = slice_position(s.bm, s.bk, s.wm, s.wk, i);
    return d->egdb_lookup(d, &p, s.color, conditional);
}
