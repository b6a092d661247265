#include "egdb/egdb_vmap.h"

#include <gtest/gtest.h>

#include "egdb/vmap_tables.h"
#include "egdb/vmap_write.h"
#include "tests/egdb/egdb_messages.h"
#include "tests/egdb/eight_threads.h"
#include "tests/egdb/written_folder.h"

namespace {

TEST(VmapHash, BucketsAndChainLengths) {
    EXPECT_EQ(egdb_block_hash(0xFFFFFFFFu, 0, 0), 0xCAA3CAA3u);
    EXPECT_EQ(egdb_block_hash(3840, 0, 0), 3235u);
    EXPECT_NE(egdb_block_hash(3840, 1, 0), egdb_block_hash(3840, 0, 1));
    EgdbCore core{};
    EgdbHashEntry e[4]{};
    EgdbHashEntry* buckets[8] = {};
    core.buckets = buckets;
    core.bucket_count = 8;
    EXPECT_EQ(egdb_avg_hash_chain(&core), 0.0f);  // no chain holds an entry
    e[0].next = &e[1];
    e[1].next = &e[2];
    buckets[2] = &e[0];
    buckets[5] = &e[3];
    EXPECT_EQ(egdb_avg_hash_chain(&core), 2.0f);
}

class VmapTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        ASSERT_EQ(init_vmap_tables(), 0);
        egdb_test_messages().clear();
        empty_format_files(dir, EGDB_WLD_VMAP);
    }
    void TearDown() override {
        if (driver) driver->egdb_close(driver);
    }
    EgdbDriver* open(int maxpieces = 8) {
        driver = vmap_open(maxpieces, -1, 10, dir.path.c_str(), collect_message, EgdbKnownCrcs{});
        return driver;
    }
    const EgdbSubslice& subslice(int bm, int bk, int wm, int wk, int color) {
        return egdb_core_of(driver)->slices[egdb_slice_number(bm, bk, wm, wk, color)].subslices[0];
    }
    TempFolder dir;
    EgdbDriver* driver = nullptr;
};

// A vmap comment names the table and the values of all six classes, or of
// classes 0-2; other field counts leave the record as it is; a table or a
// value outside the format refuses the file.
TEST_F(VmapTest, TheVmapCommentOfARecord) {
    struct Case {
        const char* comment;
        int table;
        int values[6];
        bool refused;
    } cases[] = {
        {"# vmap 3: 1,2,3\n", 3, {1, 2, 3, 0, 0, 0}, false},
        {"# vmap 3: 1,2,3,4,5,0\n", 3, {1, 2, 3, 4, 5, 0}, false},
        {"# vmap 3: 1,2\n", 0, {0, 0, 0, 0, 0, 0}, false},
        {"# vmap 3: 1,2,3,4,5\n", 0, {0, 0, 0, 0, 0, 0}, false},
        {"# haspartials\n", 0, {0, 0, 0, 0, 0, 0}, false},
        {"# vmap 30: 1,2,3\n", 0, {}, true},
        {"# vmap 2: 1,2,9\n", 0, {}, true},
    };
    for (const Case& c : cases) {
        write_text(dir.file("db2.idx"), std::string("BASE1,0,1,0,0,b:0/0\n") + c.comment);
        // Byte 0 covers at least one position in every table: enough for
        // the slice's 1,985, so that the file ends where its data do.
        write_bytes(dir.file("db2.cpr"), std::vector<u8>(2048, 0));
        egdb_test_messages().clear();
        ASSERT_EQ(open(4) == nullptr, c.refused) << c.comment << egdb_test_messages();
        if (c.refused) {
            EXPECT_TRUE(messages_have("Bad line in ")) << egdb_test_messages();
            continue;
        }
        const EgdbSubslice& s = subslice(1, 0, 1, 0, BLACK);
        EXPECT_EQ(s.table, c.table) << c.comment;
        for (int k = 0; k < 6; ++k) EXPECT_EQ(s.values[k], c.values[k]) << c.comment << k;
        driver->egdb_close(driver);
        driver = nullptr;
    }
}

