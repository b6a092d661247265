#include <gtest/gtest.h>

#include <filesystem>

#include "egdb/egdb_rle.h"
#include "tests/egdb/egdb_folder.h"
#include "tests/egdb/egdb_messages.h"
#include "tests/egdb/egdb_values.h"
#include "tests/egdb/eight_threads.h"

namespace {

class RleFixture : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        init_decompress_tables();
        egdb_test_messages().clear();
    }
    void TearDown() override {
        if (driver) driver->egdb_close(driver);
    }
    void small_files(const TempFolder& dir, bool db2 = true) {
        empty_format_files(dir, EGDB_WLD_RUNLEN);
        if (!db2) {
            std::remove(dir.file("db2.idx").c_str());
            std::remove(dir.file("db2.cpr").c_str());
        }
    }
    EgdbDriver* open(const TempFolder& dir, int maxpieces, int cache_mb) {
        driver = rle_open(maxpieces, -1, cache_mb, dir.path.c_str(), collect_message, EgdbKnownCrcs{rle_crc_table, 5});
        return driver;
    }
    int lookup(int bm, int bk, int wm, int wk, u64 index, int color, int conditional = 0) {
        Position p = slice_position(bm, bk, wm, wk, index);
        return driver->egdb_lookup(driver, &p, color, conditional);
    }
    EgdbDriver* driver = nullptr;
};

TEST(RleBytes, ThreeAndSixValuedCodes) {
    init_decompress_tables();
    struct Case {
        int byte;
        bool six;
        u32 length;
        std::vector<int> values;  // of the first positions
    } cases[] = {
        {80, false, 4, {EGDB_DRAW, EGDB_DRAW, EGDB_DRAW, EGDB_DRAW}},
        {5, false, 4, {EGDB_DRAW, EGDB_LOSS, EGDB_WIN, EGDB_WIN}},
        {81, false, 5, {EGDB_WIN}},
        {139, false, 5, {EGDB_LOSS}},
        {197, false, 5, {EGDB_DRAW}},
        {254, false, 10000, {EGDB_DRAW}},
        {255, false, 5, {EGDB_UNKNOWN}},  // a run no value is coded for
        {35, true, 2, {EGDB_WIN_OR_DRAW, EGDB_WIN_OR_DRAW}},
        {6, true, 2, {EGDB_UNKNOWN, EGDB_WIN}},
        {71, true, 500, {EGDB_UNKNOWN}},
        {72, true, 3, {EGDB_WIN}},
        {251, true, 500, {EGDB_WIN_OR_DRAW}},
        {252, true, 3, {EGDB_UNKNOWN}},
        {255, true, 6, {EGDB_UNKNOWN}},
    };
    for (const Case& c : cases) {
        const u32* len = c.six ? runlen6_length : runlen3_length;
        EXPECT_EQ(len[c.byte], c.length) << c.byte;
        for (size_t d = 0; d < c.values.size(); ++d)
            EXPECT_EQ(rle_byte_value((u8)c.byte, (int)d, c.six), c.values[d]) << c.byte << " " << d;
    }
}

// db2 holds a long three-valued subslice, a one-byte subslice inside one
// sub-block and a six-valued one right after it: every position of all three
// answers its value from the file held in memory.
TEST_F(RleFixture, EveryPositionOfAWholeFileAnswersItsValue) {
    TempFolder dir;
    small_files(dir, false);
    FilePair db2(1024, runlen3_length, runlen6_length);
    std::vector<int> a = random_results(slice_size(1, 0, 1, 0), false, 1);
    db2.add_stored(1, 0, 1, 0, 0, BLACK, encode_results(a, false));
    db2.add_stored(0, 1, 1, 0, 0, BLACK, {(u8)(81 + 0 * 58 + 53)});  // one run of 2400 wins
    std::vector<int> b = random_results(slice_size(0, 1, 1, 0), true, 2);
    db2.add_stored(0, 1, 1, 0, 0, WHITE, encode_results(b, true), true);
    db2.add_single(0, 1, 0, 1, 0, BLACK, '=');
    db2.write(dir, "db2", ".idx", ".cpr");
    ASSERT_NE(open(dir, 4, 10), nullptr) << egdb_test_messages();
    for (u64 i = 0; i < a.size(); ++i) ASSERT_EQ(lookup(1, 0, 1, 0, i, BLACK), a[i]) << i;
    for (u64 i = 0; i < b.size(); ++i) ASSERT_EQ(lookup(0, 1, 1, 0, i, BLACK), EGDB_WIN) << i;
    for (u64 i = 0; i < b.size(); ++i) ASSERT_EQ(lookup(0, 1, 1, 0, i, WHITE), b[i]) << i;
    EXPECT_EQ(lookup(0, 1, 0, 1, 17, BLACK), EGDB_DRAW);
    EgdbStats* st = driver->egdb_get_stats(driver);
    EXPECT_EQ(st->autoload_hits, a.size() + 2 * b.size());
    EXPECT_EQ(st->lru_cache_loads, 0u);
    // The same positions with colours reversed find the same slice.
    Position p = slice_position(1, 0, 1, 0, 77), r;
    reverse_position(&r, &p);
    EXPECT_EQ(driver->egdb_lookup(driver, &r, WHITE, 0), a[77]);
}

