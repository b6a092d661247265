#include "egdb/egdb_cpr1.h"

#include <gtest/gtest.h>

#include "egdb/cpr1_tables.h"
#include "egdb/cpr1_write.h"
#include "tests/egdb/egdb_messages.h"
#include "tests/egdb/written_folder.h"

namespace {

class Cpr1Test : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        ASSERT_EQ(init_cpr1_tables(), 0);
        egdb_test_messages().clear();
    }
    void TearDown() override {
        if (driver) driver->egdb_close(driver);
    }
    // db2 to db5 with db4's index and block bytes given.
    void folder_with_db4(const std::string& index, const std::vector<u8>& blocks) {
        empty_format_files(dir, EGDB_WLD_CPR1);
        write_text(dir.file("db4.idx1"), index);
        write_bytes(dir.file("db4.cpr1"), blocks);
    }
    EgdbDriver* open(int maxpieces = 5, int cache_mb = 10) {
        driver = cpr1_open(maxpieces, -1, cache_mb, dir.path.c_str(), collect_message, EgdbKnownCrcs{});
        return driver;
    }
    int lookup(int bm, int bk, int wm, int wk, u64 index, int color, int conditional = 0) {
        Position p = slice_position(bm, bk, wm, wk, index);
        return driver->egdb_lookup(driver, &p, color, conditional);
    }
    const EgdbSubslice& subslice(int bm, int bk, int wm, int wk, int color, int q = 0) {
        return egdb_core_of(driver)->slices[egdb_slice_number(bm, bk, wm, wk, color)].subslices[q];
    }
    TempFolder dir;
    EgdbDriver* driver = nullptr;
};

TEST_F(Cpr1Test, IndexRecordsAndTheLinesThatRefuseAFile) {
    struct Case {
        const char* index;
        const char* message;  // null: opens
    } cases[] = {
        {"BASE2,0,2,0,0,b:0/0,3,228\n1000,4,27\n2000,3,228\n", nullptr},
        {"BASE2,0,2,0,0,b:0/0,50,228\n", "Bad line in "},     // no catalog 50
        {"BASE2,0,2,0,0,b:0/4096,0,228\n", "Bad line in "},   // beyond a block
        {"BASE2,0,2,0,0,b:0/0,0,256\n", "Bad line in "},      // a value map is a byte
        {"BASE2,0,2,0,0,b:0/0,0\nBASE2,0,2,0,0,w:+\n", "Bad line in "},  // a head without its own numbers
        {"BASE2,0,2,0,0,b:0/0,3,228\n1000,77,27\n", "Bad line in "},
        {"BASE2,0,6,0,0,b:+\n", "Error parsing "},
        {"BASE2,0,2,0,1,b:+\n", "Error parsing "},  // one subslice only
        {"BASE2,0,2,0,0,b:x\n", "Bad singlevalue line in "},
    };
    for (const Case& c : cases) {
        TempFolder d;
        dir.path.swap(d.path);  // a fresh folder per case, removed with d
        // The last block's tokens cover the rest of the slice, so that the
        // file ends where its index says.
        std::vector<u8> blocks(2 * 4096, 0);
        blocks.insert(blocks.end(), 4096, 252);
        folder_with_db4(c.index, blocks);
        egdb_test_messages().clear();
        EgdbDriver* got = open();
        EXPECT_EQ(got != nullptr, c.message == nullptr) << c.index << egdb_test_messages();
        if (c.message) {
            EXPECT_TRUE(messages_have(c.message)) << c.index << egdb_test_messages();
        }
        if (got) {
            const EgdbSubslice& s = subslice(2, 0, 2, 0, BLACK);
            EXPECT_EQ(s.block_count, 3);
            EXPECT_EQ(s.indices[2], 2000u);
            EXPECT_EQ(s.catalogidx[1], 4);
            EXPECT_EQ(s.vmap[1], 27);
            got->egdb_close(got);
        }
        driver = nullptr;
        dir.path.swap(d.path);
    }
}

// Two blocks and 1,000 bytes: the last ones hold the longest token of
// catalog 1, so that the last subslice's data run to the file's end.
std::vector<u8> last_block_of_long_runs() {
    std::vector<u8> blocks(2 * 4096, 0);
    blocks.insert(blocks.end(), 1000, 253);
    return blocks;
}

