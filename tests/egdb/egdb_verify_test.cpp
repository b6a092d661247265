/*
 * Checks how the database drivers verify their files against a table of known CRCs. Each test
 * writes a small folder, computes its files' CRCs or takes a fixed table, opens a driver with that
 * table and calls egdb_verify. The run-length and prefix-coded drivers are asked for the log form
 * by passing no report function, and their lines arrive through collect_message. The two other
 * formats share parameterised tests that gather the caller's report in one static string. That
 * string and the static abort flag outlive a test, so they are reset before use.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "egdb/cpr1_write.h"
#include "egdb/egdb_cpr1.h"
#include "egdb/egdb_huff.h"
#include "egdb/egdb_rle.h"
#include "egdb/egdb_vmap.h"
#include "egdb/vmap_write.h"
#include "tests/egdb/db_reader.h"
#include "tests/egdb/egdb_folder.h"
#include "tests/egdb/egdb_messages.h"
#include "tests/egdb/written_folder.h"

namespace {

// A run-length folder of db2 to db4 whose db2.idx has the CRC of the fixed table.
struct VerifyFolder {
    TempFolder dir;
    std::vector<KnownCrc> own;
    std::vector<std::string> names;
    VerifyFolder() {
        std::vector<u8> db2 = {'#', '\n'};
        // The bytes are made to have the CRC that the fixed table holds for db2.idx, so that file
        // passes against rle_crc_table while db3.idx and db4.idx fail.
        forge_crc(db2, 0xa833eebf);
        write_bytes(dir.file("db2.idx"), db2);
        // The CRC of no bytes is 0, which is why the fixed-table test expects "got 00000000" for
        // this file.
        write_text(dir.file("db3.idx"), "");
        write_text(dir.file("db4.idx"), "BASE0,1,1,1,0,b:=\n");
        for (const char* n : {"db2", "db3", "db4"}) write_bytes(dir.file(std::string(n) + ".cpr"), {1, 2, 3});
        // The list is complete before the loop below takes c_str() from its strings: a later
        // push_back could move them and leave those pointers dangling.
        for (const char* n : {"db2.idx", "db2.cpr", "db3.idx", "db3.cpr", "db4.idx", "db4.cpr"}) names.push_back(n);
        for (const std::string& n : names) {
            u32 crc;
            EXPECT_EQ(file_crc_by_name(dir.file(n).c_str(), &crc), 0);
            own.push_back(KnownCrc{n.c_str(), crc, 0});
        }
    }
};

class RleVerify : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        egdb_test_messages().clear();
    }
    void TearDown() override {
        // Closes whatever a test left open. A test that closes the driver itself must set it back
        // to null, or it would be closed twice here.
        if (driver) driver->egdb_close(driver);
    }
    // Opens the folder and verifies it in the log form, leaving the driver open for the test. A
    // driver from an earlier call is not closed, so the test must do that first. The messages of
    // the open are cleared, which lets a test compare the log of the verification alone.
    int verify(VerifyFolder& f, EgdbKnownCrcs crcs, int abort_flag = 0) {
        driver = rle_open(4, -1, 10, f.dir.path.c_str(), collect_message, crcs);
        EXPECT_NE(driver, nullptr);
        egdb_test_messages().clear();
        return driver->egdb_verify(driver, nullptr, &abort_flag, nullptr);
    }
    EgdbDriver* driver = nullptr;
};

TEST_F(RleVerify, TheFixedTableKnowsOnlyIndexFiles) {
    VerifyFolder f;
    u32 db4;
    ASSERT_EQ(file_crc_by_name(f.dir.file("db4.idx").c_str(), &db4), 0);
    char got[16];
    snprintf(got, sizeof got, "%08x", db4);
    // Two files fail here yet the result is 1, so for this driver it is a verdict and not a count.
    // db2.cpr, which the table does not know, gets a line of its own.
    EXPECT_EQ(verify(f, EgdbKnownCrcs{rle_crc_table, 5}), 1);
    EXPECT_EQ(egdb_test_messages(), f.dir.path + "db2.idx\nNo crc value known for file db2.cpr\n" +
                                        f.dir.path + "db3.idx\nfile " + f.dir.path + "db3.idx" +
                                        " failed crc check, expected 82f1a44e, got 00000000\n" + f.dir.path +
                                        "db4.idx\nfile " + f.dir.path + "db4.idx failed crc check, expected " +
                                        "c5f47d67, got " + got + "\n");
}

TEST_F(RleVerify, OurTableConfirmsEveryFileAndAChangedByteFails) {
    VerifyFolder f;
    EXPECT_EQ(verify(f, EgdbKnownCrcs{f.own.data(), (int)f.own.size()}), 0);
    for (const std::string& n : f.names) EXPECT_TRUE(messages_have(f.dir.path + n + "\n")) << n;
    driver->egdb_close(driver);
    driver = nullptr;
    // Same length, last byte 3 changed to 4; the table still holds the CRC of the old bytes.
    write_bytes(f.dir.file("db3.cpr"), {1, 2, 4});
    EXPECT_EQ(verify(f, EgdbKnownCrcs{f.own.data(), (int)f.own.size()}), 1);
    EXPECT_TRUE(messages_have("file " + f.dir.path + "db3.cpr failed crc check")) << egdb_test_messages();
    EXPECT_TRUE(messages_have(f.dir.path + "db4.cpr\n"));  // the rest is still checked
}

// The log form also reports each file to its caller, in the caller's texts,
// for the verification box; the database log gets its lines as before.
TEST_F(RleVerify, TheLogFormReportsEachFileToItsCallerToo) {
    VerifyFolder f;
    // Static, because a lambda that converts to a plain function pointer cannot capture a local
    // variable. It is therefore cleared before each verification.
    static std::string report;
    // In order: a file that fails, one that passes, the words after the error count, the verdict
    // without errors, a file with no known CRC, and one that cannot be read.
    const VerifyMessages m = {"failed", "fine", "bad ones", "all fine", "unknown", "unreadable"};
    struct Case {
        EgdbKnownCrcs crcs;
        int result;
        std::string report;
    } cases[] = {
        {EgdbKnownCrcs{f.own.data(), (int)f.own.size()}, 0,
         f.dir.path + "db2.idx  fine\n" + f.dir.path + "db2.cpr  fine\n" + f.dir.path + "db3.idx  fine\n" +
             f.dir.path + "db3.cpr  fine\n" + f.dir.path + "db4.idx  fine\n" + f.dir.path + "db4.cpr  fine\nall fine\n"},
        {EgdbKnownCrcs{rle_crc_table, 5}, 1,
         f.dir.path + "db2.idx  fine\n" + f.dir.path + "db2.cpr  unknown\n" + f.dir.path + "db3.idx  failed\n" +
             f.dir.path + "db4.idx  failed\n2 bad ones\n"},
    };
    for (const Case& c : cases) {
        driver = rle_open(4, -1, 10, f.dir.path.c_str(), collect_message, c.crcs);
        ASSERT_NE(driver, nullptr);
        egdb_test_messages().clear();
        report.clear();
        int abort_flag = 0;
        VerifyMessages texts = m;
        EXPECT_EQ(driver->egdb_verify(driver, [](const char* text) { report += text; }, &abort_flag, &texts), c.result);
        EXPECT_EQ(report, c.report);
        EXPECT_TRUE(messages_have(f.dir.path + "db2.idx\n")) << egdb_test_messages();
        driver->egdb_close(driver);
        driver = nullptr;
    }
    // A file of the database gone since the open cannot be read: it counts as an error.
    driver = rle_open(4, -1, 10, f.dir.path.c_str(), collect_message, cases[0].crcs);
    // Removed only after the open, so it is the verification that meets the absent file.
    std::filesystem::remove(f.dir.file("db4.cpr"));
    report.clear();
    int abort_flag = 0;
    VerifyMessages texts = m;
    EXPECT_EQ(driver->egdb_verify(driver, [](const char* text) { report += text; }, &abort_flag, &texts), 1);
    EXPECT_NE(report.find(f.dir.path + "db4.cpr  unreadable\n"), std::string::npos) << report;
    // The verdict "1 bad ones" and its newline are 11 characters.
    EXPECT_EQ(report.substr(report.size() - 11), "1 bad ones\n") << report;
}

TEST_F(RleVerify, AnAbortMakesEveryLaterFileFail) {
    VerifyFolder f;
    // The flag is already set when the verification starts, so even db2.idx, whose CRC is in the
    // table, fails with a CRC of 0.
    EXPECT_EQ(verify(f, EgdbKnownCrcs{f.own.data(), (int)f.own.size()}, 1), 1);
    EXPECT_TRUE(messages_have("db2.idx failed crc check, expected")) << egdb_test_messages();
    EXPECT_TRUE(messages_have("got 00000000\n"));
}

}  // namespace

namespace {

std::string& report() {
    static std::string text;
    return text;
}
void collect_report(const char* text) { report() += text; }

// One row per format: its open and write functions, its file extensions, and in whole the highest
// n for which the test folder has a dbn pair.
struct CallerFormat {
    const char* name;
    EgdbDriver* (*open)(int, int, int, const char*, EgdbMessageFn, EgdbKnownCrcs);
    WriteSubsliceFn write;
    const char* idx;
    const char* cpr;
    int whole;
};
const CallerFormat caller_formats[] = {{"cpr1", cpr1_open, cpr1_write_subslice, ".idx1", ".cpr1", 5},
                                       {"vmap", vmap_open, vmap_write_subslice, ".idx", ".cpr", 4}};

// A folder of db2 to db5 (db2 to db4 for the value-mapped format), db3 and
// db4 written with values, and a table of the CRC of each of its files.
class CallerVerify : public ::testing::TestWithParam<int> {
protected:
    void SetUp() override {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        const CallerFormat& f = format();
        // Lays down the small files first; the db3 and db4 pairs are then written with real
        // values, and the CRCs are taken only after that.
        empty_small_files(dir, f.whole, f.idx, f.cpr);
        write_slices(dir, "db3", f.idx, f.cpr, f.write, {{1, 1, 1, 0, BLACK, stretchy_values(slice_size(1, 1, 1, 0), 1)}});
        write_slices(dir, "db4", f.idx, f.cpr, f.write, {{2, 0, 2, 0, BLACK, stretchy_values(slice_size(2, 0, 2, 0), 2)}});
        // Index before block file, from db2 upwards: the report tests expect lines in this order.
        // With whole 5 this gives 8 names, with whole 4 it gives 6.
        for (int n = 2; n <= f.whole; ++n)
            for (const char* s : {f.idx, f.cpr}) names.push_back("db" + std::to_string(n) + s);
        for (const std::string& n : names) {
            u32 crc;
            ASSERT_EQ(file_crc_by_name(dir.file(n).c_str(), &crc), 0);
            crcs.push_back(KnownCrc{n.c_str(), crc, 0});
        }
        // The table points into crcs, so that vector must not change while the driver may still
        // use it.
        driver = f.open(5, -1, 10, dir.path.c_str(), nullptr, EgdbKnownCrcs{crcs.data(), (int)crcs.size()});
        ASSERT_NE(driver, nullptr);
        report().clear();
    }
    void TearDown() override {
        if (driver) driver->egdb_close(driver);
    }
    const CallerFormat& format() const { return caller_formats[GetParam()]; }
    // Returns the driver's own result, which for these formats is the number of failed files, or
    // -1 when none was checked. The flag is reset first because a cancelled test leaves it at 1.
    int verify(EgdbMessageFn fn = collect_report) {
        VerifyMessages m = {"CRC failed", "OK", "errors", "No errors", "no known CRC", "cannot be read"};
        abort_flag = 0;
        return driver->egdb_verify(driver, fn, &abort_flag, &m);
    }
    TempFolder dir;
    std::vector<std::string> names;
    std::vector<KnownCrc> crcs;
    EgdbDriver* driver = nullptr;
    // Static so that the captureless callback in CancelFailsTheRest can set it while the
    // verification runs.
    static int abort_flag;
};
int CallerVerify::abort_flag;

int open_files() {
#ifdef __linux__
    // The descriptor that lists the directory is counted too, but equally in both calls, so
    // comparing two counts still works. Elsewhere the count is 0 and the comparison has no effect.
    return (int)std::distance(std::filesystem::directory_iterator("/proc/self/fd"), {});
#else
    return 0;
#endif
}

TEST_P(CallerVerify, AReportLinePerFileAndTheVerdict) {
    // Taken with the driver already open, so an equal count afterwards shows that the verification
    // closed the files it opened.
    const int fds = open_files();
    EXPECT_EQ(verify(), 0);
    std::string want;
    for (const std::string& n : names) want += dir.path + n + "  OK\n";
    EXPECT_EQ(report(), want + "No errors\n");
    EXPECT_EQ(open_files(), fds);
}

TEST_P(CallerVerify, AChangedByteFailsItsFile) {
    std::string text = read_file(dir.file("db4" + std::string(format().cpr)));
    // Flips one bit and keeps the length, so only the CRC can tell the difference.
    text[100] ^= 1;
    write_text(dir.file("db4" + std::string(format().cpr)), text);
    EXPECT_EQ(verify(), 1);
    EXPECT_NE(report().find(dir.path + "db4" + format().cpr + "  CRC failed\n"), std::string::npos) << report();
    EXPECT_NE(report().find(dir.path + "db4" + format().idx + "  OK\n"), std::string::npos);
    EXPECT_EQ(report().substr(report().size() - 9), "1 errors\n");
}

// Cancel while a file is read: it and every later file fail at their next
// chunk, so the rest of the report comes at once.
TEST_P(CallerVerify, CancelFailsTheRest) {
    static std::string from;
    // The driver reports a file's path and two spaces before reading it, and the outcome
    // afterwards. A report ending in this text means that db3's index is about to be read.
    from = dir.path + "db3" + format().idx + "  ";
    EXPECT_EQ(verify([](const char* text) {
                  report() += text;
                  // Compares the end of the gathered report and not the single text, so it does
                  // not matter in how many pieces the driver sends the line.
                  if (report().size() >= from.size() && report().compare(report().size() - from.size(), from.size(), from) == 0)
                      __atomic_store_n(&abort_flag, 1, __ATOMIC_RELAXED);
              }),
              (int)names.size() - 2);
    // Both db2 files were finished before the cancel, hence the 2 taken off: 6 errors out of 8
    // files, or 4 out of 6.
    EXPECT_NE(report().find(dir.path + "db2" + format().cpr + "  OK\n"), std::string::npos) << report();
    EXPECT_NE(report().find(from + "CRC failed\n"), std::string::npos) << report();
    EXPECT_EQ(report().substr(report().size() - 9), std::to_string(names.size() - 2) + " errors\n");
}

// A verification that checks no file (none the table knows) does not end
// with the no-errors text.
TEST_P(CallerVerify, NoFileCheckedIsNoSuccess) {
    // The table is handed over at the open, so trying an empty one needs a new driver, and SetUp's
    // must be closed before its pointer is overwritten.
    driver->egdb_close(driver);
    driver = format().open(5, -1, 10, dir.path.c_str(), nullptr, EgdbKnownCrcs{});
    ASSERT_NE(driver, nullptr);
    EXPECT_EQ(verify(), -1);
    // Files without a known CRC get no line in this form, not even the "no known CRC" text; only
    // the count is left.
    EXPECT_EQ(report(), "0 errors\n");
}

// The values are indices into caller_formats, so a new row there is tested only when its index is
// added here.
INSTANTIATE_TEST_SUITE_P(Formats, CallerVerify, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& i) { return std::string(caller_formats[i.param].name); });

// The prefix-coded driver verifies in the log form.
TEST(HuffVerify, TheLogFormConfirmsOurFiles) {
    init_popcount();
    TempFolder dir;
    empty_format_files(dir, EGDB_WLD_HUFF);
    std::vector<std::string> names = {"db2.idx", "db2.cpr", "db3.idx", "db3.cpr", "db4.idx", "db4.cpr"};
    std::vector<KnownCrc> crcs;
    for (const std::string& n : names) {
        u32 crc;
        ASSERT_EQ(file_crc_by_name(dir.file(n).c_str(), &crc), 0);
        crcs.push_back(KnownCrc{n.c_str(), crc, 0});
    }
    EgdbDriver* d = huff_open(4, -1, 10, dir.path.c_str(), collect_message, EgdbKnownCrcs{crcs.data(), 6});
    ASSERT_NE(d, nullptr);
    egdb_test_messages().clear();
    int abort_flag = 0;
    EXPECT_EQ(d->egdb_verify(d, nullptr, &abort_flag, nullptr), 0);
    EXPECT_TRUE(messages_have(dir.path + "db4.cpr\n")) << egdb_test_messages();
    d->egdb_close(d);
    // Same files, now against the fixed table: db2.idx does not have the CRC listed there, so the
    // result turns from 0 to 1.
    d = huff_open(4, -1, 10, dir.path.c_str(), collect_message, EgdbKnownCrcs{huff_crc_table, 5});
    egdb_test_messages().clear();
    EXPECT_EQ(d->egdb_verify(d, nullptr, &abort_flag, nullptr), 1);
    EXPECT_TRUE(messages_have("file " + dir.path + "db2.idx failed crc check, expected a833eebf")) << egdb_test_messages();
    d->egdb_close(d);
}

}  // namespace