TEST_F(RleFixture, NoPiecesTooManyPiecesAndMissingSlices) {
    TempFolder dir;
    small_files(dir);
    ASSERT_NE(open(dir, 6, 10), nullptr);
    Position black_alone{square_mask(3), 0, 0};
    EXPECT_EQ(driver->egdb_lookup(driver, &black_alone, BLACK, 0), EGDB_WIN);
    EXPECT_EQ(driver->egdb_lookup(driver, &black_alone, WHITE, 0), EGDB_LOSS);
    Position white_alone{0, square_mask(30), 0};
    EXPECT_EQ(driver->egdb_lookup(driver, &white_alone, BLACK, 0), EGDB_LOSS);
    Position six_against_one{square_mask(1) | square_mask(2) | square_mask(3) | square_mask(4) | square_mask(5) |
                                 square_mask(6),
                             square_mask(50), 0};
    EXPECT_EQ(driver->egdb_lookup(driver, &six_against_one, BLACK, 0), EGDB_UNKNOWN);
    EXPECT_EQ(lookup(1, 0, 1, 0, 5, BLACK), EGDB_UNKNOWN);  // db2 holds no slice
    EXPECT_EQ(lookup(4, 0, 3, 0, 5, BLACK), EGDB_UNKNOWN);  // beyond the opened 6 pieces
    EgdbStats* st = driver->egdb_get_stats(driver);
    EXPECT_EQ(st->db_requests, 6u);
    EXPECT_EQ(st->db_returns, 3u);
    EXPECT_EQ(st->db_not_present, 3u);
}

// A folder larger than the autoload budget: db6-3030 holds 21 MiB of packed
// bytes (more blocks than the smallest cache), db5-3011 a three-valued
// subslice crossing a block boundary and a six-valued one starting inside
// the same sub-block. Built once for the cache tests.
class RleCacheTest : public RleFixture {
protected:
    static void SetUpTestSuite() {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        init_decompress_tables();
        folder = new TempFolder;
        empty_format_files(*folder, EGDB_WLD_RUNLEN);
        big = new std::vector<u8>(21 * 1024 * 1024);
        std::mt19937 rng(7);
        for (u8& b : *big) b = (u8)(rng() % 81);
        FilePair db6(1024, runlen3_length);
        db6.add_stored(3, 0, 3, 0, 0, BLACK, *big);
        db6.write(*folder, "db6-3030", ".idx", ".cpr");
        FilePair db5(1024, runlen3_length, runlen6_length);
        a = new std::vector<int>(random_results(30000, false, 3));
        db5.add_stored(3, 0, 1, 1, 0, BLACK, encode_results(*a, false));
        b = new std::vector<int>(random_results(12000, true, 4));
        db5.add_stored(3, 0, 1, 1, 0, WHITE, encode_results(*b, true), true);
        db5.write(*folder, "db5-3011", ".idx", ".cpr");
    }
    static void TearDownTestSuite() {
        delete folder;
        delete big;
        delete a;
        delete b;
    }
    static int big_value(u64 i) {
        int v = (*big)[i / 4];
        for (u64 k = 0; k < i % 4; ++k) v /= 3;
        return v % 3 + 1;
    }
    static TempFolder* folder;
    static std::vector<u8>* big;
    static std::vector<int>* a;
    static std::vector<int>* b;
};
TempFolder* RleCacheTest::folder;
std::vector<u8>* RleCacheTest::big;
std::vector<int>* RleCacheTest::a;
std::vector<int>* RleCacheTest::b;

