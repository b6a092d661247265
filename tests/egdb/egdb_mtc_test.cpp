/*
 * Tests the driver for databases that store distances, one byte at a time: a byte is either a run
 * of unknown positions or the distance of a single position. The byte tests read the decoding
 * tables directly. The others write a folder of block and index files, open it through the fixture
 * and compare lookups, parsed records and cache counters with what the written bytes mean.
 */
#include <gtest/gtest.h>

#include <random>

#include "egdb/egdb_mtc.h"
#include "egdb/egdb_rle.h"
#include "tests/egdb/egdb_folder.h"
#include "tests/egdb/egdb_messages.h"

namespace {

// Holds at most one open driver. A test that opens several must close each and reset the pointer,
// or the earlier one is lost and TearDown closes the wrong state.
class MtcTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        init_decompress_tables();
        egdb_test_messages().clear();
    }
    void TearDown() override {
        // Null when the open was refused or the test has closed the driver itself.
        if (driver) driver->egdb_close(driver);
    }
    EgdbDriver* open(const TempFolder& dir, int maxpieces = 8) {
        driver = mtc_open(maxpieces, 1, dir.path.c_str(), collect_message, EgdbKnownCrcs{mtc_crc_table, 1});
        return driver;
    }
    int lookup(int bm, int bk, int wm, int wk, u64 index, int color, int conditional = 0) {
        Position p = slice_position(bm, bk, wm, wk, index);
        return driver->egdb_lookup(driver, &p, color, conditional);
    }
    EgdbDriver* driver = nullptr;
};

// Bytes up to 93 are runs of unknown positions; from 94 on a byte b is one position of distance 2
// * b - 188, so 95 gives 2 and 255 gives 322.
TEST(MtcBytes, RunsAndDistances) {
    init_decompress_tables();
    struct Case {
        int byte;
        u32 run;
        int value;
    } cases[] = {{0, 1, MTC_UNKNOWN},         {49, 50, MTC_UNKNOWN},   {50, 100, MTC_UNKNOWN},
                 {84, 800000, MTC_UNKNOWN},   {85, 90000, MTC_UNKNOWN}, {93, 1000000000, MTC_UNKNOWN},
                 {94, 1, 0},                  {95, 1, 2},               {255, 1, 322}};
    for (const Case& c : cases) {
        EXPECT_EQ(mtc_run_lengths[c.byte], c.run) << c.byte;
        EXPECT_EQ(mtc_byte_value((u8)c.byte), c.value) << c.byte;
    }
}

TEST(MtcBytes, PairRunLengths) {
    const u32* pairs = mtc_pair_run_lengths();
    // The index is the first byte times 256 plus the second, and the entry is the sum of both
    // runs: 800000 + 1 for bytes 84 and 94.
    EXPECT_EQ(pairs[84 << 8 | 94], 800001u);
    EXPECT_EQ(pairs[0 << 8 | 49], 51u);
    EXPECT_EQ(pairs[255 << 8 | 255], 2u);
    EXPECT_EQ(egdb_seconds(1000, 3500), 2.5);
}

// A subslice that starts in the third unit of its block and spans four
// blocks: every position answers, scanned forwards or from the block's end.
TEST_F(MtcTest, EveryPositionAnswersItsDistance) {
    TempFolder dir;
    FilePair db4(4096, mtc_run_lengths);
    // Units are 4096 bytes and blocks 16384, so the data start at byte 8292 of the first block, in
    // its third unit.
    db4.blocks.assign(2 * 4096 + 100, 0);  // what an earlier subslice left
    std::vector<int> want;
    std::vector<u8> bytes;
    u64 n = slice_size(1, 1, 2, 0);
    std::mt19937 rng(5);
    // Builds the bytes and the expected answers side by side. The last run may pass the slice's
    // end, but only the first n answers are asked.
    while (want.size() < n) {
        if (rng() % 3 == 0) {
            u8 b = (u8)(rng() % 20);  // a run of 1 to 20 positions
            bytes.push_back(b);
            for (u32 k = 0; k < mtc_run_lengths[b]; ++k) want.push_back(MTC_UNKNOWN);
        } else {
            u8 b = (u8)(94 + rng() % 162);
            bytes.push_back(b);
            want.push_back(2 * b - 188);
        }
    }
    db4.add_stored(1, 1, 2, 0, 0, BLACK, bytes);
    db4.write(dir, "db4", ".idx_mtc", ".cpr_mtc");
    // The first block has room for 16384 - 8292 = 8092 bytes and two more for 32768, together
    // 40860, so more than 49152 bytes must reach a fourth block.
    ASSERT_GT(bytes.size(), 3u * 16384);
    ASSERT_NE(open(dir), nullptr) << egdb_test_messages();
    EXPECT_TRUE(messages_have("Allocating the minimum")) << egdb_test_messages();
    u64 asked = 0;
    // Asks the first 100000 positions one by one, then each 13th to save time.
    for (u64 i = 0; i < n; i += i < 100000 ? 1 : 13, ++asked) ASSERT_EQ(lookup(1, 1, 2, 0, i, BLACK), want[i]) << i;
    EgdbStats* st = driver->egdb_get_stats(driver);
    EXPECT_EQ(st->db_returns, asked);
    EXPECT_EQ(lookup(1, 1, 2, 0, 3, WHITE), MTC_UNKNOWN);  // the other side to move is not stored
    Position alone{square_mask(1), 0, 0};
    EXPECT_EQ(driver->egdb_lookup(driver, &alone, BLACK, 0), MTC_UNKNOWN);
    // Nine pieces exceed the limit of eight given to open, so the lookup must count the position
    // as not present.
    Position nine{square_mask(1) | square_mask(2) | square_mask(3) | square_mask(4) | square_mask(5),
                  square_mask(46) | square_mask(47) | square_mask(48) | square_mask(49), 0};
    u32 before = st->db_not_present;
    EXPECT_EQ(driver->egdb_lookup(driver, &nine, BLACK, 0), MTC_UNKNOWN);
    EXPECT_EQ(st->db_not_present, before + 1);
}

