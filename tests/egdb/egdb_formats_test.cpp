/*
 * Checks the table of database formats twice: first against a copy written by hand, then against
 * the drivers it opens. The first test finds each row by type and by name and compares its fields.
 * The second calls the row's own open on a folder of empty files and compares the format the
 * driver carries in its core. The last test needs no files and pins the rule that decides from
 * piece and king counts when a capture's value is untrusted.
 */
#include "egdb/egdb_formats.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "tests/egdb/egdb_folder.h"

namespace {

// The formats as their files and folders are fixed, given by hand.
struct Expected {
    EgdbType type;
    const char* name;
    const char* folder;
    const char* index_suffix;
    const char* block_suffix;
    int whole_pieces;
    bool distances;
    bool released_decodable;
    bool capture_untrusted;
};
// Three of the formats share ".idx" and ".cpr", so the suffixes cannot tell them apart and are
// left out of the uniqueness checks below.
const Expected expected[] = {
    {EGDB_WLD_RUNLEN, "rle", "wld_database", ".idx", ".cpr", 4, false, true, false},
    {EGDB_MTC, "mtc", "mtc_database", ".idx_mtc", ".cpr_mtc", 4, true, true, false},
    {EGDB_WLD_CPR1, "cpr1", "cpr1_database", ".idx1", ".cpr1", 5, false, false, true},
    {EGDB_WLD_VMAP, "vmap", "vmap_database", ".idx", ".cpr", 4, false, false, false},
    {EGDB_WLD_HUFF, "huff", "huff_database", ".idx", ".cpr", 4, false, true, false},
};

TEST(EgdbFormats, EveryTypeHasOneRowWithItsFilesAndRules) {
    // Fails when a format is added without a line in the hand-written array, which the loop below
    // would not notice.
    ASSERT_EQ(sizeof expected / sizeof expected[0], (size_t)EGDB_FORMATS);
    std::set<int> types;
    std::set<std::string> names, folders;
    for (const Expected& e : expected) {
        const EgdbFormatRow* row = egdb_format_of_type(e.type);
        ASSERT_NE(row, nullptr) << e.name;
        // Compares pointers, so both lookups must reach the same table entry, not just an equal
        // one.
        EXPECT_EQ(egdb_format_named(e.name), row) << e.name;
        EXPECT_STREQ(row->name, e.name);
        EXPECT_STREQ(row->folder, e.folder) << e.name;
        EXPECT_STREQ(row->index_suffix, e.index_suffix) << e.name;
        EXPECT_STREQ(row->block_suffix, e.block_suffix) << e.name;
        EXPECT_EQ(row->whole_pieces, e.whole_pieces) << e.name;
        EXPECT_EQ(row->distances, e.distances) << e.name;
        EXPECT_EQ(row->released_decodable, e.released_decodable) << e.name;
        EXPECT_EQ(row->capture_untrusted, e.capture_untrusted) << e.name;
        EXPECT_TRUE(row->open && row->write && row->own_crcs) << e.name;
        types.insert(row->type);
        names.insert(row->name);
        folders.insert(row->folder);
    }
    // A set drops duplicates, so full sizes prove that no two rows share a type, name or folder.
    EXPECT_EQ(types.size(), (size_t)EGDB_FORMATS);
    EXPECT_EQ(names.size(), (size_t)EGDB_FORMATS);
    EXPECT_EQ(folders.size(), (size_t)EGDB_FORMATS);
    // The count itself is no type, and "rle2" shows that a name must match whole, not by its
    // beginning.
    EXPECT_EQ(egdb_format_of_type(EGDB_FORMATS), nullptr);
    EXPECT_EQ(egdb_format_named("rle2"), nullptr);
}

// Each row's open reads the files its row names: a folder holding just the
// row's "db" files opens with the row's type, suffixes and whole files.
TEST(EgdbFormats, EachOpenReadsTheFilesOfItsRow) {
    for (const EgdbFormatRow& row : egdb_formats) {
        TempFolder dir;
        empty_format_files(dir, row.type);
        EgdbDriver* d = row.open(row.whole_pieces, -1, 10, dir.path.c_str(), nullptr, EgdbKnownCrcs{nullptr, 0});
        ASSERT_NE(d, nullptr) << row.name;
        const EgdbCore* core = egdb_core_of(d);
        EXPECT_EQ(core->type, (u32)row.type) << row.name;
        EXPECT_STREQ(core->format->index_suffix, row.index_suffix) << row.name;
        EXPECT_STREQ(core->format->block_suffix, row.block_suffix) << row.name;
        EXPECT_EQ(core->format->whole_db_pieces, row.whole_pieces) << row.name;
        d->egdb_close(d);
    }
}

TEST(EgdbFormats, CaptureUntrustedFromSevenPiecesWithTwoKingsOrNine) {
    // Below seven pieces kings do not matter, as six kings of six show; at seven and eight the
    // second king tips it; at nine no king is needed.
    const struct {
        int pieces, kings;
        bool untrusted;
    } cases[] = {{6, 6, false}, {7, 1, false}, {7, 2, true}, {8, 0, false}, {8, 1, false},
                 {8, 3, true},  {9, 0, true},  {9, 1, true}, {2, 2, false}};
    for (const auto& c : cases)
        EXPECT_EQ(egdb_capture_untrusted(c.pieces, c.kings), c.untrusted) << c.pieces << " pieces, " << c.kings << " kings";
}

}  // namespace