TEST_F(RleCacheTest, CachedBlocksIndexEachSubsliceWithItsOwnFormat) {
    ASSERT_NE(open(*folder, 6, 0), nullptr) << egdb_test_messages();
    EXPECT_FALSE(messages_have("autoload db5-3011")) << egdb_test_messages();
    EXPECT_FALSE(messages_have("autoload db6-3030")) << egdb_test_messages();
    for (u64 i = 0; i < a->size(); ++i) ASSERT_EQ(lookup(3, 0, 1, 1, i, BLACK), (*a)[i]) << i;
    for (u64 i = 0; i < b->size(); ++i) ASSERT_EQ(lookup(3, 0, 1, 1, i, WHITE), (*b)[i]) << i;
    EXPECT_EQ(driver->egdb_get_stats(driver)->autoload_hits, 0u);
}

TEST_F(RleCacheTest, ACacheSmallerThanTheFilesEvictsAndCounts) {
    ASSERT_NE(open(*folder, 6, 0), nullptr) << egdb_test_messages();
    EXPECT_TRUE(messages_have("Allocating the minimum 2560 cache buffers\n")) << egdb_test_messages();
    EXPECT_TRUE(messages_have("preload db6-3030\n"));
    EgdbStats* st = driver->egdb_get_stats(driver);
    EXPECT_EQ(st->lru_cache_loads, 2560u);  // the preload filled every buffer
    const u64 positions = big->size() * 4;
    // The last block is not preloaded: a conditional lookup leaves it out.
    u64 late = positions - 10;
    EXPECT_EQ(lookup(3, 0, 3, 0, late, BLACK, 1), EGDB_NOT_IN_CACHE);
    EXPECT_EQ(st->lru_cache_loads, 2560u);
    EXPECT_EQ(st->db_returns, 0u);
    EXPECT_EQ(lookup(3, 0, 3, 0, late, BLACK), big_value(late));
    EXPECT_EQ(st->lru_cache_loads, 2561u);
    EXPECT_EQ(lookup(3, 0, 3, 0, late + 1, BLACK, 1), big_value(late + 1));
    EXPECT_EQ(st->lru_cache_hits, 1u);
    std::mt19937_64 rng(11);
    for (int n = 0; n < 20000; ++n) {
        u64 i = rng() % positions;
        ASSERT_EQ(lookup(3, 0, 3, 0, i, BLACK), big_value(i)) << i;
    }
    EXPECT_GT(st->lru_cache_loads, 2561u + 10000u);  // most of them missed
    EXPECT_EQ(st->db_requests, 20003u);
    EXPECT_EQ(st->db_returns, 20002u);
}

// A file read through the cache whose last block is cut in the middle does
// not end where its index says: none of its bytes is trusted, since a file
// of another database ends elsewhere too, so every position of the file
// answers unknown, and the open names it; the other file answers.
TEST_F(RleCacheTest, ACutLastBlockAnswersUnknownNeverWrong) {
    TempFolder cut;
    for (const auto& e : std::filesystem::directory_iterator(folder->path))
        std::filesystem::copy(e.path(), cut.path + e.path().filename().string());
    const std::string cpr = cut.file("db6-3030.cpr");
    const u64 size = std::filesystem::file_size(cpr), last_block = (size - 1) / 4096 * 4096;
    const u64 kept = last_block + (size - last_block) / 2;
    std::filesystem::resize_file(cpr, kept);
    ASSERT_NE(open(cut, 6, 0), nullptr) << egdb_test_messages();
    EXPECT_TRUE(messages_have("Block file " + cpr + " is short (" + std::to_string(kept) +
                              " bytes): it was cut short, or comes from another database; the slices of db6-3030 "
                              "answer unknown\n"))
        << egdb_test_messages();
    EXPECT_STREQ(egdb_health(driver).first_damaged, "db6-3030.cpr");
    const u64 positions = big->size() * 4;
    for (u64 i = 0; i < positions; i += 997) ASSERT_EQ(lookup(3, 0, 3, 0, i, BLACK), EGDB_UNKNOWN) << i;
    for (u64 i = positions - 10000; i < positions; ++i) ASSERT_EQ(lookup(3, 0, 3, 0, i, BLACK), EGDB_UNKNOWN) << i;
    for (u64 i = 0; i < a->size(); i += 7) ASSERT_EQ(lookup(3, 0, 1, 1, i, BLACK), (*a)[i]) << i;
    EXPECT_FALSE(messages_have("outside block bounds")) << egdb_test_messages();
}

