// The driver core with folders that are damaged: index records that name
// blocks the block file lacks, index files without records or with text
// that is none, names that are no regular files, and a folder whose largest
// index identifies nothing. Every format, through its open knowing no CRC
// of the files (as for the files of a release that no table holds), so that
// the parse itself meets the damage.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <thread>

#include "egdb/egdb_cache.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_identify.h"
#include "egdb/egdb_rle.h"
#include "tests/egdb/db_reader.h"
#include "tests/egdb/egdb_messages.h"
#include "tests/egdb/written_folder.h"
#include "tests/support/pipe_guard.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

struct Format {
    const char* name;
    int type;
    WriteSubsliceFn write;
    const char* idx;
    const char* cpr;
    int whole;             // "db%d" files up to this count
    const char* material;  // a file of one material, the smallest piece count the format has one for
    // A record of slice 0,1,1,0 with black to move whose first block lies at
    // the end of what 32 bits count and which claims a second block.
    const char* far_record;
};

// The row's name, type, writer and files, with the test's own records.
constexpr Format format_of(EgdbType type, const char* material, const char* far_record) {
    const EgdbFormatRow& r = *egdb_format_of_type(type);
    return Format{r.name, (int)r.type, r.write, r.index_suffix, r.block_suffix, r.whole_pieces, material, far_record};
}

const Format formats[] = {
    format_of(EGDB_WLD_RUNLEN, "db5-4010", "BASE0,1,1,0,0,b:8589934588/0\n1\n2\n3\n4\n"),
    format_of(EGDB_MTC, "db5-4010", "BASE0,1,1,0,0,b:8589934588/0\n1 2 3 4\n"),
    format_of(EGDB_WLD_CPR1, "db6-5010", "BASE0,1,1,0,0,b:2147483647/0,0,228\n100,0,228\n"),
    format_of(EGDB_WLD_VMAP, "db5-4010", "BASE0,1,1,0,0,b:8589934588/0\n# vmap 0: 1,2,3\n1\n2\n3\n4\n"),
    format_of(EGDB_WLD_HUFF, "db5-4010", "BASE0,1,1,0,0,b:2147483647,0:1,2\n100:1,2\n"),
};

// Values of slice 1,0,1,0 with black to move: results for the WLD formats,
// stored distances (even, or MTC_UNKNOWN) for MTC, whose last position has a
// distance, so that a cut of its last byte loses something.
std::vector<u8> slice_values(const Format& f) {
    std::vector<u8> v = stretchy_values(slice_size(1, 0, 1, 0), 5);
    if (f.type == EGDB_MTC) {
        for (size_t i = 0; i < v.size(); ++i) v[i] = v[i] == EGDB_DRAW ? MTC_UNKNOWN : (u8)(2 * (i % 40));
        v.back() = 8;
    }
    return v;
}

class DamagedFolder : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        egdb_test_messages().clear();
    }
    void TearDown() override {
        if (driver) driver->egdb_close(driver);
    }
    const Format& format() const { return formats[GetParam()]; }
    int unknown() const { return format().type == EGDB_MTC ? MTC_UNKNOWN : EGDB_UNKNOWN; }
    EgdbDriver* open(int pieces, int cache_mb) {
        driver = egdb_format_of_type(format().type)
                     ->open(pieces, -1, cache_mb, dir.path.c_str(), collect_message, EgdbKnownCrcs{});
        return driver;
    }
    // The empty files a folder needs, and `name` holding slice 1,0,1,0 and
    // then the extra index text.
    void write_file(const std::string& name, const std::vector<u8>& values, const std::string& extra) {
        const Format& f = format();
        empty_small_files(dir, f.whole, f.idx, f.cpr);
        write_slices(dir, name, f.idx, f.cpr, f.write, {{1, 0, 1, 0, BLACK, values}});
        std::string index = read_file(dir.file(name + f.idx)) + extra;
        write_text(dir.file(name + f.idx), index);
    }
    TempFolder dir;
    EgdbDriver* driver = nullptr;
};

