// A minimal reader of the run-length and MTC files for the writers' tests:
// it parses an index the way the drivers do and decodes a record's bytes
// from its start, checking the unit numbers on the way.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/board.h"
#include "tests/support/read_file.h"

struct TestRecord {
    int bm, bk, wm, wk, subslice;
    char side;
    char single;  // the single value's character, 0 for a record with data
    u64 unit, start;
    std::vector<u64> numbers;  // first index of every unit after the first
};

inline std::vector<TestRecord> parse_index(const std::string& text) {
    std::vector<TestRecord> out;
    const char* p = text.c_str();
    for (;;) {
        TestRecord r{};
        int used = 0;
        if (sscanf(p, " BASE%d,%d,%d,%d,%d,%c:%n", &r.bm, &r.bk, &r.wm, &r.wk, &r.subslice, &r.side, &used) < 6 ||
            !used)
            break;
        p += used;
        if (*p < '0' || *p > '9') {
            r.single = *p++;
            out.push_back(r);
            continue;
        }
        unsigned long long u, s;
        if (sscanf(p, "%llu/%llu%n", &u, &s, &used) < 2) break;
        p += used;
        r.unit = u, r.start = s;
        for (unsigned long long n; sscanf(p, " %llu%n", &n, &used) == 1; p += used) r.numbers.push_back(n);
        out.push_back(r);
    }
    return out;
}

// Decodes a record's positions from its first byte, the way the drivers scan,
// checking each unit's number against the index of its first position;
// decode_byte appends the values of one byte. *end receives the offset after
// the last byte read.
template <class Value, class DecodeByte>
std::vector<Value> decode_record(const TestRecord& r, const std::string& cpr, u64 unit, u64 count, u64* end,
                                 DecodeByte decode_byte) {
    std::vector<Value> out;
    const u64 start = r.unit * unit + r.start;
    u64 at = start;
    size_t next_number = 0;
    while (out.size() < count) {
        EXPECT_LT(at, cpr.size());
        if (at >= cpr.size()) break;
        if (at % unit == 0 && at != start) {
            EXPECT_LT(next_number, r.numbers.size());
            if (next_number < r.numbers.size()) {
                EXPECT_EQ(r.numbers[next_number++], out.size());
            }
        }
        decode_byte(static_cast<u8>(cpr[at++]), out);
    }
    EXPECT_EQ(next_number, r.numbers.size()) << "a unit number for a unit the record does not reach";
    *end = at;
    return out;
}
