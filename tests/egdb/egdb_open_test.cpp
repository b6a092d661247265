#include <gtest/gtest.h>

#include <cctype>
#include <cstring>
#include <filesystem>

#include "egdb/egdb_cache.h"
#include "egdb/egdb_driver.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_identify.h"
#include "egdb/egdb_raw.h"
#include "egdb/egdb_rle.h"
#include "tests/egdb/egdb_folder.h"
#include "tests/egdb/egdb_messages.h"
#include "tests/support/read_file.h"

namespace {

// An index file of the given name whose CRC-32 is forged to the value; its
// text holds no record, so a driver reads it as an empty index.
void forged_index(const TempFolder& dir, const std::string& name, u32 crc) {
    std::vector<u8> bytes = {'#', '\n'};
    forge_crc(bytes, crc);
    write_bytes(dir.file(name), bytes);
}

TEST(EgdbFile, CrcOfKnownTextAndAbortBeforeFirstChunk) {
    TempFolder dir;
    write_text(dir.file("a"), "123456789");
    u32 crc = 0;
    ASSERT_EQ(file_crc_by_name(dir.file("a").c_str(), &crc), 0);
    EXPECT_EQ(crc, 0xCBF43926u);  // the standard check value
    FILE* f = fopen(dir.file("a").c_str(), "rb");
    int abort_flag = 1;
    EXPECT_EQ(file_crc32(f, &abort_flag), 0u);
    fclose(f);
    EXPECT_EQ(file_crc_by_name(dir.file("missing").c_str(), &crc), 1);

    std::vector<u8> forged = {1, 2, 3};
    forge_crc(forged, 0x12345678);
    write_bytes(dir.file("b"), forged);
    ASSERT_EQ(file_crc_by_name(dir.file("b").c_str(), &crc), 0);
    EXPECT_EQ(crc, 0x12345678u);
}

TEST(EgdbFile, KnownCrcNamesCompareWithoutCase) {
    const KnownCrc table[] = {{"db2.idx", 1, 0}, {"DB3.Cpr", 2, 0}};
    EXPECT_EQ(find_file_crc("DB2.IDX", table, 2), &table[0]);
    EXPECT_EQ(find_file_crc("db3.cpr", table, 2), &table[1]);
    EXPECT_EQ(find_file_crc("db3.cp", table, 2), nullptr);
    EXPECT_EQ(find_file_crc("db2.idx", table, 0), nullptr);
}

TEST(EgdbFile, JoinedPathsThatDoNotFitAreRefused) {
    char out[EGDB_PATH_SIZE];
    std::string folder(250, 'a');
    EXPECT_TRUE(egdb_join_path(out, folder.c_str(), "/", "db2"));
    EXPECT_FALSE(egdb_join_path(out, folder.c_str(), "/", "db9-5040", ".idx_mtc"));
    EXPECT_STREQ(out, "");
}

TEST(EgdbOptions, ItemsAndDefaults) {
    struct Case {
        const char* options;
        int maxpieces, maxkings;
    } cases[] = {
        {"", 0, -1},
        {nullptr, 0, -1},
        {"maxpieces = 7;", 7, -1},
        {"maxpieces = 6;maxkings_1side_8pcs = 3;", 6, 3},
        {"maxkings_1side_8pcs = 0;", 0, 0},
        {"maxpieces =   9;", 9, -1},
    };
    for (const Case& c : cases) {
        int mp = 99, mk = 99;
        egdb_parse_options(c.options, &mp, &mk);
        EXPECT_EQ(mp, c.maxpieces) << (c.options ? c.options : "null");
        EXPECT_EQ(mk, c.maxkings) << (c.options ? c.options : "null");
    }
}

TEST(EgdbIdentify, FixedRowsDecideByFileAndCrc) {
    struct File {
        const char* name;
        u32 crc;
    };
    struct Case {
        std::vector<File> files;
        int result, type, pieces;
    } cases[] = {
        {{{"db6-3030.idx1", 0xc07467f2}}, 0, EGDB_WLD_CPR1, 6},
        // a CRC of no row is passed over, and fewer pieces are tried next
        {{{"db6-3030.idx", 0x11111111}, {"db5-3020.idx", 0xeee459ed}}, 0, EGDB_WLD_RUNLEN, 5},
        // several rows share a name: the one whose CRC matches decides
        {{{"db6-3030.idx", 0x947dff31}}, 0, EGDB_WLD_RUNLEN, 6},
        {{{"db6-3030.idx", 0xf3693c6c}}, 0, EGDB_WLD_VMAP, 6},
        // the largest index file decides
        {{{"db4.idx", 0xc5f47d67}, {"db9-5040.idx1", 0xef847fc5}}, 0, EGDB_WLD_CPR1, 9},
        {{{"db8-0503.idx_mtc", 0x7493956f}}, 0, EGDB_MTC, 8},
        {{{"db2.idx", 0x1234}}, 1, -7, -7},
        {{}, 1, -7, -7},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        for (const File& f : c.files) forged_index(dir, f.name, f.crc);
        int type = -7, pieces = -7;
        std::string without = dir.path.substr(0, dir.path.size() - 1);
        EXPECT_EQ(identify_egdb(without.c_str(), &type, &pieces), c.result);
        EXPECT_EQ(type, c.type);
        EXPECT_EQ(pieces, c.pieces);
        int type2 = -7, pieces2 = -7;
        EXPECT_EQ(identify_egdb(dir.path.c_str(), &type2, &pieces2), c.result);  // with the trailing "/"
        EXPECT_EQ(type2, type);
        EXPECT_EQ(pieces2, pieces);
    }
}

TEST(EgdbIdentify, EmptyFolderNameMeansTheCurrentFolder) {
    TempFolder dir;
    forged_index(dir, "db3.idx_mtc", 0x2aebac80);
    std::filesystem::path here = std::filesystem::current_path();
    std::filesystem::current_path(dir.path);
    int type = -1, pieces = -1;
    int r = identify_egdb("", &type, &pieces);
    std::filesystem::current_path(here);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(type, EGDB_MTC);
    EXPECT_EQ(pieces, 3);
}

TEST(EgdbIdentify, OwnRowsComeAfterTheFixedRowsOfTheirPieceCount) {
    const EgdbIdentifyEntry own[] = {{EGDB_WLD_RUNLEN, "db6-ours.idx", 6, 0xabcdef01},
                                     {EGDB_MTC, "db5-ours.idx_mtc", 5, 0x10fedcba}};
    const EgdbIdentifyRows fixed{egdb_identify_table, 32}, ours{own, 2};
    {
        TempFolder dir;  // our 6-piece row beats a fixed 5-piece row
        forged_index(dir, "db6-ours.idx", 0xabcdef01);
        forged_index(dir, "db5-3020.idx", 0xc008c727);
        EgdbIdentity id{};
        ASSERT_EQ(identify_egdb_with(dir.path.c_str(), fixed, ours, &id), 0);
        EXPECT_EQ(id.type, EGDB_WLD_RUNLEN);
        EXPECT_EQ(id.pieces, 6);
        EXPECT_TRUE(id.own);
    }
    {
        TempFolder dir;  // at the same piece count the fixed row comes first
        forged_index(dir, "db5-ours.idx_mtc", 0x10fedcba);
        forged_index(dir, "db5-3020.idx", 0xc008c727);
        EgdbIdentity id{};
        ASSERT_EQ(identify_egdb_with(dir.path.c_str(), fixed, ours, &id), 0);
        EXPECT_EQ(id.type, EGDB_WLD_VMAP);
        EXPECT_FALSE(id.own);
    }
}

TEST(EgdbOpen, NothingIdentifiedLogsAndGivesNull) {
    TempFolder dir;
    egdb_test_messages().clear();
    EXPECT_EQ(egdb_open("", 10, dir.path.c_str(), collect_message), nullptr);
    EXPECT_EQ(egdb_test_messages(), "No egdb found\n");
}

TEST(EgdbOpen, TheMaxpiecesOptionOnlyLowersTheIdentifiedCount) {
    TempFolder dir;
    empty_format_files(dir, EGDB_WLD_RUNLEN);
    // The small index files of the release, whose CRCs the open checks.
    forged_index(dir, "db2.idx", 0xa833eebf);
    forged_index(dir, "db3.idx", 0x82f1a44e);
    forged_index(dir, "db4.idx", 0xc5f47d67);
    forged_index(dir, "db9-5040.idx", 0xa6c3208e);
    struct Case {
        const char* options;
        int limit;
    } cases[] = {{"", 9}, {"maxpieces = 0;", 9}, {"maxpieces = 7;", 7}, {"maxpieces = 12;", 9},
                 {"maxpieces = 6;maxkings_1side_8pcs = 2;", 6}};
    for (const Case& c : cases) {
        egdb_test_messages().clear();
        EgdbDriver* d = egdb_open(c.options, 10, dir.path.c_str(), collect_message);
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        EXPECT_EQ(egdb_core_of(d)->maxpieces, c.limit) << c.options;
        int mp, m1, k9, k8 = -5;
        d->egdb_get_pieces(d, &mp, &m1, &k9, &k8);
        EXPECT_EQ(mp, 4);  // only db2 to db4 are present
        EXPECT_EQ(m1, 3);
        EXPECT_EQ(k8, -5);  // below 8 pieces the king level is not written
        d->egdb_close(d);
    }
}

// Folders identified by the fixed rows of the catalog-coded and value-mapped
// formats were written elsewhere, with token tables we do not have: they
// do not open, and the log says why.
TEST(EgdbOpen, FoldersOfTheFixedTokenFormatsAreRefused) {
    struct Case {
        const char* file;
        u32 crc;
        const char* message;
    } cases[] = {{"db4.idx1", 0xc3a84295, "The catalog-coded database in "},
                 {"db4.idx", 0x66389130, "The value-mapped database in "}};
    for (const Case& c : cases) {
        TempFolder dir;
        for (const char* n : {"db2", "db3", "db4", "db5"})
            for (const char* s : {".idx1", ".cpr1", ".idx", ".cpr"}) write_text(dir.file(std::string(n) + s), "");
        forged_index(dir, c.file, c.crc);
        egdb_test_messages().clear();
        EXPECT_EQ(egdb_open("", 10, dir.path.c_str(), collect_message), nullptr) << c.file;
        EXPECT_TRUE(messages_have(std::string(c.message) + dir.path + " was not written by this program"))
            << egdb_test_messages();
    }
}

// Our own rows open the driver of their format, each telling its type in the
// first word of its record; the prefix-coded format, which no row names,
// opens by its type.
TEST(EgdbOpen, OwnRowsOpenTheDriverOfTheirFormat) {
    const EgdbIdentifyEntry own[] = {{EGDB_WLD_CPR1, "db5.idx1", 5, 0x5a5a0001},
                                     {EGDB_WLD_VMAP, "db5-3020.idx", 5, 0x5a5a0002}};
    const EgdbIdentifyRows fixed{egdb_identify_table, 32}, ours{own, 2};
    struct Case {
        const char* file;
        u32 crc;
        u32 type;
    } cases[] = {{"db5.idx1", 0x5a5a0001, EGDB_WLD_CPR1}, {"db5-3020.idx", 0x5a5a0002, EGDB_WLD_VMAP}};
    for (const Case& c : cases) {
        TempFolder dir;
        for (const char* n : {"db2", "db3", "db4", "db5"})
            for (const char* s : {".idx1", ".cpr1", ".idx", ".cpr"}) write_text(dir.file(std::string(n) + s), "");
        write_text(dir.file("db5-3020.cpr"), "");
        forged_index(dir, c.file, c.crc);
        EgdbIdentity id{};
        ASSERT_EQ(identify_egdb_with(dir.path.c_str(), fixed, ours, &id), 0);
        EXPECT_TRUE(id.own);
        egdb_test_messages().clear();
        EgdbDriver* d = egdb_open_identified(id, "", 10, dir.path.c_str(), collect_message);
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        EXPECT_EQ(*(u32*)d->driver_data, c.type);
        d->egdb_close(d);
    }
    TempFolder dir;
    empty_format_files(dir, EGDB_WLD_RUNLEN);
    EgdbDriver* d = egdb_open_identified(EgdbIdentity{EGDB_WLD_HUFF, 4, true}, "", 10, dir.path.c_str(), nullptr);
    ASSERT_NE(d, nullptr);
    EXPECT_EQ(*(u32*)d->driver_data, (u32)EGDB_WLD_HUFF);
    d->egdb_close(d);
}

TEST(EgdbOpen, FailuresLeaveNoHandle) {
    struct Case {
        const char* what;
        void (*make)(const TempFolder&);
        const char* message;
    } cases[] = {
        {"db3 block file missing",
         [](const TempFolder& d) {
             empty_format_files(d, EGDB_WLD_RUNLEN);
             remove(d.file("db3.cpr").c_str());
         },
         "Cannot open "},
        {"index file missing",
         [](const TempFolder& d) {
             empty_format_files(d, EGDB_WLD_RUNLEN);
             remove(d.file("db4.idx").c_str());
         },
         "cannot open index file "},
        {"bad single value",
         [](const TempFolder& d) {
             empty_format_files(d, EGDB_WLD_RUNLEN);
             write_text(d.file("db2.idx"), "BASE1,0,1,0,0,b:x\n");
         },
         "Bad singlevalue line in "},
        {"count out of range",
         [](const TempFolder& d) {
             empty_format_files(d, EGDB_WLD_RUNLEN);
             write_text(d.file("db2.idx"), "BASE1,0,7,0,0,b:+\n");
         },
         "Error parsing "},
        {"subslice number out of range",
         [](const TempFolder& d) {
             empty_format_files(d, EGDB_WLD_RUNLEN);
             write_text(d.file("db2.idx"), "BASE1,0,1,0,1,b:+\n");
         },
         "Error parsing "},
        {"start byte out of range",
         [](const TempFolder& d) {
             empty_format_files(d, EGDB_WLD_RUNLEN);
             write_text(d.file("db2.idx"), "BASE1,0,1,0,0,b:0/1024\n");
         },
         "Bad line in "},
        {"head without its start byte",
         [](const TempFolder& d) {
             empty_format_files(d, EGDB_WLD_RUNLEN);
             write_text(d.file("db2.idx"), "BASE1,0,1,0,0,b:0\n");
         },
         "Bad line in "},
    };
    for (const Case& c : cases) {
        TempFolder dir;
        c.make(dir);
        egdb_test_messages().clear();
        EXPECT_EQ(rle_open(9, -1, 10, dir.path.c_str(), collect_message, EgdbKnownCrcs{rle_crc_table, 5}), nullptr)
            << c.what;
        EXPECT_TRUE(messages_have(c.message)) << c.what << ": " << egdb_test_messages();
    }
}

TEST(EgdbOpen, AFolderNameTooLongForItsFilesIsRefused) {
    std::string folder = std::string(245, 'x');
    egdb_test_messages().clear();
    EXPECT_EQ(rle_open(9, -1, 10, folder.c_str(), collect_message, EgdbKnownCrcs{rle_crc_table, 5}), nullptr);
    EXPECT_TRUE(messages_have("Database folder name too long")) << egdb_test_messages();
}

TEST(EgdbOpen, MissingLargerFilesAreReportedAndLeftOut) {
    TempFolder dir;
    empty_format_files(dir, EGDB_WLD_RUNLEN);
    egdb_test_messages().clear();
    EgdbDriver* d = rle_open(5, -1, 10, dir.path.c_str(), collect_message, EgdbKnownCrcs{rle_crc_table, 5});
    ASSERT_NE(d, nullptr);
    EXPECT_TRUE(messages_have("db5-3020.cpr not present\n"));
    EXPECT_TRUE(messages_have("         0 index blocks: " + dir.path + "db2.idx\n")) << egdb_test_messages();
    EXPECT_EQ(egdb_core_of(d)->file_count, 3 + 22);  // 12 names of 3 against 2, 10 of 4 against 1
    d->egdb_close(d);
}

TEST(EgdbNames, RunLengthTableOrderAndKingLimit) {
    EgdbCore core{};
    EgdbFormat fm{};
    fm.max_name_pieces = 9;
    fm.whole_db_pieces = 4;
    fm.king_limit = true;
    core.format = &fm;
    core.maxpieces = 9;
    core.maxkings_1side_8pcs = -1;
    egdb_build_db_names(&core);
    EXPECT_EQ(core.file_count, 169);
    EXPECT_STREQ(core.files[3].name, "db5-3020");
    EXPECT_STREQ(core.files[4].name, "db5-3011");
    EXPECT_STREQ(core.files[5].name, "db5-3002");
    EXPECT_STREQ(core.files[6].name, "db5-2120");
    EXPECT_EQ(core.files[3].max_per_side, 3);
    core.maxkings_1side_8pcs = 2;
    egdb_build_db_names(&core);
    for (int i = 0; i < core.file_count; ++i) {
        const char* n = core.files[i].name;
        if (n[2] != '8') continue;
        EXPECT_LE(n[5] - '0', 2) << n;
        EXPECT_LE(n[7] - '0', 2) << n;
    }
}

// Our generated folders of 2 to 4 pieces, which plain native builds make;
// empty when this build makes none.
std::string small_folder(const char* name) {
    const std::string folder = std::string(VELMORA_BINARY_DIR) + "/egdb_small/" + name;
    return std::filesystem::exists(folder) ? folder : "";
}

// The files of a folder, one by one, into another.
void copy_files(const std::string& from, const TempFolder& to) {
    for (const auto& e : std::filesystem::directory_iterator(from))
        std::filesystem::copy_file(e.path(), to.file(e.path().filename().string()),
                                   std::filesystem::copy_options::overwrite_existing);
}

// Every stored position of 2 to 4 pieces (every 1009th of 4 pieces) looked
// up in a damaged folder and in the folder left whole. The damaged one must
// answer the whole one's value (unknown for a piece count `lost_count`
// names), or unknown: `wrong` counts the other answers, `unknown` those
// that lost a value.
struct Probed {
    u64 probes = 0, wrong = 0, unknown = 0;
};

// A piece count lost_count names may also answer `lost`: the answer for
// material outside the database, when the folder is used with fewer pieces.
// `every` thins out the positions of fewer pieces, for a format whose
// lookups decode a long block each.
template <class LostCount>
Probed probe_against_whole(EgdbDriver* d, EgdbDriver* whole, int unknown, LostCount lost_count, int lost,
                           u64 every = 1) {
    Probed r;
    for (int bm = 0; bm <= 4; ++bm)
        for (int bk = 0; bk + bm <= 4; ++bk)
            for (int wm = 0; wm + bm + bk <= 4; ++wm)
                for (int wk = 0; wk + wm + bm + bk <= 4; ++wk) {
                    const int n = bm + bk + wm + wk;
                    if (n < 2 || !raw_material_stored(bm, bk, wm, wk)) continue;
                    const u64 size = slice_size(bm, bk, wm, wk), step = n == 4 ? 1009 : every;
                    for (int color = 0; color < raw_material_sides(bm, bk, wm, wk); ++color)
                        for (u64 i = 0; i < size; i += step) {
                            Position p = slice_position(bm, bk, wm, wk, i);
                            const int got = d->egdb_lookup(d, &p, color, 0);
                            const bool gone = lost_count(n);
                            const int want = gone ? unknown : whole->egdb_lookup(whole, &p, color, 0);
                            ++r.probes;
                            if (got == want || (gone && got == lost)) continue;
                            if (got == unknown) {
                                ++r.unknown;
                            } else if (r.wrong++ < 3) {
                                ADD_FAILURE() << bm << bk << wm << wk << " side " << color << " index " << i << ": "
                                              << got << ", not " << want;
                            }
                        }
                }
    return r;
}

template <class LostCount>
Probed probe_against_whole(EgdbDriver* d, EgdbDriver* whole, int unknown, LostCount lost_count) {
    return probe_against_whole(d, whole, unknown, lost_count, unknown);
}

// The format row of one of our generated folders.
const EgdbFormatRow* format_row_of(const char* folder) {
    for (const EgdbFormatRow& r : egdb_formats)
        if (!strcmp(r.folder, folder)) return &r;
    return nullptr;
}

// Every file of our folders has a CRC the program knows. An index file that
// has none of the values known for it was changed (a byte flipped, the
// review's one-byte "b:-/0" in the first record of db3.idx), or was copied
// there from another format's folder, whose file names are the same: the
// open reads none of its records, says so with the file's name, and its
// slices answer unknown, every position of them; the other files answer as
// in the folder left whole.
TEST(IndexCrcAtOpen, AnIndexFileOfNoKnownCrcAnswersUnknownNeverWrong) {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    struct Case {
        const char* what;
        const char* folder;
        const char* from;  // the folder whose db3 pair is copied in; null: a byte of db3's index changed
        u64 at;            // where, when no file is copied: the "0" of the first record's "b:0/0"
        u8 value;
        const char* message;  // after the index file's path
    } cases[] = {
        {"a value-mapped pair in the run-length folder", "wld_database", "vmap_database", 0, 0,
         " is of a value-mapped database, but the other index files of the folder are run-length: the slices of "
         "db3 answer unknown\n"},
        {"a run-length pair in the value-mapped folder", "vmap_database", "wld_database", 0, 0,
         " is of a run-length database, but the other index files of the folder are value-mapped"},
        {"b:0/0 made b:-/0 in db3.idx", "wld_database", nullptr, 17, '-', " failed its CRC check (expected "},
        {"a byte of db3.idx1", "cpr1_database", nullptr, 17, '7', " failed its CRC check (expected "},
        {"a byte of db3.idx_mtc", "mtc_database", nullptr, 17, '9', " failed its CRC check (expected "},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string whole = small_folder(c.folder);
        if (whole.empty()) GTEST_SKIP() << "this build makes no small databases";
        const EgdbFormatRow* row = format_row_of(c.folder);
        ASSERT_NE(row, nullptr);
        TempFolder dir;
        copy_files(whole, dir);
        const std::string idx = std::string("db3") + row->index_suffix;
        if (c.from) {
            const std::string other = small_folder(c.from);
            for (const char* suffix : {row->index_suffix, row->block_suffix})
                std::filesystem::copy_file(other + "/db3" + suffix, dir.file(std::string("db3") + suffix),
                                           std::filesystem::copy_options::overwrite_existing);
        } else {
            std::string text = read_file(dir.file(idx));
            ASSERT_EQ(text.substr(0, 18), "BASE2,0,1,0,0,b:0/");
            text[c.at] = (char)c.value;
            write_text(dir.file(idx), text);
        }
        egdb_test_messages().clear();
        EgdbDriver* intact = egdb_open("", 10, whole.c_str(), nullptr);
        EgdbDriver* d = egdb_open("", 10, dir.path.c_str(), collect_message);
        ASSERT_NE(intact, nullptr);
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        EXPECT_TRUE(messages_have("Index file " + dir.path + idx + c.message)) << egdb_test_messages();
        const EgdbHealth h = egdb_health(d);
        EXPECT_EQ(h.pieces, 4);
        EXPECT_EQ(h.damaged_files, 1);
        EXPECT_STREQ(h.first_damaged, idx.c_str());
        const int unknown = row->distances ? MTC_UNKNOWN : EGDB_UNKNOWN;
        const Probed r = probe_against_whole(d, intact, unknown, [](int n) { return n == 3; });
        EXPECT_EQ(r.wrong, 0u);
        EXPECT_EQ(r.unknown, 0u);
        EXPECT_GT(r.probes, 50000u);
        d->egdb_close(d);
        intact->egdb_close(intact);
    }
}

// A folder that holds files of two formats: one file of a folder of
// another format copied over its own. The folder keeps the format that the
// rest of its files have (an index file of another format is outvoted),
// answers no wrong value, and names the file that does not belong: an index
// of another format is not read, and a block file of another format fails
// its CRC (held whole) or describes another number of blocks than its index.
TEST(MixedFolder, AFileOfAnotherFormatAnswersNoWrongValueAndIsNamed) {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    struct Case {
        std::string folder, from, file;
    };
    std::vector<Case> cases = {
        {"wld_database", "vmap_database", "db4.idx"},
        {"vmap_database", "wld_database", "db4.idx"},
        {"wld_database", "cpr1_database", "db4.idx1"},  // of another suffix: beside the folder's own, not read
    };
    for (const char* folder : {"wld_database", "vmap_database"})
        for (const char* from : {"wld_database", "vmap_database", "huff_database"})
            for (const char* file : {"db2.cpr", "db3.cpr", "db4.cpr"})
                if (strcmp(folder, from)) cases.push_back({folder, from, file});
    for (const Case& c : cases) {
        SCOPED_TRACE(c.from + "/" + c.file + " in " + c.folder);
        const std::string whole = small_folder(c.folder.c_str()), other = small_folder(c.from.c_str());
        if (whole.empty() || other.empty()) GTEST_SKIP() << "this build makes no small databases";
        TempFolder dir;
        copy_files(whole, dir);
        std::filesystem::copy_file(other + "/" + c.file, dir.file(c.file),
                                   std::filesystem::copy_options::overwrite_existing);
        egdb_test_messages().clear();
        EgdbDriver* intact = egdb_open("", 10, whole.c_str(), nullptr);
        EgdbDriver* d = egdb_open("", 10, dir.path.c_str(), collect_message);
        ASSERT_NE(intact, nullptr);
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        EXPECT_EQ(*(u32*)d->driver_data, *(u32*)intact->driver_data);
        const EgdbHealth h = egdb_health(d);
        EXPECT_EQ(h.pieces, 4);
        EXPECT_EQ(h.damaged_files, 1) << egdb_test_messages();
        EXPECT_STREQ(h.first_damaged, c.file.c_str()) << egdb_test_messages();
        EXPECT_TRUE(messages_have(dir.path + c.file + " ")) << egdb_test_messages();
        const Probed r = probe_against_whole(d, intact, EGDB_UNKNOWN, [](int) { return false; });
        EXPECT_EQ(r.wrong, 0u);
        EXPECT_GT(r.probes, 50000u);
        d->egdb_close(d);
        intact->egdb_close(intact);
    }
}

// The index file that would identify a folder with all its pieces, changed
// (a number of its first record) or copied in from a format without
// identification rows: it identifies nothing, the folder is used with the
// pieces of the next smaller one, and the log and the Status pane name it.
// So is one deleted: a folder that holds other index files of its pieces
// but not the one that would identify it with them (here, a stray larger
// index beside a whole folder) names that file as missing.
TEST(FolderOfFewerPieces, TheIndexFileThatIdentifiesNothingIsNamed) {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    struct Case {
        const char* folder;
        const char* file;
        const char* from;  // the folder whose file is copied in; null: a digit of its second line changed
    } cases[] = {
        {"wld_database", "db4.idx", nullptr},
        {"wld_database", "db4.idx", "huff_database"},
        {"vmap_database", "db4.idx", "huff_database"},
        {"cpr1_database", "db4.idx1", nullptr},
        {"mtc_database", "db4.idx_mtc", nullptr},
    };
    const auto said = [](const TempFolder& dir, int named, int pieces) {
        return "The folder " + dir.path + " holds index files of " + std::to_string(named) +
               " pieces, but it is used with " + std::to_string(pieces) +
               " pieces: no index file of more pieces identifies it (one is damaged or unknown)";
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.folder) + "/" + c.file + (c.from ? std::string(" from ") + c.from : ""));
        const std::string whole = small_folder(c.folder);
        if (whole.empty()) GTEST_SKIP() << "this build makes no small databases";
        TempFolder dir;
        copy_files(whole, dir);
        if (c.from) {
            std::filesystem::copy_file(small_folder(c.from) + "/" + c.file, dir.file(c.file),
                                       std::filesystem::copy_options::overwrite_existing);
        } else {
            std::string text = read_file(dir.file(c.file));
            const size_t at = text.find('\n') + 1;
            ASSERT_TRUE(isdigit((unsigned char)text[at])) << text.substr(0, 40);
            text[at] = text[at] == '9' ? '1' : (char)(text[at] + 1);
            write_text(dir.file(c.file), text);
        }
        egdb_test_messages().clear();
        EgdbDriver* d = egdb_open("", 10, dir.path.c_str(), collect_message);
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        EXPECT_TRUE(messages_have(said(dir, 4, 3) + ": " + dir.path + c.file + " identifies no database\n"))
            << egdb_test_messages();
        const EgdbHealth h = egdb_health(d);
        EXPECT_EQ(h.pieces, 3);
        EXPECT_EQ(h.named_pieces, 4);
        EXPECT_EQ(h.damaged_files, 1);
        EXPECT_STREQ(h.first_damaged, c.file);
        d->egdb_close(d);
    }

    // An index of more pieces that no row names, beside the whole folder,
    // whose identifying file of those pieces is missing.
    const struct {
        const char* folder;
        const char* stray;
        int pieces;
        const char* missing;
    } deleted[] = {
        {"wld_database", "db5-4010.idx", 5, "db5-3020.idx"},
        {"vmap_database", "db5-4010.idx", 5, "db5-3020.idx"},
        {"cpr1_database", "db6-4020.idx1", 6, "db6-3030.idx1"},
        {"mtc_database", "db5-0302.idx_mtc", 5, "db5-0311.idx_mtc"},
    };
    for (const auto& c : deleted) {
        SCOPED_TRACE(std::string(c.folder) + " with " + c.stray);
        TempFolder dir;
        copy_files(small_folder(c.folder), dir);
        write_text(dir.file(c.stray), "");
        egdb_test_messages().clear();
        EgdbDriver* d = egdb_open("", 10, dir.path.c_str(), collect_message);
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        EXPECT_TRUE(messages_have("The folder " + dir.path + " holds index files of " + std::to_string(c.pieces) +
                                  " pieces, but it is used with 4 pieces: no index file of more pieces identifies it "
                                  "(one is missing): " + dir.path + c.missing + " is missing\n"))
            << egdb_test_messages();
        const EgdbHealth h = egdb_health(d);
        EXPECT_EQ(h.named_pieces, c.pieces);
        EXPECT_EQ(h.damaged_files, 1);
        EXPECT_STREQ(h.first_damaged, c.missing);
        d->egdb_close(d);
    }
}