// Where a subslice ends follows from where the next one starts: at byte 0 of
// a block it ended in sub-block 63 of the block before, at 128 in sub-block
// 1, at 130 in sub-block 2; one that starts at 70 and is followed at 100 lies
// in one sub-block. The last one ends with the file.
TEST_F(Cpr1Test, WhereEachSubsliceEnds) {
    folder_with_db4("BASE0,2,0,2,0,b:0/0,1,228\n"
                    "BASE0,2,0,2,0,w:1/0,1,228\n"
                    "BASE0,2,1,1,0,b:1/128,1,228\n"
                    "BASE0,2,1,1,0,w:1/130,1,228\n"
                    "BASE1,1,1,1,0,b:1/200,1,228\n"
                    "BASE1,1,1,1,0,w:1/270,1,228\n"
                    "BASE1,1,2,0,0,b:1/300,1,228\n"
                    "100,1,228\n",
                    last_block_of_long_runs());
    ASSERT_NE(open(), nullptr) << egdb_test_messages();
    EXPECT_EQ(subslice(0, 2, 0, 2, BLACK).last_subblock, 63);
    EXPECT_EQ(subslice(0, 2, 0, 2, WHITE).last_subblock, 1);
    EXPECT_EQ(subslice(0, 2, 1, 1, BLACK).last_subblock, 2);
    EXPECT_EQ(subslice(1, 1, 1, 1, BLACK).first_subblock, 3);
    EXPECT_EQ(subslice(1, 1, 1, 1, BLACK).last_subblock, 4);
    EXPECT_EQ(subslice(1, 1, 1, 1, BLACK).single_subblock, 0);
    EXPECT_EQ(subslice(1, 1, 1, 1, WHITE).first_subblock, 4);
    EXPECT_EQ(subslice(1, 1, 1, 1, WHITE).single_subblock, 1);
    EXPECT_EQ(subslice(1, 1, 2, 0, BLACK).last_subblock, (2 * 4096 + 999) / 64 % 64);
    EXPECT_FALSE(messages_have("count of index blocks dont match")) << egdb_test_messages();
    EXPECT_TRUE(messages_have("         3 index blocks: " + dir.path + "db4.idx1\n"));
}

TEST_F(Cpr1Test, PiecesSidesAndMissingSlices) {
    empty_format_files(dir, EGDB_WLD_CPR1);
    write_text(dir.file("db3.idx1"), "BASE1,1,1,0,0,b:=\nBASE0,2,1,0,0,b:+\nBASE0,2,1,0,0,w:-\n");
    ASSERT_NE(open(7), nullptr) << egdb_test_messages();
    EXPECT_TRUE(messages_have(dir.path + "db6-3030.cpr1 not present\n"));
    Position black_alone{square_mask(3), 0, 0};
    EXPECT_EQ(driver->egdb_lookup(driver, &black_alone, BLACK, 0), EGDB_WIN);
    EXPECT_EQ(driver->egdb_lookup(driver, &black_alone, WHITE, 0), EGDB_LOSS);
    Position six_against_one{square_mask(1) | square_mask(2) | square_mask(3) | square_mask(4) | square_mask(5) |
                                 square_mask(6),
                             square_mask(50), 0};
    EXPECT_EQ(driver->egdb_lookup(driver, &six_against_one, BLACK, 0), EGDB_SUBDB_UNAVAILABLE);
    EXPECT_EQ(lookup(1, 1, 1, 0, 7, BLACK), EGDB_DRAW);
    EXPECT_EQ(lookup(1, 1, 1, 0, 7, WHITE), EGDB_UNKNOWN);  // stored for black to move only
    EXPECT_EQ(lookup(0, 2, 1, 0, 7, WHITE), EGDB_LOSS);
    EXPECT_EQ(lookup(2, 0, 1, 0, 7, BLACK), EGDB_SUBDB_UNAVAILABLE);  // for neither side
    EXPECT_EQ(lookup(4, 0, 3, 0, 7, BLACK), EGDB_SUBDB_UNAVAILABLE);  // a file not present
    EgdbStats* st = driver->egdb_get_stats(driver);
    EXPECT_EQ(st->db_requests, 8u);
    EXPECT_EQ(st->db_returns, 4u);
    EXPECT_EQ(st->db_not_present, 4u);
    int mp, m1, k9, k8 = -5;
    driver->egdb_get_pieces(driver, &mp, &m1, &k9, &k8);
    EXPECT_EQ(mp, 5);
    EXPECT_EQ(m1, 4);
    EXPECT_EQ(k9, 0);
    EXPECT_EQ(k8, -5);  // below 8 pieces the king level is not written
}