// A record whose first block plus its blocks overflows 32 bits is refused
// with a line of the log and answers unknown, held whole or read through the
// cache (a block file made larger than the budget for whole files, the rest
// of it zeros). The index then describes more blocks than the block file
// holds: the two do not belong together, so the record before it answers
// unknown too, and the block file is named.
TEST_P(DamagedFolder, ARecordOutsideTheBlockFileIsRefused) {
    const Format& f = format();
    const std::vector<u8> values = slice_values(f);
    for (bool cached : {false, true}) {
        if (!cached && f.type == EGDB_MTC) continue;  // never held whole
        SCOPED_TRACE(cached ? "cached" : "whole");
        const std::string name = cached ? f.material : "db2";
        write_file(name, values, f.far_record);
        if (cached) std::filesystem::resize_file(dir.file(name + f.cpr), 3 << 20);
        egdb_test_messages().clear();
        ASSERT_NE(open(name == "db2" ? 4 : f.material[2] - '0', -100), nullptr) << egdb_test_messages();
        EXPECT_FALSE(messages_have("autoload " + name + "\n")) << egdb_test_messages();  // a file left out is not read
        EXPECT_TRUE(messages_have("Record BASE0,1,1,0,0,b of " + dir.path + name + f.idx +
                                  " lies outside its block file (blocks 2147483647 to 2147483648 of "))
            << egdb_test_messages();
        EXPECT_TRUE(messages_have(" 2147483649\n")) << egdb_test_messages();  // the count of index blocks, unwrapped
        for (u64 i : {(u64)0, (u64)1, (u64)1000, slice_size(0, 1, 1, 0) - 1})
            for (int conditional : {0, 1}) {
                Position p = slice_position(0, 1, 1, 0, i);
                EXPECT_EQ(driver->egdb_lookup(driver, &p, BLACK, conditional), unknown()) << i;
            }
        for (u64 i = 0; i < values.size(); ++i) ASSERT_EQ(lookup_slice(driver, {1, 0, 1, 0, BLACK, values}, i), unknown()) << i;
        EXPECT_TRUE(messages_have("Block file " + dir.path + name + f.cpr + " holds ")) << egdb_test_messages();
        EXPECT_EQ(egdb_health(driver).damaged_files, 1);
        EXPECT_EQ(egdb_health(driver).first_damaged, name + f.cpr);
        driver->egdb_close(driver);
        driver = nullptr;
    }
}

// A cut block file is never decoded: it does not end where its index says,
// as a file of another database would not, so none of its positions is
// trusted, and the open says the file is short (or, when the cut takes whole
// blocks, shorter than its index describes) and names it, not its index.
// Cuts inside the last block, right after a record's first byte, and before
// the block file's first record.
TEST_P(DamagedFolder, ACutBlockFileAnswersUnknownNeverWrong) {
    const Format& f = format();
    const std::vector<u8> values = slice_values(f);
    write_file("db2", values, "");
    const u64 size = std::filesystem::file_size(dir.file("db2" + std::string(f.cpr)));
    for (u64 cut : {size - 1, size / 2, (u64)1, (u64)0}) {
        SCOPED_TRACE(cut);
        write_file("db2", values, "");
        std::filesystem::resize_file(dir.file("db2" + std::string(f.cpr)), cut);
        egdb_test_messages().clear();
        ASSERT_NE(open(4, 10), nullptr) << egdb_test_messages();
        const u64 block = f.type == EGDB_MTC ? 16384 : 4096;
        const u64 blocks = (cut + block - 1) / block, whole_blocks = (size + block - 1) / block;
        EXPECT_TRUE(messages_have("Block file " + dir.path + "db2" + f.cpr +
                                  (blocks == whole_blocks ? " is short (" + std::to_string(cut) + " bytes)"
                                                          : " holds " + std::to_string(blocks) +
                                                                " blocks, but its index describes " +
                                                                std::to_string(whole_blocks))))
            << egdb_test_messages();
        EXPECT_FALSE(messages_have("outside block bounds")) << egdb_test_messages();
        EXPECT_EQ(egdb_health(driver).first_damaged, "db2" + std::string(f.cpr));
        for (u64 i = 0; i < values.size(); ++i)
            ASSERT_EQ(lookup_slice(driver, {1, 0, 1, 0, BLACK, values}, i), unknown()) << i;
        EXPECT_EQ(egdb_health(driver).damaged_files, 1);
        driver->egdb_close(driver);
        driver = nullptr;
    }
}