TEST_F(VmapTest, PiecesAndMissingSlices) {
    write_text(dir.file("db3.idx"), "BASE1,1,1,0,0,b:=\n");
    ASSERT_NE(open(), nullptr) << egdb_test_messages();
    Position nine{0x1f, 0xf00000000000ULL, 0};  // 5 against 4
    EXPECT_EQ(driver->egdb_lookup(driver, &nine, BLACK, 0), EGDB_SUBDB_UNAVAILABLE);
    Position p = slice_position(1, 1, 1, 0, 3);
    EXPECT_EQ(driver->egdb_lookup(driver, &p, BLACK, 0), EGDB_DRAW);
    EXPECT_EQ(driver->egdb_lookup(driver, &p, WHITE, 0), EGDB_UNKNOWN);  // stored for black to move only
    Position q = slice_position(2, 0, 1, 0, 3);
    EXPECT_EQ(driver->egdb_lookup(driver, &q, BLACK, 0), EGDB_SUBDB_UNAVAILABLE);
    EgdbStats* st = driver->egdb_get_stats(driver);
    EXPECT_EQ(st->db_not_present, 3u);
    EXPECT_EQ(st->db_returns, 1u);
    EXPECT_EQ(st->avg_ht_len, 0.0f);
}

// Partial results come back through the vmap values of their classes.
TEST_F(VmapTest, PartialResultsReadBack) {
    std::vector<u8> v = stretchy_values(slice_size(2, 0, 2, 0), 4);
    for (size_t i = 0; i < v.size(); i += 7) v[i] = (u8)(i % 3 == 0 ? EGDB_WIN_OR_DRAW : EGDB_DRAW_OR_LOSS);
    const WrittenSlice s{2, 0, 2, 0, BLACK, v};
    write_slices(dir, "db4", ".idx", ".cpr", vmap_write_subslice, {s});
    ASSERT_NE(open(4), nullptr) << egdb_test_messages();
    for (u64 i = 0; i < v.size(); ++i) ASSERT_EQ(lookup_slice(driver, s, i), v[i]) << i;
}

// Eight threads look up at once through the smallest cache of a 22 MiB
// file, whose blocks the hashtable finds and whose entries move from chain to
// chain as blocks are evicted: every answer right (and, under
// ThreadSanitizer, no race on the cache). The file repeats 1,000 random
// short tokens of table 0, so the value of any position is known.
TEST(VmapCacheThreads, EightThreadsLookUpAtOnce) {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    ASSERT_EQ(init_vmap_tables(), 0);
    TempFolder dir;
    empty_format_files(dir, EGDB_WLD_VMAP);
    std::mt19937 rng(5);
    std::vector<u8> pattern(1000), period_values;
    for (u8& b : pattern) {
        do b = (u8)(rng() % 256);
        while (vmap_tables[0].run_length[b] > 4);
        for (u32 d = 0; d < vmap_tables[0].run_length[b]; ++d)
            period_values.push_back((u8)token_class(vmap_tables[0], vmap_run_list, VMAP_RUN_LIST_BYTES, VMAP_MAX_RUNS, b, d));
    }
    const u8 values[6] = {EGDB_DRAW, EGDB_WIN, EGDB_LOSS, 0, 0, 0};
    std::vector<u8> bytes;
    while (bytes.size() < 22u << 20) bytes.insert(bytes.end(), pattern.begin(), pattern.end());
    const u64 positions = bytes.size() / pattern.size() * period_values.size();
    ASSERT_LT(positions, slice_size(1, 2, 1, 1));
    FilePair f(1024, vmap_lengths32(0));
    f.add_stored(1, 2, 1, 1, 0, BLACK, bytes, false, " vmap 0: 3,1,2,0,0,0");
    f.write(dir, "db5-1211", ".idx", ".cpr");
    EgdbDriver* d = vmap_open(5, -1, 0, dir.path.c_str(), nullptr, EgdbKnownCrcs{});
    ASSERT_NE(d, nullptr);
    ASSERT_GT(egdb_core_of(d)->bucket_count, 0);
    auto check = [&](std::mt19937_64& r, int n) {
        const u64 i = r() % positions;
        Position p = slice_position(1, 2, 1, 1, i);
        const int conditional = n % 3 == 0;
        const int got = d->egdb_lookup(d, &p, BLACK, conditional);
        const int want = values[period_values[i % period_values.size()]];
        return got != want && !(conditional && got == EGDB_NOT_IN_CACHE) ? 1 : 0;
    };
    EXPECT_EQ(wrong_on_eight_threads(4000, check), 0);
    EXPECT_GT(d->egdb_get_stats(d)->lru_cache_loads, 2560u);
    d->egdb_close(d);
}

}  // namespace