// The log line of a folder used with fewer pieces than its block files
// name, whose missing index files are named.
std::string said_missing(const TempFolder& dir, int named, int pieces, const std::vector<std::string>& missing) {
    std::string which = dir.path + missing[0];
    for (size_t i = 1; i < missing.size(); ++i) which += " and " + dir.path + missing[i];
    return "The folder " + dir.path + " holds block files of " + std::to_string(named) +
           " pieces, but it is used with " + std::to_string(pieces) +
           " pieces: no index file of more pieces identifies it (" +
           (missing.size() == 1 ? "one is missing): " + which + " is missing\n"
                                : "two are missing): " + which + " are missing\n");
}

// An index file deleted while its block file stays: the folder is
// identified by a smaller index file and used with fewer pieces, but its
// block files still name all of them, so the log and the Status pane say so
// and name the missing index files, the largest first. Here in folders of
// the released index files, with no records.
TEST(FolderOfFewerPieces, AnIndexFileMissingBesideItsBlockFileIsNamed) {
    init_popcount();
    const struct {
        EgdbType type;
        std::vector<std::pair<std::string, u32>> released;  // the index files left, with their rows' CRCs
        int pieces;
        std::vector<std::string> missing;
    } released[] = {
        {EGDB_WLD_RUNLEN, {{"db2.idx", 0xa833eebf}, {"db3.idx", 0x82f1a44e}}, 3, {"db4.idx"}},
        {EGDB_WLD_RUNLEN, {{"db2.idx", 0xa833eebf}}, 2, {"db4.idx", "db3.idx"}},
        {EGDB_MTC, {{"db3.idx_mtc", 0x2aebac80}}, 3, {"db4.idx_mtc"}},
    };
    for (const auto& c : released) {
        SCOPED_TRACE(c.missing[0] + " missing, " + std::to_string(c.missing.size()) + " in all");
        TempFolder dir;
        empty_format_files(dir, c.type);
        for (const auto& [name, crc] : c.released) forged_index(dir, name, crc);
        for (const std::string& f : c.missing) ASSERT_TRUE(std::filesystem::remove(dir.file(f))) << f;
        egdb_test_messages().clear();
        EgdbDriver* d = egdb_open("", 10, dir.path.c_str(), collect_message);
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        EXPECT_TRUE(messages_have(said_missing(dir, 4, c.pieces, c.missing))) << egdb_test_messages();
        const EgdbHealth h = egdb_health(d);
        EXPECT_EQ(h.pieces, c.pieces);
        EXPECT_EQ(h.named_pieces, 4);
        EXPECT_EQ(h.damaged_files, (int)c.missing.size());
        EXPECT_STREQ(h.first_damaged, c.missing[0].c_str());
        d->egdb_close(d);
    }
}