// Eight threads look up at once through one small cache: every answer right
// (and, under ThreadSanitizer, no race on the cache).
TEST_F(RleCacheTest, EightThreadsLookUpAtOnce) {
    ASSERT_NE(open(*folder, 6, 0), nullptr) << egdb_test_messages();
    const u64 positions = big->size() * 4;
    auto check = [&](std::mt19937_64& rng, int n) {
        int wrong = 0;
        u64 i = rng() % positions;
        Position p = slice_position(3, 0, 3, 0, i);
        if (driver->egdb_lookup(driver, &p, BLACK, n % 3 == 0) != big_value(i) && n % 3 != 0) ++wrong;
        u64 j = rng() % a->size();
        Position q = slice_position(3, 0, 1, 1, j);
        if (driver->egdb_lookup(driver, &q, BLACK, 0) != (*a)[j]) ++wrong;
        return wrong;
    };
    EXPECT_EQ(wrong_on_eight_threads(3000, check), 0);
}

// 256 positions of a slice of 1,985 fill sub-block 0, so a lookup past them
// runs off its last sub-block: unknown, said once for the file however
// often it is asked. The next subslice has 40 positions; when its index
// claims a second block the file lacks, the index and the file disagree,
// so none of the file's bytes is trusted and the block file is named.
TEST_F(RleFixture, DamagedDataAnswersUnknown) {
    for (bool claims_a_second_block : {false, true}) {
        SCOPED_TRACE(claims_a_second_block);
        TempFolder dir;
        small_files(dir, false);
        FilePair db2(1024, runlen3_length, runlen6_length);
        db2.add_stored(1, 0, 1, 0, 0, BLACK, std::vector<u8>(64, 80));
        db2.add_stored(0, 1, 1, 0, 0, BLACK, std::vector<u8>(10, 5));
        if (claims_a_second_block) db2.index += "0\n0\n0\n2000\n";
        db2.write(dir, "db2", ".idx", ".cpr");
        egdb_test_messages().clear();
        ASSERT_NE(open(dir, 4, 10), nullptr);
        if (!claims_a_second_block) {
            EXPECT_EQ(lookup(1, 0, 1, 0, 255, BLACK), EGDB_DRAW);
            for (int k = 0; k < 3; ++k) EXPECT_EQ(lookup(1, 0, 1, 0, 300 + k, BLACK), EGDB_UNKNOWN);
            EXPECT_EQ(messages_count("db block array index outside block bounds: 64\nFile db2\n"), 1)
                << egdb_test_messages();
            EXPECT_EQ(lookup(0, 1, 1, 0, 1, BLACK), EGDB_LOSS);  // byte 5: draw, loss, win, win
            continue;
        }
        EXPECT_TRUE(messages_have("count of index blocks dont match: 1 2\n")) << egdb_test_messages();
        EXPECT_TRUE(messages_have("Record BASE0,1,1,0,0,b of " + dir.path +
                                  "db2.idx lies outside its block file (blocks 0 to 1 of 1): its positions answer "
                                  "unknown\n"))
            << egdb_test_messages();
        EXPECT_TRUE(messages_have("Block file " + dir.path + "db2.cpr holds 1 blocks, but its index describes 2"))
            << egdb_test_messages();
        for (u64 i : {0, 255, 300}) EXPECT_EQ(lookup(1, 0, 1, 0, i, BLACK), EGDB_UNKNOWN) << i;
        EXPECT_EQ(lookup(0, 1, 1, 0, 1, BLACK), EGDB_UNKNOWN);
        EXPECT_EQ(lookup(0, 1, 1, 0, 2100, BLACK), EGDB_UNKNOWN);
        EXPECT_STREQ(egdb_health(driver).first_damaged, "db2.cpr");
    }
}

}  // namespace
