#include "egdb/egdb_huff.h"

#include <gtest/gtest.h>

#include "egdb/huff_tables.h"
#include "egdb/huff_write.h"
#include "tests/egdb/db_reader.h"
#include "tests/egdb/egdb_messages.h"
#include "tests/egdb/written_folder.h"

namespace {

// Codes written first bit lowest into bytes, as a block holds them.
struct Bits {
    std::vector<u8> bytes;
    u32 n = 0;
    Bits& put(u32 x, int len) {
        for (int k = 0; k < len; ++k, ++n) {
            if (n % 8 == 0) bytes.push_back(0);
            if (x >> k & 1) bytes.back() |= (u8)(1u << (n % 8));
        }
        return *this;
    }
    Bits& run(int len) {
        HuffCode c = huff_run_code(len);
        return put(c.bits, c.length);
    }
};

HuffDecoder decoder(const Bits& b, int w, int v, bool haspartials = false) {
    HuffDecoder d{};
    d.bytes = b.bytes.data();
    d.bits = (u32)b.bytes.size() * 8;
    d.w = (u8)w;
    d.v = (u8)v;
    d.haspartials = haspartials;
    return d;
}

TEST(HuffCodes, FixedCodesEveryRunCodeAndNoCodeBeginsAnother) {
    ASSERT_EQ(init_huff_tables(), 0);
    EXPECT_EQ(huff_code_table[0], 0);  // fourteen zero bits: the end
    struct Fixed {
        u32 bits;
        int length, run;
    } fixed[] = {{2, 5, 0},  {18, 5, 0}, {84, 7, 0}, {14, 4, 0}, {10, 5, 0}, {26, 5, 0}, {3016, 12, 0},
                 {15952, 14, 0}, {3, 2, 1}, {1, 3, 2},  {5, 3, 3},   {6, 4, 4},  {28, 5, 5}};
    std::vector<HuffCode> all;
    for (const Fixed& f : fixed) {
        EXPECT_EQ(huff_code_table[f.bits], f.run << 4 | f.length) << f.bits;
        all.push_back(HuffCode{f.bits, f.length});
    }
    for (int run = 1; run <= HUFF_MAX_RUN_CODE; ++run) {
        HuffCode c = huff_run_code(run);
        ASSERT_GE(c.length, 2) << run;
        ASSERT_LE(c.length, 14) << run;
        ASSERT_EQ(huff_code_table[c.bits], run << 4 | c.length) << run;
        if (run > 5) all.push_back(c);
    }
    for (const HuffCode& a : all)
        for (const HuffCode& b : all) {
            if (&a == &b || a.length > b.length) continue;
            ASSERT_NE(b.bits & ((1u << a.length) - 1), a.bits) << a.bits << "/" << a.length << " " << b.bits;
        }
    const u8 third[4][4] = {{0, 3, 3, 1}, {0, 3, 3, 2}, {0, 3, 3, 1}, {0, 2, 1, 1}};
    EXPECT_EQ(memcmp(huff_third_value, third, sizeof third), 0);
}

TEST(HuffCodes, StepsThroughTheCodes) {
    ASSERT_EQ(init_huff_tables(), 0);
    u32 run = 0;
    {
        Bits b;
        b.put(3, 2);  // two 1 bits: a run of one
        HuffDecoder d = decoder(b, 1, 2);
        ASSERT_EQ(huff_step(&d, &run), HUFF_RUN);
        EXPECT_EQ(run, 1u);
        EXPECT_EQ(d.r, 1u);
        EXPECT_EQ(d.v, 1);  // the run's value, the former w
        EXPECT_EQ(d.w, 2);
        EXPECT_EQ(d.bit, 2u);
    }
    struct Third {
        int w, v;
        bool partials;
        int becomes;
    } thirds[] = {{1, 2, false, 3}, {1, 2, true, 3}, {1, 5, true, 3}, {3, 3, false, 1}, {2, 3, false, 1}};
    for (const Third& t : thirds) {
        Bits b;
        b.put(HUFF_SET_THIRD, 4);
        HuffDecoder d = decoder(b, t.w, t.v, t.partials);
        ASSERT_EQ(huff_step(&d, &run), HUFF_VALUE);
        EXPECT_EQ(d.v, t.becomes) << t.w << t.v;
        EXPECT_EQ(d.bit, 4u);
    }
    {
        Bits b;
        b.put(HUFF_ESCAPE16, 12).put(5000, 16).put(HUFF_ESCAPE32, 14).put(3000000000u, 32).put(0, 20);
        HuffDecoder d = decoder(b, 1, 3);
        ASSERT_EQ(huff_step(&d, &run), HUFF_RUN);
        EXPECT_EQ(run, 5000u);
        EXPECT_EQ(d.bit, 28u);
        ASSERT_EQ(huff_step(&d, &run), HUFF_RUN);
        EXPECT_EQ(run, 3000000000u);
        EXPECT_EQ(d.bit, 28u + 46u);
        EXPECT_EQ(huff_step(&d, &run), HUFF_END);  // fourteen zero bits
    }
    {
        // A run code in the last bits of the block: the window beyond reads zeros.
        Bits b;
        b.put(0, 5).run(2).run(1);
        HuffDecoder d = decoder(b, 1, 3);
        d.bit = 5;
        ASSERT_EQ(huff_step(&d, &run), HUFF_RUN);
        EXPECT_EQ(run, 2u);
        ASSERT_EQ(huff_step(&d, &run), HUFF_RUN);
        EXPECT_EQ(run, 1u);
        EXPECT_EQ(d.bit, 10u);
        EXPECT_EQ(huff_step(&d, &run), HUFF_END);
    }
}

class HuffTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        ASSERT_EQ(init_huff_tables(), 0);
        egdb_test_messages().clear();
        empty_format_files(dir, EGDB_WLD_HUFF);
    }
    void TearDown() override {
        if (driver) driver->egdb_close(driver);
    }
    EgdbDriver* open(int maxpieces, int cache_mb) {
        driver = huff_open(maxpieces, -1, cache_mb, dir.path.c_str(), collect_message, EgdbKnownCrcs{});
        return driver;
    }
    int lookup(int bm, int bk, int wm, int wk, u64 index, int color) {
        Position p = slice_position(bm, bk, wm, wk, index);
        return driver->egdb_lookup(driver, &p, color, 0);
    }
    TempFolder dir;
    EgdbDriver* driver = nullptr;
};