// The same in our generated folders of every format, also with a block file
// of 5 pieces left where its index is gone, as in a folder of 2 to 5 pieces.
// The pieces lost answer as material outside the database, the others as in
// the whole folder: no value is wrong. The whole folder says nothing of the
// kind.
TEST(FolderOfFewerPieces, EveryFormatNamesItsMissingIndexFilesAndAnswersNoWrongValue) {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    struct Case {
        const char* folder;
        const char* block_added;  // null: none
        std::vector<std::string> deleted;
        int pieces, named;
        std::vector<std::string> missing;  // as named, largest first
    } cases[] = {
        {"wld_database", nullptr, {"db4.idx"}, 3, 4, {"db4.idx"}},
        {"vmap_database", nullptr, {"db4.idx"}, 3, 4, {"db4.idx"}},
        {"cpr1_database", nullptr, {"db4.idx1"}, 3, 4, {"db4.idx1"}},
        {"mtc_database", nullptr, {"db4.idx_mtc"}, 3, 4, {"db4.idx_mtc"}},
        {"cpr1_database", "db5.cpr1", {}, 4, 5, {"db5.idx1"}},
        {"wld_database", nullptr, {"db4.idx", "db3.idx"}, 2, 4, {"db4.idx", "db3.idx"}},
        {"vmap_database", nullptr, {"db4.idx", "db3.idx"}, 2, 4, {"db4.idx", "db3.idx"}},
        {"mtc_database", nullptr, {"db4.idx_mtc", "db3.idx_mtc"}, 2, 4, {"db4.idx_mtc", "db3.idx_mtc"}},
        {"cpr1_database", "db5.cpr1", {"db4.idx1"}, 3, 5, {"db5.idx1", "db4.idx1"}},
    };
    for (const Case& c : cases) {
        std::string trace = c.folder;
        for (const std::string& f : c.deleted) trace += " without " + f;
        if (c.block_added) trace += std::string(" with ") + c.block_added;
        SCOPED_TRACE(trace);
        const std::string whole = small_folder(c.folder);
        if (whole.empty()) GTEST_SKIP() << "this build makes no small databases";
        const EgdbFormatRow* row = format_row_of(c.folder);
        ASSERT_NE(row, nullptr);

        egdb_test_messages().clear();
        EgdbDriver* intact = egdb_open("", 10, whole.c_str(), collect_message);
        ASSERT_NE(intact, nullptr) << egdb_test_messages();
        EXPECT_FALSE(messages_have(" but it is used with ")) << egdb_test_messages();
        const EgdbHealth hw = egdb_health(intact);
        EXPECT_EQ(hw.pieces, 4);
        EXPECT_EQ(hw.named_pieces, 4);
        EXPECT_EQ(hw.damaged_files, 0);

        TempFolder dir;
        copy_files(whole, dir);
        for (const std::string& f : c.deleted) ASSERT_TRUE(std::filesystem::remove(dir.file(f))) << f;
        if (c.block_added) write_bytes(dir.file(c.block_added), std::vector<u8>(4096, 0));
        egdb_test_messages().clear();
        EgdbDriver* d = egdb_open("", 10, dir.path.c_str(), collect_message);
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        EXPECT_TRUE(messages_have(said_missing(dir, c.named, c.pieces, c.missing))) << egdb_test_messages();
        const EgdbHealth h = egdb_health(d);
        EXPECT_EQ(h.pieces, c.pieces);
        EXPECT_EQ(h.named_pieces, c.named);
        EXPECT_EQ(h.damaged_files, (int)c.missing.size());
        EXPECT_STREQ(h.first_damaged, c.missing[0].c_str());

        const int unknown = row->distances ? MTC_UNKNOWN : EGDB_UNKNOWN;
        const int outside = row->distances ? MTC_UNKNOWN : EGDB_SUBDB_UNAVAILABLE;
        const Probed r =
            probe_against_whole(d, intact, unknown, [&](int n) { return n > c.pieces; }, outside, row->distances ? 7 : 1);
        EXPECT_EQ(r.wrong, 0u);
        EXPECT_EQ(r.unknown, 0u);
        EXPECT_GT(r.probes, 50000u);
        d->egdb_close(d);
        intact->egdb_close(intact);
    }
}

