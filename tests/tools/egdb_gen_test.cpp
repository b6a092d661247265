/*
 * Solves all 2- and 3-piece materials once for the suite, then tests the raw results, the database
 * files written from them and the tables that list those files' CRC-32s. The fixture's store
 * answers value lookups, while the writers take the raw folder named by dir, so both must be
 * filled before the first test runs. Tests that write put their output in sibling folders whose
 * names extend dir, which leaves the raw input unchanged for the next test. With
 * VELMORA_FULL_DISK_TESTS defined, the writers also run under a file size limit, over files that
 * already exist.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "egdb/egdb_driver.h"
#include "egdb/egdb_identify.h"
#include "tests/base/diagram.h"
#include "tests/egdb/db_reader.h"
#include "tests/support/full_disk.h"
#include "tests/support/temporary_folder.h"
#include "tools/egdb_gen/check.h"
#include "tools/egdb_gen/db_files.h"
#include "tools/egdb_gen/solver.h"

namespace {

// Solves 2 and 3 pieces into dir with the given thread count.
void solve_small(RawStore* store, const std::string& dir, int threads) {
    std::filesystem::create_directories(dir);
    // Two pieces come before three because a capture from a 3-piece position leads to a 2-piece
    // one, whose value must already be in the store.
    for (int n = 2; n <= 3; ++n) {
        int materials[64][4];
        // solve_order fills at most 64 rows, each in the order black men, black kings, white men,
        // white kings, and returns how many it filled. The rows are solved in the order given.
        const int count = solve_order(n, materials, 64);
        for (int k = 0; k < count; ++k) {
            SolveStats s;
            const int* m = materials[k];
            ASSERT_EQ(solve_material(store, dir.c_str(), m[0], m[1], m[2], m[3], threads, 1, &s), 0);
        }
    }
}

class EgdbGen : public ::testing::Test {
protected:
    // The index tables are set up before anything is solved. The files just written are then
    // loaded into the same store, so the load path is exercised too before the tests read values.
    static void SetUpTestSuite() {
        init_binomial_table();
        init_slice_offset_table();
        solve_small(&store, dir, 3);
        ASSERT_EQ(raw_load(&store, dir.c_str(), 3, 1), 0);
    }
    static void TearDownTestSuite() {
        // Only the folders that tests leave behind are listed here. Tests that use other suffixes,
        // such as _checked or _one, remove their folders themselves.
        for (const std::string& d : {dir, dir + "_single", dir + "_wld"})
            std::filesystem::remove_all(d);
    }
    // Static, because the solve runs once and each test gets a new fixture object. The later tests
    // share this result.
    static RawStore store;
    static std::string dir;
};
RawStore EgdbGen::store;
// Each test process solves into folders of its own.
std::string EgdbGen::dir = std::string(VELMORA_BINARY_DIR) + "/egdb_gen_test_raw" + std::to_string(getpid());

TEST_F(EgdbGen, OutputDoesNotDependOnTheThreadCount) {
    // A separate store, so that no value solved with 3 threads can feed the single-threaded run.
    static RawStore single;
    const std::string one = dir + "_single";
    solve_small(&single, one, 1);
    int materials[64][4];
    for (int n = 2; n <= 3; ++n)
        for (int k = 0, count = solve_order(n, materials, 64); k < count; ++k)
            for (const char* suffix : {".wld", ".dtc"}) {
                const int* m = materials[k];
                char a[1024], b[1024];
                raw_file_name(a, sizeof a, dir.c_str(), m[0], m[1], m[2], m[3], suffix);
                raw_file_name(b, sizeof b, one.c_str(), m[0], m[1], m[2], m[3], suffix);
                const std::string x = read_file(a);
                // Two empty strings would compare equal, so the content is checked before the
                // comparison.
                EXPECT_FALSE(x.empty()) << a;
                EXPECT_EQ(x, read_file(b)) << a;
            }
}

TEST_F(EgdbGen, EveryValueAgreesWithItsSuccessors) {
    int materials[64][4];
    for (int n = 2; n <= 3; ++n)
        for (int k = 0, count = solve_order(n, materials, 64); k < count; ++k) {
            const int* m = materials[k];
            CheckStats s;
            EXPECT_EQ(check_material(&store, m[0], m[1], m[2], m[3], 2, 1, &s), 0u)
                << m[0] << m[1] << m[2] << m[3];
            // Zero disagreements would also come from checking nothing. The count must therefore
            // be the slice size times the sides stored, which is twice the slice size where both
            // sides to move are kept.
            EXPECT_EQ(s.positions, slice_size(m[0], m[1], m[2], m[3]) * raw_material_sides(m[0], m[1], m[2], m[3]));
        }
}

TEST_F(EgdbGen, KnownResults) {
    // The squares are listed as black men, black kings, white men, white kings. plies is 1 where
    // the first move takes the last enemy piece, 0 where the side to move is already stuck, and
    // RAW_DTC_DRAW for a draw. In the stuck case the man on 41 could only step to 46 or 47, and
    // both are occupied. The empty board is a loss with -1, so its distance cannot be mistaken for
    // a real one.
    struct Case {
        Position pos;
        int color, value, plies;
    } cases[] = {
        {from_squares({}, {1}, {}, {50}), BLACK, EGDB_DRAW, RAW_DTC_DRAW},       // two kings apart
        {from_squares({}, {5}, {}, {14}), BLACK, EGDB_WIN, 1},                   // a king takes the other
        {from_squares({}, {19}, {}, {10}), WHITE, EGDB_WIN, 1},
        {from_squares({}, {1, 2}, {}, {46}), BLACK, EGDB_DRAW, RAW_DTC_DRAW},    // two kings do not win
        {from_squares({45}, {}, {6}, {}), BLACK, EGDB_DRAW, RAW_DTC_DRAW},       // both men crown
        {from_squares({41}, {}, {46, 47}, {}), BLACK, EGDB_LOSS, 0},             // a man without a move
        {from_squares({}, {}, {}, {}), BLACK, EGDB_LOSS, -1},                    // no pieces at all
    };
    for (const Case& c : cases) {
        EXPECT_EQ(raw_lookup_wld(&store, &c.pos, c.color), c.value) << c.pos.black << " " << c.pos.white;
        EXPECT_EQ(raw_lookup_dtc(&store, &c.pos, c.color), c.plies) << c.pos.black << " " << c.pos.white;
    }
}

TEST_F(EgdbGen, DatabaseFilesHoldEverySliceOnce) {
    const std::string out = dir + "_wld";
    std::filesystem::create_directories(out);
    std::vector<WrittenFile> files;
    ASSERT_EQ(write_wld_database(dir.c_str(), out.c_str(), 3, &files), 0);
    // Two files for each piece count, index before blocks: db2.idx, db2.cpr, db3.idx, db3.cpr.
    // That is why files[2] below is the 3-piece index.
    ASSERT_EQ(files.size(), 4u);
    EXPECT_EQ(files[0].name, "db2.idx");
    EXPECT_EQ(files[3].name, "db3.cpr");
    u32 crc;
    ASSERT_EQ(file_crc_by_name((out + "/db3.idx").c_str(), &crc), 0);
    EXPECT_EQ(crc, files[2].crc);
    EXPECT_EQ(std::filesystem::file_size(out + "/db3.idx"), files[2].bytes);
    std::vector<TestRecord> records = parse_index(read_file(out + "/db3.idx"));
    // The loops visit the 20 ways to split 3 pieces over the four kinds, with wk taking what is
    // left: bm 1, bk 0, wm 1 gives wk 1. A stored material adds one slice for each side to move
    // that it keeps.
    int slices = 0;
    for (int bm = 0; bm <= 3; ++bm)
        for (int bk = 0; bm + bk <= 3; ++bk)
            for (int wm = 0; bm + bk + wm <= 3; ++wm) {
                const int wk = 3 - bm - bk - wm;
                if (raw_material_stored(bm, bk, wm, wk)) slices += raw_material_sides(bm, bk, wm, wk);
            }
    EXPECT_EQ(static_cast<int>(records.size()), slices);
    // The count alone would miss a slice written twice in place of another, so each record is
    // compared with those before it.
    for (size_t i = 0; i < records.size(); ++i)
        for (size_t j = 0; j < i; ++j)
            EXPECT_FALSE(records[i].bm == records[j].bm && records[i].bk == records[j].bk &&
                         records[i].wm == records[j].wm && records[i].wk == records[j].wk &&
                         records[i].side == records[j].side);
}

// The files of 2 and 3 pieces are those whose CRC-32 the program knows: a
// change of the solver, the writers or the move generator that alters them
// must come with new tables (egdb_gen --tables).
TEST_F(EgdbGen, SmallFilesAreTheOnesTheProgramKnows) {
    const struct {
        EgdbType type;
        const EgdbKnownCrcs* table;
    } tables[] = {{EGDB_WLD_RUNLEN, &egdb_own_known_crcs}, {EGDB_MTC, &egdb_own_known_crcs},
                  {EGDB_WLD_CPR1, &egdb_own_cpr1_crcs},    {EGDB_WLD_VMAP, &egdb_own_vmap_crcs},
                  {EGDB_WLD_HUFF, &egdb_own_huff_crcs}};
    // A format added to EGDB_FORMATS without a row above stops the test here instead of going
    // unchecked.
    ASSERT_EQ(sizeof tables / sizeof tables[0], (size_t)EGDB_FORMATS);
    for (const auto& c : tables) {
        const EgdbFormatRow& format = *egdb_format_of_type(c.type);
        EXPECT_EQ(format.own_crcs, c.table) << format.name;
        const std::string out = dir + "_files" + format.name;
        std::filesystem::create_directories(out);
        std::vector<WrittenFile> files;
        ASSERT_EQ(write_db_files(format, dir.c_str(), out.c_str(), 3, &files), 0);
        ASSERT_EQ(files.size(), 4u);
        for (const WrittenFile& f : files) {
            const KnownCrc* row = find_file_crc(f.name.c_str(), c.table->rows, c.table->count);
            // Fatal, since row is dereferenced on the next line.
            ASSERT_NE(row, nullptr) << f.name;
            EXPECT_EQ(row->crc, f.crc) << format.name << " " << f.name;
        }
        std::filesystem::remove_all(out);
    }
}

// Before the databases script marks a folder as made, the generator checks
// it against the tables source the program is built with; a file the
// program would not identify or verify is named, whatever the reason.
TEST_F(EgdbGen, FilesTheTablesDoNotHoldAreNamed) {
    // The tables are parsed from the source text, not taken from the compiled arrays, so rows can
    // be changed below without touching the program's own tables.
    const std::string source = std::string(VELMORA_SOURCE_DIR) + "/egdb/egdb_own_tables.cpp";
    std::vector<OwnTableRow> rows;
    ASSERT_EQ(read_own_tables(source.c_str(), &rows), 0);
    const std::string out = dir + "_checked";
    std::vector<WrittenFolder> folders;
    for (EgdbType type : {EGDB_WLD_RUNLEN, EGDB_WLD_CPR1}) {
        const EgdbFormatRow& f = *egdb_format_of_type(type);
        std::filesystem::create_directories(out + "/" + f.folder);
        WrittenFolder folder{&f, 3, {}};
        ASSERT_EQ(write_db_files(f, dir.c_str(), (out + "/" + f.folder).c_str(), 3, &folder.files), 0);
        // unknown_files returns one line for each problem found, so an empty result means that the
        // rows cover the folder.
        EXPECT_TRUE(unknown_files(rows, folder).empty()) << f.name;
        folders.push_back(folder);
    }
    // What write_own_tables writes reads back as tables that hold the files.
    const std::string written = out + "/tables.cpp";
    ASSERT_EQ(write_own_tables(written.c_str(), folders), 0);
    std::vector<OwnTableRow> own;
    ASSERT_EQ(read_own_tables(written.c_str(), &own), 0);
    for (const WrittenFolder& folder : folders) EXPECT_TRUE(unknown_files(own, folder).empty());

    // Two kinds of row are picked out here: a file's CRC row has type -1 and a table number, an
    // identification row has its format's type and table -1.
    auto is = [](const OwnTableRow& r, int type, int table, const char* name) {
        return r.type == type && r.table == table && r.name == name;
    };
    struct Case {
        const char* what;
        int type, table;  // the row changed
        const char* name;
        bool erase;       // else its CRC-32 changes
        const char* expected;
    } cases[] = {
        {"a file's CRC differs", -1, 0, "db3.cpr", false, "wld_database/db3.cpr: CRC-32 0x"},
        {"a file is missing", -1, 0, "db2.idx", true, "wld_database/db2.idx: CRC-32 0x"},
        {"an identification row differs", EGDB_WLD_RUNLEN, -1, "db3.idx", false, "the identification row holds"},
        {"an identification row is missing", EGDB_WLD_CPR1, -1, "db2.idx1", true, "no identification row"},
    };
    for (const Case& c : cases) {
        std::vector<OwnTableRow> changed;
        int hits = 0;
        // r is a copy, so rows stays intact for the next case.
        for (OwnTableRow r : rows) {
            if (is(r, c.type, c.table, c.name)) {
                ++hits;
                if (c.erase) continue;
                // Flipping the lowest bit gives a different CRC whatever the old one was: 0x10
                // becomes 0x11, and 0x11 becomes 0x10.
                r.crc ^= 1;
            }
            changed.push_back(r);
        }
        // Exactly one row must match. With none the case would change nothing, and with several
        // the single message expected below would not follow.
        ASSERT_EQ(hits, 1) << c.what;
        std::vector<std::string> unknown;
        for (const WrittenFolder& folder : folders)
            for (const std::string& line : unknown_files(changed, folder)) unknown.push_back(line);
        // Both folders are checked against the changed rows, so one line in total also shows that
        // the other files are still recognised.
        ASSERT_EQ(unknown.size(), 1u) << c.what;
        EXPECT_NE(unknown[0].find(c.expected), std::string::npos) << c.what << ": " << unknown[0];
        EXPECT_NE(unknown[0].find(c.name), std::string::npos) << c.what << ": " << unknown[0];
    }
    // The value-mapped table names the run-length files too, but does not
    // stand for them.
    std::vector<OwnTableRow> only_vmap;
    for (const OwnTableRow& r : rows)
        if (!is(r, -1, 0, "db3.cpr")) only_vmap.push_back(r);
    EXPECT_EQ(unknown_files(only_vmap, folders[0]).size(), 1u);

    // A path that does not exist and a header that is not the tables source must both give 1, not
    // an empty set of rows with success.
    EXPECT_EQ(read_own_tables((out + "/none.cpp").c_str(), &own), 1);
    EXPECT_EQ(read_own_tables((std::string(VELMORA_SOURCE_DIR) + "/egdb/egdb_identify.h").c_str(), &own), 1);
    std::filesystem::remove_all(out);
}

// The writers' files are the same whatever the thread count.
TEST_F(EgdbGen, FilesDoNotDependOnTheWritingThreads) {
    for (EgdbType type : {EGDB_WLD_RUNLEN, EGDB_WLD_CPR1}) {
        const EgdbFormatRow& f = *egdb_format_of_type(type);
        std::vector<WrittenFile> one, three;
        const std::string a = dir + "_one", b = dir + "_three";
        std::filesystem::create_directories(a);
        std::filesystem::create_directories(b);
        ASSERT_EQ(write_db_files(f, dir.c_str(), a.c_str(), 3, &one, 1), 0);
        ASSERT_EQ(write_db_files(f, dir.c_str(), b.c_str(), 3, &three, 3), 0);
        // Fatal, because the loop indexes both lists by the size of the first.
        ASSERT_EQ(one.size(), three.size());
        for (size_t i = 0; i < one.size(); ++i) {
            EXPECT_EQ(one[i].name, three[i].name);
            EXPECT_EQ(one[i].crc, three[i].crc) << one[i].name;
        }
        std::filesystem::remove_all(a);
        std::filesystem::remove_all(b);
    }
}

#ifdef VELMORA_FULL_DISK_TESTS
// A disk that fills while the generator writes over the files of an earlier
// run: they are kept byte for byte with nothing left beside them, the
// failure names the file and the system's reason, and no file is reported
// as written.
TEST_F(EgdbGen, AFullDiskLeavesTheOldFilesAsTheyWere) {
    using Write = std::function<int(const std::string& folder, OsWriteFailure* why)>;
    struct Case {
        std::string what;
        u64 limit;                       // bytes a file may hold
        std::vector<std::string> names;  // the old files
        std::string failing;             // the one the failure names
        Write write;
    };
    std::vector<Case> cases;
    // The write runs only in the loop over cases further down, so f must refer to a row that
    // outlives this call. The rows passed in come from the program's format table, not from local
    // copies.
    auto database = [&](const EgdbFormatRow& f, u64 limit, const std::string& failing) {
        std::vector<std::string> names;
        for (const char* file : {"db2", "db3"})
            for (const char* suffix : {f.index_suffix, f.block_suffix}) names.push_back(file + std::string(suffix));
        cases.push_back({std::string(f.name) + ", " + failing, limit, names, failing,
                         [&f](const std::string& folder, OsWriteFailure* why) {
                             std::vector<WrittenFile> files;
                             const int rc = write_db_files(f, dir.c_str(), folder.c_str(), 3, &files, 1, nullptr, why);
                             // Even when the 2-piece files were written whole before the failure,
                             // none of them may be listed.
                             EXPECT_TRUE(files.empty());
                             return rc;
                         }});
    };
    // 8 KB holds every file but the 3-piece block file, which fails after
    // the others of its folder are written whole.
    for (const EgdbFormatRow& f : egdb_formats) database(f, 8192, std::string("db3") + f.block_suffix);
    // Too little for the first index file, which is closed first.
    database(*egdb_format_of_type(EGDB_WLD_RUNLEN), 64, "db2.idx");
    // The distances of two kings (2450 bytes) fail after their values fit.
    cases.push_back({"raw files", 1024, {"m0101.wld", "m0101.dtc"}, "m0101.dtc",
                     [](const std::string& folder, OsWriteFailure* why) {
                         // One black king against one white king has 50 * 49 = 2450 placements,
                         // which at one byte each is well over the 1024-byte limit.
                         SolveStats s;
                         return solve_material(&store, folder.c_str(), 0, 1, 0, 1, 1, 1, &s, why);
                     }});
    cases.push_back({"tables", 256, {"tables.cpp"}, "tables.cpp", [](const std::string& folder, OsWriteFailure* why) {
                         // The names, CRCs and sizes need not match real files, since only the
                         // writing of the table text is tested.
                         const WrittenFolder written{egdb_format_of_type(EGDB_WLD_RUNLEN), 3,
                                                     {{"db2.idx", 0x12345678, 91}, {"db3.idx", 0x9abcdef0, 803}}};
                         return write_own_tables((folder + "/tables.cpp").c_str(), {written}, why);
                     }});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TemporaryFolder folder;
        // The temporary stream closes at the end of the statement, so the old content is on disk
        // before the limit applies.
        for (const std::string& name : c.names) std::ofstream(folder.file(name), std::ios::binary) << "old " << name;
        OsWriteFailure why{};
        int rc;
        {
            // The limit is held only for the write. rc and why are declared outside this block so
            // that the checks can run after full is gone.
            FullDisk full(c.limit);
            rc = c.write(folder.path.string(), &why);
        }
        EXPECT_EQ(rc, 1);
        std::vector<std::string> present;
        for (const auto& e : std::filesystem::directory_iterator(folder.path))
            present.push_back(e.path().filename().string());
        // A directory is listed in no fixed order, so both lists are sorted. Equality then rules
        // out a leftover partial file as well as a lost old one.
        std::sort(present.begin(), present.end());
        std::vector<std::string> old = c.names;
        std::sort(old.begin(), old.end());
        EXPECT_EQ(present, old);
        for (const std::string& name : c.names) EXPECT_EQ(read_file(folder.file(name)), "old " + name) << name;
        EXPECT_EQ(std::string(why.file), folder.file(c.failing));
        // The limit is on the size of a file, so the system's reason is the text for EFBIG, not
        // the one for a device without space.
        EXPECT_EQ(std::string(why.reason), "File too large");
    }
}
#endif

}  // namespace
