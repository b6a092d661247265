// The catalog-coded, value-mapped and prefix-coded drivers read back what
// their writers wrote: files held whole, a file larger than the smallest
// cache (preload, eviction, conditional lookups), and eight threads at once.
#include <gtest/gtest.h>

#include <filesystem>

#include "egdb/egdb_cache.h"
#include "egdb/egdb_formats.h"
#include "tests/egdb/egdb_messages.h"
#include "tests/egdb/eight_threads.h"
#include "tests/egdb/written_folder.h"

namespace {

struct Format {
    const char* name;
    u32 type;
    EgdbDriver* (*open)(int, int, int, const char*, EgdbMessageFn, EgdbKnownCrcs);
    WriteSubsliceFn write;
    const char* idx;
    const char* cpr;
    int whole;           // "db%d" files up to this count
    const char* big;     // a file of one material
    int big_m[4];
};

// The row's name, type, open, writer and files, with the test's big file.
constexpr Format format_of(EgdbType type, const char* big, int bm, int bk, int wm, int wk) {
    const EgdbFormatRow& r = *egdb_format_of_type(type);
    return Format{r.name, (u32)r.type, r.open, r.write, r.index_suffix, r.block_suffix, r.whole_pieces, big,
                  {bm, bk, wm, wk}};
}

const Format formats[] = {
    format_of(EGDB_WLD_CPR1, "db6-3030", 3, 0, 3, 0),
    format_of(EGDB_WLD_VMAP, "db5-1211", 1, 2, 1, 1),
    format_of(EGDB_WLD_HUFF, "db5-1211", 1, 2, 1, 1),
};

// Per format, written when a test of it first needs them (each test runs in
// a process of its own): small files of several materials and sides, and a
// big file of 60 million positions that change value every step or two, of
// more blocks than the smallest cache holds.
struct Written {
    TempFolder dir;
    std::vector<WrittenSlice> small;
    WrittenSlice big{};
};

std::vector<u8> busy_values(size_t n = 60000000) {
    std::vector<u8> v(n);
    std::mt19937 rng(9);
    for (size_t i = 0; i < v.size();) {
        const u8 value = (u8)(EGDB_WIN + rng() % 3);
        for (size_t n = rng() % 2 + 1; n-- && i < v.size();) v[i++] = value;
    }
    return v;
}

Written* make_files(const Format& fm) {
    Written* w = new Written;
    empty_small_files(w->dir, fm.whole, fm.idx, fm.cpr);
    w->small = {{1, 0, 1, 0, BLACK, stretchy_values(slice_size(1, 0, 1, 0), 1)},
                {0, 1, 1, 0, BLACK, std::vector<u8>(slice_size(0, 1, 1, 0), EGDB_WIN)},
                {0, 1, 1, 0, WHITE, stretchy_values(slice_size(0, 1, 1, 0), 2)},
                {0, 1, 0, 1, BLACK, stretchy_values(slice_size(0, 1, 0, 1), 3)}};
    write_slices(w->dir, "db2", fm.idx, fm.cpr, fm.write, w->small);
    w->small.push_back({2, 1, 1, 0, WHITE, stretchy_values(slice_size(2, 1, 1, 0), 4)});
    w->small.push_back({2, 0, 2, 0, BLACK, stretchy_values(slice_size(2, 0, 2, 0), 5)});
    write_slices(w->dir, "db4", fm.idx, fm.cpr, fm.write, {w->small[4], w->small[5]});
    return w;
}

void add_big_file(const Format& fm, Written* w) {
    w->big = {fm.big_m[0], fm.big_m[1], fm.big_m[2], fm.big_m[3], BLACK, busy_values()};
    write_slices(w->dir, fm.big, fm.idx, fm.cpr, fm.write, {w->big});
}

class WrittenFormat : public ::testing::TestWithParam<int> {
protected:
    static void TearDownTestSuite() {
        for (Written*& w : written) {
            delete w;
            w = nullptr;
        }
    }
    void SetUp() override {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        if (!written[GetParam()]) written[GetParam()] = make_files(format());
        egdb_test_messages().clear();
    }
    void TearDown() override {
        if (driver) driver->egdb_close(driver);
    }
    const Format& format() const { return formats[GetParam()]; }
    Written& files() const { return *written[GetParam()]; }
    const WrittenSlice& big() const {
        if (files().big.values.empty()) add_big_file(format(), written[GetParam()]);
        return files().big;
    }
    // A cache size below zero leaves no room for whole files but the
    // smallest ones, however large the others are.
    EgdbDriver* open(int maxpieces, int cache_mb) {
        driver = format().open(maxpieces, -1, cache_mb, files().dir.path.c_str(), collect_message, EgdbKnownCrcs{});
        return driver;
    }
    EgdbDriver* driver = nullptr;
    static Written* written[3];
};
Written* WrittenFormat::written[3];

TEST_P(WrittenFormat, EveryPositionOfFilesHeldWholeReadsBack) {
    ASSERT_NE(open(4, 100), nullptr) << egdb_test_messages();
    EXPECT_EQ(*(u32*)driver->driver_data, format().type);
    for (const WrittenSlice& s : files().small)
        for (u64 i = 0; i < s.values.size(); ++i)
            ASSERT_EQ(lookup_slice(driver, s, i), s.values[i]) << s.bm << s.bk << s.wm << s.wk << " " << i;
    // The same positions with colours reversed find the same slice.
    const WrittenSlice& s = files().small[5];
    Position p = slice_position(s.bm, s.bk, s.wm, s.wk, 1234), r;
    reverse_position(&r, &p);
    EXPECT_EQ(driver->egdb_lookup(driver, &r, WHITE, 0), s.values[1234]);
    EgdbStats* st = driver->egdb_get_stats(driver);
    EXPECT_EQ(st->lru_cache_loads, 0u);
    EXPECT_EQ(st->db_returns, st->db_requests);
}

TEST_P(WrittenFormat, ACacheSmallerThanTheFileEvictsAndCounts) {
    const WrittenSlice& big = this->big();
    ASSERT_NE(open(6, -100), nullptr) << egdb_test_messages();
    EXPECT_TRUE(messages_have("Allocating the minimum 2560 cache buffers\n")) << egdb_test_messages();
    EXPECT_TRUE(messages_have(std::string("preload ") + format().big + "\n"));
    EXPECT_FALSE(messages_have(std::string("autoload ") + format().big));
    EgdbStats* st = driver->egdb_get_stats(driver);
    EXPECT_EQ(st->lru_cache_loads, 2560u);  // the preload filled every buffer
    const u64 positions = big.values.size();
    // The last block is not preloaded: a conditional lookup leaves it out.
    const u64 late = positions - 10;
    EXPECT_EQ(lookup_slice(driver, big, late, 1), EGDB_NOT_IN_CACHE);
    EXPECT_EQ(st->lru_cache_loads, 2560u);
    EXPECT_EQ(st->db_returns, 0u);
    EXPECT_EQ(lookup_slice(driver, big, late), big.values[late]);
    EXPECT_EQ(st->lru_cache_loads, 2561u);
    EXPECT_EQ(lookup_slice(driver, big, late + 1, 1), big.values[late + 1]);
    EXPECT_EQ(st->lru_cache_hits, 1u);
    std::mt19937_64 rng(11);
    for (int n = 0; n < 20000; ++n) {
        const u64 i = rng() % positions;
        ASSERT_EQ(lookup_slice(driver, big, i), big.values[i]) << i;
    }
    // Every position of a stretch of blocks, the first and last of a block included.
    for (u64 i = positions / 2; i < positions / 2 + 300000; ++i)
        ASSERT_EQ(lookup_slice(driver, big, i), big.values[i]) << i;
    EXPECT_GT(st->lru_cache_loads, 2561u + 3000u);  // many of the random ones missed
    EXPECT_EQ(st->db_requests, 20003u + 300000u);
    EXPECT_EQ(st->db_returns, st->db_requests - 1);
    EXPECT_EQ(st->autoload_hits, 0u);
    if (format().type == EGDB_WLD_VMAP) {
        // Every control block has held a block: no entry is left unused, and
        // each control block's entry stands in the chain of its bucket once.
        const EgdbCore* core = egdb_core_of(driver);
        EXPECT_EQ(core->free_entries, nullptr);
        int chained = 0;
        for (int b = 0; b < core->bucket_count; ++b)
            for (const EgdbHashEntry* e = core->buckets[b]; e; e = e->next) {
                ++chained;
                ASSERT_EQ(core->ccbs[e->ccb].entry, e);
                ASSERT_EQ(core->ccbs[e->ccb].bucket, b);
                ASSERT_EQ((u32)b, egdb_block_hash((u32)core->bucket_count, e->file_row, (u32)e->block));
            }
        EXPECT_EQ(chained, core->cache_buffer_count);
        EXPECT_GE(core->bucket_count, core->cache_buffer_count * 3 / 2);
        EXPECT_GT(driver->egdb_get_stats(driver)->avg_ht_len, 0.9f);
    }
}

constexpr size_t BIG_CUT_POSITIONS = 14000000;

// A file read through the cache whose last block is cut in the middle does
// not end where its index says: every position of it answers unknown, none
// a value its bytes no longer hold, and the open names it.
TEST_P(WrittenFormat, ACutLastBlockOfACachedFileAnswersUnknownNeverWrong) {
    // A file of millions of positions, of more than 3 MiB in every format, so
    // that the smallest budget for whole files (2 MiB) leaves it to the cache.
    WrittenSlice big{format().big_m[0], format().big_m[1], format().big_m[2], format().big_m[3], BLACK,
                     busy_values(BIG_CUT_POSITIONS)};
    TempFolder cut;
    empty_small_files(cut, format().whole, format().idx, format().cpr);
    write_slices(cut, format().big, format().idx, format().cpr, format().write, {big});
    const std::string cpr = cut.file(format().big + std::string(format().cpr));
    const u64 size = std::filesystem::file_size(cpr), last_block = (size - 1) / 4096 * 4096;
    std::filesystem::resize_file(cpr, last_block + (size - last_block) / 2);
    driver = format().open(6, -1, -100, cut.path.c_str(), collect_message, EgdbKnownCrcs{});
    ASSERT_NE(driver, nullptr) << egdb_test_messages();
    EXPECT_TRUE(messages_have("Block file " + cpr + " is short (")) << egdb_test_messages();
    EXPECT_TRUE(messages_have("it was cut short, or comes from another database; the slices of " +
                              std::string(format().big) + " answer unknown\n"))
        << egdb_test_messages();
    EXPECT_FALSE(messages_have(std::string("autoload ") + format().big)) << size << " bytes";
    EXPECT_EQ(egdb_health(driver).first_damaged, format().big + std::string(format().cpr));
    const u64 positions = big.values.size();
    for (u64 i = 0; i < positions; i += 331) ASSERT_EQ(lookup_slice(driver, big, i), EGDB_UNKNOWN) << i;
    for (u64 i = positions - 10000; i < positions; ++i) ASSERT_EQ(lookup_slice(driver, big, i), EGDB_UNKNOWN) << i;
    EXPECT_FALSE(messages_have("outside block bounds")) << egdb_test_messages();
}

// Eight threads look up at once through one small cache: every answer right
// (and, under ThreadSanitizer, no race on the cache).
TEST_P(WrittenFormat, EightThreadsLookUpAtOnce) {
#if defined(__SANITIZE_THREAD__)
    // Under the sanitizer writing the big file takes minutes (past the time
    // limit for the value-mapped one) and the eight threads seconds; every
    // driver's cache is the shared one that RleCacheTest and VmapCacheThreads
    // run eight threads on there.
    GTEST_SKIP() << "writing the big file takes too long under ThreadSanitizer";
#endif
    const WrittenSlice& big = this->big();
    ASSERT_NE(open(6, -100), nullptr) << egdb_test_messages();
    const WrittenSlice& small = files().small[5];
    auto check = [&](std::mt19937_64& rng, int n) {
        int wrong = 0;
        const u64 i = rng() % big.values.size();
        const int conditional = n % 3 == 0;
        int got = lookup_slice(driver, big, i, conditional);
        if (got != big.values[i] && !(conditional && got == EGDB_NOT_IN_CACHE)) ++wrong;
        const u64 j = rng() % small.values.size();
        if (lookup_slice(driver, small, j) != small.values[j]) ++wrong;
        return wrong;
    };
    EXPECT_EQ(wrong_on_eight_threads(3000, check), 0);
}

// The block file of another format's folder, of the same database, put in
// place of a folder's own and cut or padded with zero bytes to its size:
// the open finds that it does not end where the folder's index says its
// data end (a run-length folder finds the prefix-coded file, padded, short;
// a prefix-coded folder finds the run-length file, cut, longer than its
// data), so it keeps none of its records. Whether the folder's own file is
// read through the cache or held whole, every position of the material
// answers unknown, none a value decoded from another format's bytes, and
// the open names the file.
TEST(ForeignBlockFile, CutOrPaddedToTheFolderOwnSizeAnswersNothingWrong) {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    // Of more than 3 MiB in both formats: the smallest cache leaves it to the cache.
    const WrittenSlice slice{1, 2, 0, 2, BLACK, stretchy_values(slice_size(1, 2, 0, 2), 5)};
    const EgdbType types[] = {EGDB_WLD_RUNLEN, EGDB_WLD_HUFF};
    TempFolder folders[2];
    for (int k = 0; k < 2; ++k) {
        const EgdbFormatRow& r = *egdb_format_of_type(types[k]);
        empty_small_files(folders[k], r.whole_pieces, r.index_suffix, r.block_suffix);
        write_slices(folders[k], "db5-1202", r.index_suffix, r.block_suffix, r.write, {slice});
    }
    for (int k = 0; k < 2; ++k) {
        const EgdbFormatRow& r = *egdb_format_of_type(types[k]);
        const std::string own = folders[k].file("db5-1202.cpr"), foreign = folders[1 - k].file("db5-1202.cpr");
        const u64 size = std::filesystem::file_size(own);
        TempFolder dir;
        for (const auto& e : std::filesystem::directory_iterator(folders[k].path))
            if (e.path().filename() != "db5-1202.cpr")
                std::filesystem::copy(e.path(), dir.path + e.path().filename().string());
        std::filesystem::copy_file(foreign, dir.file("db5-1202.cpr"));
        std::filesystem::resize_file(dir.file("db5-1202.cpr"), size);
        for (const int cache_mb : {-100, 1000}) {
            SCOPED_TRACE(std::string(r.name) + " folder, the other's file of " +
                         std::to_string(std::filesystem::file_size(foreign)) + " bytes made " + std::to_string(size) +
                         ", cache " + std::to_string(cache_mb) + " MB");
            egdb_test_messages().clear();
            EgdbDriver* d = r.open(5, -1, cache_mb, folders[k].path.c_str(), collect_message, EgdbKnownCrcs{});
            ASSERT_NE(d, nullptr) << egdb_test_messages();
            EXPECT_EQ(messages_have("autoload db5-1202\n"), cache_mb > 0) << egdb_test_messages();
            EXPECT_EQ(lookup_slice(d, slice, slice.values.size() - 1), slice.values.back());
            d->egdb_close(d);
            egdb_test_messages().clear();
            d = r.open(5, -1, cache_mb, dir.path.c_str(), collect_message, EgdbKnownCrcs{});
            ASSERT_NE(d, nullptr) << egdb_test_messages();
            EXPECT_TRUE(messages_have("Block file " + dir.file("db5-1202.cpr") +
                                      (k == 0 ? " is short (" : " is longer than its data (")))
                << egdb_test_messages();
            EXPECT_TRUE(messages_have("or comes from another database; the slices of db5-1202 answer unknown\n"))
                << egdb_test_messages();
            EXPECT_STREQ(egdb_health(d).first_damaged, "db5-1202.cpr");
            u64 answered = 0;
            for (u64 i = 0; i < slice.values.size(); i += 61) answered += lookup_slice(d, slice, i) != EGDB_UNKNOWN;
            EXPECT_EQ(answered, 0u);
            d->egdb_close(d);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, WrittenFormat, ::testing::Values(0, 1, 2),
                         [](const ::testing::TestParamInfo<int>& info) { return std::string(formats[info.param].name); });

}  // namespace