// A block file copied in from another format's folder, whose last record's
// bytes stop being data of its index before the file ends, is said to be
// longer than its data, with where they end, not to be short: a file that
// is short is one cut before its data end (DamagedFolder). Either way none
// of its records is kept: its bytes would answer values of another database.
// Opened knowing no CRC of the files, as a released folder is, so the parse
// itself meets it.
TEST(BlockFileEnd, AFileOfAnotherFormatIsLongerThanItsData) {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    struct Case {
        EgdbType type;
        const char* folder;
        const char* from;
    } cases[] = {
        {EGDB_WLD_HUFF, "huff_database", "wld_database"},   // 1110 bytes where the folder's own has 858
        {EGDB_WLD_HUFF, "huff_database", "vmap_database"},  // 831 bytes
        {EGDB_WLD_VMAP, "vmap_database", "huff_database"},  // 858 bytes where the folder's own has 831
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.from) + "/db2.cpr in " + c.folder);
        const std::string whole = small_folder(c.folder), other = small_folder(c.from);
        if (whole.empty() || other.empty()) GTEST_SKIP() << "this build makes no small databases";
        TempFolder dir;
        copy_files(whole, dir);
        std::filesystem::copy_file(other + "/db2.cpr", dir.file("db2.cpr"),
                                   std::filesystem::copy_options::overwrite_existing);
        const u64 size = std::filesystem::file_size(dir.file("db2.cpr"));
        egdb_test_messages().clear();
        EgdbDriver* d = egdb_format_of_type(c.type)->open(4, -1, 10, dir.path.c_str(), collect_message, EgdbKnownCrcs{});
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        const std::string said = "Block file " + dir.path + "db2.cpr is longer than its data (" +
                                 std::to_string(size) + " bytes, its data end at byte ";
        const size_t at = egdb_test_messages().find(said);
        ASSERT_NE(at, std::string::npos) << egdb_test_messages();
        const u64 end = std::stoull(egdb_test_messages().substr(at + said.size()));
        EXPECT_GT(end, 0u);
        EXPECT_LT(end, size);
        EXPECT_TRUE(messages_have("): it was changed, or comes from another database; the slices of db2 answer "
                                  "unknown\n"))
            << egdb_test_messages();
        EXPECT_FALSE(messages_have(" is short (")) << egdb_test_messages();
        const EgdbHealth h = egdb_health(d);
        EXPECT_EQ(h.damaged_files, 1);
        EXPECT_STREQ(h.first_damaged, "db2.cpr");
        const int materials[][4] = {{1, 0, 1, 0}, {1, 0, 0, 1}, {0, 1, 1, 0}, {0, 1, 0, 1}};
        for (const auto& m : materials)
            for (const int color : {BLACK, WHITE})
                for (u64 i = 0; i < slice_size(m[0], m[1], m[2], m[3]); ++i) {
                    Position p = slice_position(m[0], m[1], m[2], m[3], i);
                    ASSERT_EQ(d->egdb_lookup(d, &p, color, 0), EGDB_UNKNOWN) << m[0] << m[1] << m[2] << m[3] << i;
                }
        d->egdb_close(d);
    }
}