TEST_F(Cpr1Test, KingLevelsOfEightAndNinePieces) {
    empty_format_files(dir, EGDB_WLD_CPR1);
    write_text(dir.file("db8-2240.idx1"), "BASE2,2,4,0,0,w:=\n");
    write_bytes(dir.file("db8-2240.cpr1"), {});
    write_text(dir.file("db9-4140.idx1"), "BASE4,1,4,0,0,b:=\n");
    write_bytes(dir.file("db9-4140.cpr1"), {});
    ASSERT_NE(open(9), nullptr) << egdb_test_messages();
    int mp, m1, k9, k8 = -5;
    driver->egdb_get_pieces(driver, &mp, &m1, &k9, &k8);
    EXPECT_EQ(mp, 9);
    EXPECT_EQ(m1, 5);
    EXPECT_EQ(k9, 1);
    EXPECT_EQ(k8, 2);  // the 2-king slice with white to move counts
}

// A value map that is no permutation answers unknown for every class; a
// token the catalog does not hold and a scan that runs off its sub-block
// answer unknown.
TEST_F(Cpr1Test, ValueMapsAndDamagedData) {
    // Catalog 0: token 0 is 93 positions of class 0, token 255 15 of class 2;
    // catalog 2 holds no token 255.
    ASSERT_EQ(cpr1_catalogs[2].run_length[255], 0);
    std::vector<u8> blocks(64, 0);          // 2,0,1,0: sub-block 0 alone, 5,952 positions
    blocks.insert(blocks.end(), 40, 255);   // 1,1,1,0 black to move from byte 64
    blocks.insert(blocks.end(), 10, 255);   // white to move, in catalog 2
    blocks.insert(blocks.end(), 20, 0);     // 0,2,1,0 black to move
    blocks.push_back(253);                  // white to move: one token of catalog 1 for the whole slice
    // Map 225 makes class 0 a win, map 27 class 2, map 229 (digits 1, 1, 2, 3) nothing.
    folder_with_db4("BASE2,0,1,0,0,b:0/0,0,225\n"
                    "BASE1,1,1,0,0,b:0/64,0,27\n"
                    "BASE1,1,1,0,0,w:0/104,2,228\n"
                    "BASE0,2,1,0,0,b:0/114,0,229\n"
                    "BASE0,2,1,0,0,w:0/134,1,228\n",
                    blocks);
    ASSERT_NE(open(), nullptr) << egdb_test_messages();
    EXPECT_EQ(lookup(2, 0, 1, 0, 5951, BLACK), EGDB_WIN);
    EXPECT_EQ(lookup(2, 0, 1, 0, 5952, BLACK), EGDB_UNKNOWN);  // the scan runs off the sub-block
    EXPECT_TRUE(messages_have("db block array index outside block bounds: 64\nFile db4\n")) << egdb_test_messages();
    EXPECT_EQ(lookup(1, 1, 1, 0, 0, BLACK), EGDB_WIN);
    EXPECT_EQ(lookup(1, 1, 1, 0, 599, BLACK), EGDB_WIN);
    EXPECT_EQ(lookup(1, 1, 1, 0, 2, WHITE), EGDB_UNKNOWN);   // no token 255 in catalog 2
    EXPECT_EQ(lookup(0, 2, 1, 0, 5, BLACK), EGDB_UNKNOWN);   // no permutation
    EXPECT_EQ(driver->egdb_get_stats(driver)->db_returns, 4u);  // the unknown value of map 229 is an answer
}

// Lookups in a file read through the cache, all of whose blocks the
// preload has read: the conditional flag finds each of them, across the
// block where one subslice ends and the next begins.
TEST_F(Cpr1Test, PreloadedBlocksAndTheConditionalFlag) {
    empty_format_files(dir, EGDB_WLD_CPR1);
    std::vector<u8> busy(16000000);  // over 3 MiB: more than the 2 MiB that leave room for whole files
    std::mt19937 rng(3);
    for (u8& v : busy) v = (u8)(EGDB_WIN + rng() % 3);
    std::vector<WrittenSlice> slices = {{4, 0, 2, 0, BLACK, busy}, {4, 0, 2, 0, WHITE, stretchy_values(1000000, 8)}};
    write_slices(dir, "db6-4020", ".idx1", ".cpr1", cpr1_write_subslice, slices);
    ASSERT_NE(open(6, -100), nullptr) << egdb_test_messages();
    EgdbStats* st = driver->egdb_get_stats(driver);
    const u32 preloaded = st->lru_cache_loads;
    EXPECT_GT(preloaded, 0u);
    EXPECT_FALSE(messages_have("autoload db6-4020")) << egdb_test_messages();
    for (const WrittenSlice& w : slices)
        for (u64 i = 0; i < w.values.size(); i += 7) ASSERT_EQ(lookup(4, 0, 2, 0, i, w.color, 1), w.values[i]) << i;
    EXPECT_EQ(st->lru_cache_loads, preloaded);  // all preloaded: the file is smaller than the cache
    EXPECT_EQ(st->autoload_hits, 0u);
    EXPECT_GT(st->lru_cache_hits, 0u);
}

}  // namespace