// An index without records beside a block file of data, and an index that
// stops being one halfway: said in the log, and counted as damaged; the
// first leaves its file out as if missing, so no piece count counts it.
TEST_P(DamagedFolder, AnIndexThatSaysNothingIsSaid) {
    const Format& f = format();
    const std::vector<u8> values = slice_values(f);
    const std::string idx = "db4" + std::string(f.idx);
    struct Case {
        const char* what;
        std::string text;  // of db4's index
        std::string message;
        bool present;
    } cases[] = {
        {"empty", "", "Index file " + dir.path + idx + " holds no records: the slices of db4 answer unknown\n", false},
        {"not an index", "#\nnothing\n",
         "Index file " + dir.path + idx + " is damaged at its first record: the slices of db4 answer unknown\n", false},
        {"damaged after a record", "", "Index file " + dir.path + idx + " is damaged after its first 1 records", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        empty_small_files(dir, f.whole, f.idx, f.cpr);
        write_slices(dir, "db4", f.idx, f.cpr, f.write, {{1, 0, 1, 0, BLACK, values}});
        write_text(dir.file(idx), c.present ? read_file(dir.file(idx)) + "BASE\n" : c.text);
        egdb_test_messages().clear();
        ASSERT_NE(open(4, 10), nullptr) << egdb_test_messages();
        EXPECT_TRUE(messages_have(c.message)) << egdb_test_messages();
        EXPECT_EQ(egdb_health(driver).damaged_files, 1);
        int pieces, one_side, k9, k8 = -7;
        driver->egdb_get_pieces(driver, &pieces, &one_side, &k9, &k8);
        EXPECT_EQ(pieces, c.present ? 4 : 3);
        if (c.present) {
            EXPECT_EQ(lookup_slice(driver, {1, 0, 1, 0, BLACK, values}, 7), values[7]);
        }
        driver->egdb_close(driver);
        driver = nullptr;
    }
    // A folder in place of an index is no index: the open says so and fails.
    std::filesystem::remove(dir.file(idx));
    std::filesystem::create_directory(dir.file(idx));
    egdb_test_messages().clear();
    EXPECT_EQ(open(4, 10), nullptr);
    EXPECT_TRUE(messages_have("cannot open index file " + dir.path + idx + "\n")) << egdb_test_messages();
}

// A one-value record followed by more than the end of its record is a
// damaged line, whose value character may be any: the record answers
// unknown and ends the index, like one that is no record, so the slices of
// the rest answer unknown too, in every format; the records before it keep
// their values. A value at the very end of the text ends its record.
TEST_P(DamagedFolder, AOneValueRecordFollowedByMoreIsRefused) {
    const Format& f = format();
    if (f.type == EGDB_MTC) GTEST_SKIP() << "every record of its index holds blocks";
    const std::vector<u8> values = slice_values(f);
    const std::string idx = "db2" + std::string(f.idx);
    struct Case {
        const char* what;
        const char* before;  // index text before the stored record of slice 1,0,1,0
        const char* after;   // and after it
        int king_against_man, kings;  // the answers for slices 0,1,1,0 and 0,1,0,1, black to move
        const char* message;
    } cases[] = {
        {"a good line", "", "BASE0,1,1,0,0,b:-\nBASE0,1,0,1,0,b:=\n", EGDB_LOSS, EGDB_DRAW, nullptr},
        {"at the end of the text", "", "BASE0,1,0,1,0,b:=\nBASE0,1,1,0,0,b:-", EGDB_LOSS, EGDB_DRAW, nullptr},
        {"a unit after the value", "", "BASE0,1,1,0,0,b:-/0\nBASE0,1,0,1,0,b:=\n", EGDB_UNKNOWN, EGDB_UNKNOWN,
         " is damaged after its first 1 records: the slices of the rest answer unknown\n"},
        {"a digit after the value", "", "BASE0,1,1,0,0,b:+7\nBASE0,1,0,1,0,b:=\n", EGDB_UNKNOWN, EGDB_UNKNOWN,
         " is damaged after its first 1 records"},
        {"the next record on its line", "", "BASE0,1,1,0,0,b:-BASE0,1,0,1,0,b:=\n", EGDB_UNKNOWN, EGDB_UNKNOWN,
         " is damaged after its first 1 records"},
        {"the first record", "BASE0,1,1,0,0,b:-/0\n", "BASE0,1,0,1,0,b:=\n", EGDB_UNKNOWN, EGDB_UNKNOWN,
         " is damaged at its first record: the slices of db2 answer unknown\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        write_file("db2", values, "");
        write_text(dir.file(idx), c.before + read_file(dir.file(idx)) + c.after);
        egdb_test_messages().clear();
        ASSERT_NE(open(4, 10), nullptr) << egdb_test_messages();
        if (c.message) {
            EXPECT_TRUE(messages_have("Index file " + dir.path + idx + c.message)) << egdb_test_messages();
            EXPECT_EQ(egdb_health(driver).damaged_files, 1);
        } else {
            EXPECT_FALSE(messages_have("Index file ")) << egdb_test_messages();
        }
        for (u64 i : {(u64)0, (u64)7, slice_size(0, 1, 1, 0) - 1}) {
            Position p = slice_position(0, 1, 1, 0, i);
            EXPECT_EQ(driver->egdb_lookup(driver, &p, BLACK, 0), c.king_against_man) << i;
            p = slice_position(0, 1, 0, 1, i);
            EXPECT_EQ(driver->egdb_lookup(driver, &p, BLACK, 0), c.kings) << i;
        }
        const bool first_refused = c.before[0] != 0;
        for (u64 i = 0; i < values.size(); i += 97)
            ASSERT_EQ(lookup_slice(driver, {1, 0, 1, 0, BLACK, values}, i), first_refused ? (int)EGDB_UNKNOWN : (int)values[i])
                << i;
        driver->egdb_close(driver);
        driver = nullptr;
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, DamagedFolder, ::testing::Range(0, 5),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(formats[i.param].name); });

// A folder whose db4.idx is damaged is identified by db3.idx, as a database
// of 3 pieces: the open says that its files name 4, the health tells the
// Status pane, and Verify checks the files of 4 pieces too, so the damaged
// index fails there.
TEST(FolderOfFewerPieces, IsSaidAndVerifiedWhole) {
    init_popcount();
    TempFolder dir;
    std::vector<u8> db3 = {'#', '\n'};
    forge_crc(db3, 0x82f1a44e);  // the run-length row of 3 pieces
    write_bytes(dir.file("db2.idx"), {});
    write_bytes(dir.file("db3.idx"), db3);
    write_text(dir.file("db4.idx"), "damaged\n");
    for (const char* n : {"db2.cpr", "db3.cpr", "db4.cpr"}) write_bytes(dir.file(n), {});
    egdb_test_messages().clear();
    EgdbDriver* d = egdb_open("", 10, dir.path.c_str(), collect_message);
    ASSERT_NE(d, nullptr) << egdb_test_messages();
    EXPECT_TRUE(messages_have("The folder " + dir.path + " holds index files of 4 pieces, but it is used with 3 "
                              "pieces"))
        << egdb_test_messages();
    const EgdbHealth h = egdb_health(d);
    EXPECT_EQ(h.pieces, 3);
    EXPECT_EQ(h.named_pieces, 4);
    static std::string report;
    report.clear();
    int abort_flag = 0;
    EXPECT_EQ(d->egdb_verify(d, [](const char* text) { report += text; }, &abort_flag, nullptr), 1);
    EXPECT_NE(report.find(dir.path + "db4.idx  CRC failed\n"), std::string::npos) << report;
    EXPECT_NE(report.find(dir.path + "db3.idx  OK\n"), std::string::npos) << report;
    EXPECT_EQ(report.substr(report.size() - 9), "2 errors\n") << report;  // db2.idx is empty, not ours either
    d->egdb_close(d);

    // The same folder whole: nothing to say.
    std::vector<u8> db4 = {'#', '\n'};
    forge_crc(db4, 0xc5f47d67);
    write_bytes(dir.file("db4.idx"), db4);
    egdb_test_messages().clear();
    d = egdb_open("", 10, dir.path.c_str(), collect_message);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(messages_have("holds index files of")) << egdb_test_messages();
    EXPECT_EQ(egdb_health(d).named_pieces, 4);
    EXPECT_EQ(egdb_health(d).pieces, 4);
    d->egdb_close(d);
}

#ifndef _WIN32
// A named pipe in place of a database file is refused at once, never waited
// on: as an index the identification passes it over and the open fails, as
// a required block file the open fails, as the block file of a larger
// material that material is not present.
TEST(NoRegularFile, APipeIsRefusedAtOnce) {
    init_popcount();
    struct Case {
        const char* pipe;
        bool opens;
        const char* message;
    } cases[] = {
        {"db5-3020.idx", false, "No egdb found\n"},
        {"db3.idx", false, "cannot open index file "},
        {"db3.cpr", false, "Cannot open "},
        {"db5-4010.cpr", true, "db5-4010.cpr not present\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.pipe);
        TempFolder dir;
        std::vector<u8> db5 = {'#', '\n'};
        forge_crc(db5, 0xeee459ed);  // the run-length row of 5 pieces
        for (const char* n : {"db2.idx", "db3.idx", "db4.idx", "db5-4010.idx"}) write_bytes(dir.file(n), {});
        write_bytes(dir.file("db5-3020.idx"), db5);
        for (const char* n : {"db2.cpr", "db3.cpr", "db4.cpr", "db5-3020.cpr", "db5-4010.cpr"})
            write_bytes(dir.file(n), {});
        std::filesystem::remove(dir.file(c.pipe));
        ASSERT_EQ(mkfifo(dir.file(c.pipe).c_str(), 0600), 0);
        egdb_test_messages().clear();
        EgdbDriver* d = nullptr;
        EXPECT_TRUE(returns_without_waiting(dir.file(c.pipe),
                                            [&] { d = egdb_open("", 10, dir.path.c_str(), collect_message); }));
        EXPECT_EQ(d != nullptr, c.opens) << egdb_test_messages();
        EXPECT_TRUE(messages_have(c.message)) << egdb_test_messages();
        if (d) d->egdb_close(d);
    }
}
#endif

}  // namespace