// A file read through the cache (a 3 MiB file first in the autoload order
// takes the room for whole files): a subslice whose data lie in one
// sub-block is decoded from its start byte with its head values, although
// the next subslice's checkpoint in the following sub-block is not above
// the position asked; decoding that meets the end code answers unknown.
TEST_F(HuffTest, OneSubBlockSubslicesAndTheEndCode) {
    write_text(dir.file("db5-3020.idx"), "BASE3,0,2,0,0,b:=\n");
    write_bytes(dir.file("db5-3020.cpr"), std::vector<u8>(3 * 1024 * 1024 + 4096, 0));
    Bits a;  // runs of 5, 5 and 5 from the head values 1, 3; then zeros
    a.run(5).run(5).run(5);
    std::vector<u8> blocks(70, 0);
    blocks.insert(blocks.end(), a.bytes.begin(), a.bytes.end());
    blocks.resize(100, 0);
    Bits b;  // from byte 100: a run of 4 of value 3, its partner 1, then a run of 4000
    b.run(4).put(HUFF_ESCAPE16, 12).put(4000, 16);
    blocks.insert(blocks.end(), b.bytes.begin(), b.bytes.end());
    blocks.resize(128, 0);
    Bits c;  // from byte 128, sub-block 2: a run of 30 of value 2
    c.run(30);
    blocks.insert(blocks.end(), c.bytes.begin(), c.bytes.end());
    blocks.resize(200, 0);
    Bits d;  // from byte 200, a run of all the 1,985 positions: the file ends where its data do
    d.put(HUFF_ESCAPE16, 12).put(1985, 16);
    blocks.insert(blocks.end(), d.bytes.begin(), d.bytes.end());
    blocks.resize(4096, 0);
    // The last subslices are of other materials: the driver takes a record's
    // file from where the record stands.
    write_text(dir.file("db5-3011.idx"), "BASE3,0,1,1,0,b:0,70:1,3\nBASE3,0,1,1,0,w:0,100:3,1\nBASE2,1,1,1,0,b:0,128:2,3\n"
                                         "BASE1,0,1,0,0,b:0,200:1,3\n");
    write_bytes(dir.file("db5-3011.cpr"), blocks);
    ASSERT_NE(open(5, -100), nullptr) << egdb_test_messages();
    EXPECT_FALSE(messages_have("autoload db5-3011")) << egdb_test_messages();
    EXPECT_EQ(lookup(3, 0, 1, 1, 0, BLACK), 1);
    EXPECT_EQ(lookup(3, 0, 1, 1, 7, BLACK), 3);  // from the next checkpoint it would read 2
    EXPECT_EQ(lookup(3, 0, 1, 1, 14, BLACK), 1);
    EXPECT_EQ(lookup(3, 0, 1, 1, 15, BLACK), EGDB_UNKNOWN);  // the end code
    EXPECT_TRUE(messages_have("db block array index outside block bounds: 6\nFile db5-3011\n")) << egdb_test_messages();
    EXPECT_EQ(lookup(3, 0, 1, 1, 3, WHITE), 3);
    EXPECT_EQ(lookup(3, 0, 1, 1, 4, WHITE), 1);
    EXPECT_EQ(lookup(3, 0, 1, 1, 4003, WHITE), 1);
    EXPECT_EQ(lookup(2, 1, 1, 1, 29, BLACK), 2);
    EXPECT_EQ(lookup(2, 1, 1, 1, 30, BLACK), EGDB_UNKNOWN);
    EXPECT_GT(driver->egdb_get_stats(driver)->lru_cache_loads, 0u);
    EXPECT_EQ(driver->egdb_get_stats(driver)->autoload_hits, 0u);
}

// Partial results make a subslice six-valued: its index says "haspartials".
TEST_F(HuffTest, PartialResultsReadBack) {
    std::vector<u8> v = stretchy_values(slice_size(2, 0, 2, 0), 4);
    for (size_t i = 0; i < v.size(); i += 5) v[i] = (u8)(i % 3 == 0 ? EGDB_UNKNOWN : EGDB_WIN_OR_DRAW);
    const WrittenSlice s{2, 0, 2, 0, BLACK, v};
    write_slices(dir, "db4", ".idx", ".cpr", huff_write_subslice, {s});
    EXPECT_NE(read_file(dir.file("db4.idx")).find("# haspartials"), std::string::npos);
    ASSERT_NE(open(4, 10), nullptr) << egdb_test_messages();
    for (u64 i = 0; i < v.size(); ++i) ASSERT_EQ(lookup_slice(driver, s, i), v[i]) << i;
}

}  // namespace