// A record damaged in an index file whose CRC the open does not know (of a
// released folder the program knows a few index files' CRCs): the parse
// stops at it, and the record read before it, whose end the next record
// would have told and whose own numbers the damage may have cut, answers
// unknown unless it is the block file's last record; nothing answers wrong.
// A file whose bytes a lookup runs off says so once, however often asked.
// Bytes of db3.idx made high-bit characters, byte 63 (the last
// digit of the second record's start byte) among them.
TEST(DamagedRecord, TheRecordBeforeItAnswersUnknownNeverWrong) {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    const std::string whole = small_folder("wld_database");
    if (whole.empty()) GTEST_SKIP() << "this build makes no small databases";
    EgdbDriver* intact = rle_open(4, -1, 10, whole.c_str(), nullptr, EgdbKnownCrcs{});
    ASSERT_NE(intact, nullptr);
    int opened = 0;
    for (u64 at : {63, 20, 30, 41, 70, 100, 150, 200, 260, 333, 400, 555, 700, 790}) {
        SCOPED_TRACE(at);
        TempFolder dir;
        copy_files(whole, dir);
        std::string text = read_file(dir.file("db3.idx"));
        ASSERT_LT(at, text.size());
        text[at] = (char)(text[at] ^ 0x80);
        write_text(dir.file("db3.idx"), text);
        egdb_test_messages().clear();
        EgdbDriver* d = rle_open(4, -1, 10, dir.path.c_str(), collect_message, EgdbKnownCrcs{});
        if (!d) continue;  // a line the open refuses: no value is read at all
        ++opened;
        const Probed r = probe_against_whole(d, intact, EGDB_UNKNOWN, [](int) { return false; });
        EXPECT_EQ(r.wrong, 0u) << egdb_test_messages();
        EXPECT_LE(messages_count("outside block bounds"), 3) << egdb_test_messages();
        if (at == 63) {
            EXPECT_TRUE(messages_have("db3.idx is damaged after its first 2 records")) << egdb_test_messages();
            EXPECT_TRUE(messages_have("The record before the damaged one in " + dir.path + "db3.idx has no known end"))
                << egdb_test_messages();
        }
        d->egdb_close(d);
    }
    EXPECT_GE(opened, 5);
    intact->egdb_close(intact);
}