TEST_F(MtcTest, HeadUnitsGiveBlockAndStartByte) {
    // Four units make a block: unit 101 is block 25 with remainder 1, so its start byte is 4096 +
    // 512 = 4608.
    struct Case {
        int unit, start;
        int first_block, start_byte;
    } cases[] = {{100, 512, 25, 512}, {101, 512, 25, 4608}, {2, 0, 0, 8192}};
    for (const Case& c : cases) {
        TempFolder dir;
        // Filled with byte 94, distance 0, up to and including the block the record names.
        std::vector<u8> blocks((size_t)(c.first_block + 1) * 16384, 94);
        write_bytes(dir.file("db4.cpr_mtc"), blocks);
        write_text(dir.file("db4.idx_mtc"), "BASE1,0,1,0,0,b:" + std::to_string(c.unit) + "/" +
                                                std::to_string(c.start) + "\n");
        ASSERT_NE(open(dir), nullptr) << egdb_test_messages();
        EgdbCore* core = egdb_core_of(driver);
        const EgdbSubslice& s = core->slices[egdb_slice_number(1, 0, 1, 0, 0)].subslices[0];
        EXPECT_EQ(s.first_block, c.first_block);
        EXPECT_EQ(s.start_byte, c.start_byte);
        EXPECT_EQ(lookup(1, 0, 1, 0, 7, BLACK), 0);
        driver->egdb_close(driver);
        driver = nullptr;
    }
}

TEST_F(MtcTest, UnitNumbersThatStartBlocksAreKept) {
    TempFolder dir;
    write_bytes(dir.file("db4.cpr_mtc"), std::vector<u8>(3 * 16384, 94));
    // First unit 2 mod 4: the second and the sixth numbers start blocks.
    write_text(dir.file("db4.idx_mtc"), "BASE1,0,1,0,0,b:2/0\n# a comment\n10\n20\n30\n40\n50\n60\n");
    ASSERT_NE(open(dir), nullptr) << egdb_test_messages();
    // The record starts in unit 2, so the listed numbers belong to units 3 to 8. Units 4 and 8
    // begin blocks 1 and 2, which keeps 20 and 60.
    const EgdbSubslice& s = egdb_core_of(driver)->slices[egdb_slice_number(1, 0, 1, 0, 0)].subslices[0];
    ASSERT_EQ(s.block_count, 3);
    EXPECT_EQ(s.indices[1], 20u);
    EXPECT_EQ(s.indices[2], 60u);
}

TEST_F(MtcTest, ConditionalLookupOfABlockNotInTheCacheDoesNotRead) {
    TempFolder dir;
    empty_format_files(dir, EGDB_MTC);
    // Two blocks more than the 640 buffers: the preload leaves the last two out.
    FilePair db5(4096, mtc_run_lengths);
    db5.add_stored(0, 3, 0, 2, 0, BLACK, std::vector<u8>(642 * 16384, 95));
    db5.write(dir, "db5-0302", ".idx_mtc", ".cpr_mtc");
    ASSERT_NE(open(dir, 5), nullptr) << egdb_test_messages();
    EXPECT_TRUE(messages_have("Allocating the minimum 640 cache buffers\n")) << egdb_test_messages();
    EgdbStats* st = driver->egdb_get_stats(driver);
    EXPECT_EQ(st->lru_cache_loads, 640u);
    // Block 641 is the last of the 642, and the preload stopped after 640. The conditional lookup
    // leaves the load count alone; the plain one reads the block, and the next conditional one
    // finds it cached.
    u64 late = 641 * 16384 + 5;
    EXPECT_EQ(lookup(0, 3, 0, 2, late, BLACK, 1), MTC_UNKNOWN);
    EXPECT_EQ(st->lru_cache_loads, 640u);
    EXPECT_EQ(lookup(0, 3, 0, 2, late, BLACK), 2);
    EXPECT_EQ(st->lru_cache_loads, 641u);
    EXPECT_EQ(lookup(0, 3, 0, 2, late + 1, BLACK, 1), 2);
    EXPECT_EQ(st->lru_cache_hits, 1u);
}

TEST_F(MtcTest, SingleValuesAreRefused) {
    TempFolder dir;
    write_bytes(dir.file("db4.cpr_mtc"), std::vector<u8>(16384, 96));
    // The material is the one the tests above open with, so the "+" in place of a unit and start
    // byte is what gets refused.
    write_text(dir.file("db4.idx_mtc"), "BASE1,0,1,0,0,b:+\n");
    EXPECT_EQ(open(dir), nullptr);
    EXPECT_TRUE(messages_have("Error parsing mtc index file.\n"));
}

}  // namespace