// The open and verification join file names to the folder with the
// platform's separator, whether the folder ends in one or not (on Windows
// also in '/'), so that no path they report mixes the two.
TEST(EgdbPaths, FilesAreJoinedWithThePlatformSeparator) {
    const char sep[2] = {EGDB_PATH_SEPARATOR, 0};
    EXPECT_STREQ(egdb_folder_separator(""), "");
    EXPECT_STREQ(egdb_folder_separator("db"), sep);
    EXPECT_STREQ(egdb_folder_separator("db/"), "");
#ifdef _WIN32
    EXPECT_STREQ(egdb_folder_separator("C:\\db\\"), "");
#else
    EXPECT_STREQ(egdb_folder_separator("db\\"), "/");  // a file name's character here
#endif
    TempFolder dir;
    empty_format_files(dir, EGDB_WLD_RUNLEN);
    // The released small index files, which identify the folder and verify.
    forged_index(dir, "db2.idx", 0xa833eebf);
    forged_index(dir, "db3.idx", 0x82f1a44e);
    forged_index(dir, "db4.idx", 0xc5f47d67);
    const std::string without = dir.path.substr(0, dir.path.size() - 1);
    std::vector<std::string> folders = {without, dir.path};
#ifdef _WIN32
    folders.push_back(without + "\\");
#endif
    for (const std::string& folder : folders) {
        SCOPED_TRACE(folder);
        const std::string at = folder + egdb_folder_separator(folder.c_str());
        egdb_test_messages().clear();
        EgdbDriver* d = egdb_open("", 10, folder.c_str(), collect_message);
        ASSERT_NE(d, nullptr) << egdb_test_messages();
        EXPECT_TRUE(messages_have("         0 index blocks: " + at + "db2.idx\n")) << egdb_test_messages();
        static std::string report;
        report.clear();
        int abort_flag = 0;
        d->egdb_verify(d, [](const char* text) { report += text; }, &abort_flag, nullptr);
        EXPECT_NE(report.find(at + "db4.idx  OK\n"), std::string::npos) << report;
        d->egdb_close(d);
    }
}

}  // namespace
