/*
 * Finds out which format and piece count a database folder has by comparing the CRC-32 of its
 * index files with table rows. The search goes from the highest piece count down and collects
 * matches in that order; the matches vote for a format, and a second pass over them fills in the
 * piece count, the origin and the foreign files. Last, the same cached files show whether a larger
 * index file was present but unknown. The other identification functions are thin wrappers that
 * supply the two row tables.
 */
#include "egdb/egdb_identify.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "egdb/egdb_driver.h"
#include "egdb/egdb_formats.h"

// Formats 0 and 3 share file names, so only the CRC tells them apart. A name can have several rows
// of one format with different CRCs, but the rows of one format and piece count must agree on the
// name, since egdb_identifying_index returns the first it meets.
const EgdbIdentifyEntry egdb_identify_table[32] = {
    {4, "db9-5040.idx1", 9, 0xef847fc5},    {0, "db9-5040.idx", 9, 0xa6c3208e},
    {0, "db9-5040.idx", 9, 0xa473f0eb},     {4, "db8-4040.idx1", 8, 0x40993827},
    {3, "db8-4040.idx", 8, 0x97ed951e},     {3, "db8-4040.idx", 8, 0xad6ccff2},
    {0, "db8-4040.idx", 8, 0x9a9df5bc},     {1, "db8-0503.idx_mtc", 8, 0x7493956f},
    {4, "db7-4030.idx1", 7, 0x713fa989},    {3, "db7-4030.idx", 7, 0xa1067e2b},
    {0, "db7-4030.idx", 7, 0x68913d08},     {1, "db7-0412.idx_mtc", 7, 0xb4c92c3e},
    {4, "db6-3030.idx1", 6, 0xc07467f2},    {3, "db6-3030.idx", 6, 0xf3693c6c},
    {0, "db6-3030.idx", 6, 0xd661d188},     {1, "db6-0312.idx_mtc", 6, 0xd764c8ec},
    {0, "db6-3030.idx", 6, 0x947dff31},     {4, "db5.idx1", 5, 0xc5912d8f},
    {3, "db5-3020.idx", 5, 0xc008c727},     {0, "db5-3020.idx", 5, 0xeee459ed},
    {1, "db5-0311.idx_mtc", 5, 0x582faed7}, {4, "db4.idx1", 4, 0xc3a84295},
    {3, "db4.idx", 4, 0x66389130},          {0, "db4.idx", 4, 0xc5f47d67},
    {1, "db4.idx_mtc", 4, 0x2d675cd2},      {4, "db3.idx1", 3, 0x8e96b77d},
    {3, "db3.idx", 3, 0x85aade3a},          {0, "db3.idx", 3, 0x82f1a44e},
    {1, "db3.idx_mtc", 3, 0x2aebac80},      {4, "db2.idx1", 2, 0x07a9f0f3},
    {3, "db2.idx", 2, 0x1b731f71},          {0, "db2.idx", 2, 0xa833eebf},
};

// The CRC-32 of each index file the rows name, read once however many rows
// name it.
struct NamedFile {
    // Borrowed from the row, whose string must outlive the list.
    const char* name;
    bool readable;
    u32 crc;
    bool counted;  // a row identified it
};

// Finds the file in the list or reads it and adds it; a file that cannot be read is kept too, so
// it is not tried again. The pointer goes into the vector and may dangle after the next call that
// adds a file.
static NamedFile* named_file(std::vector<NamedFile>& files, const char* directory, const char* separator,
                             const char* name) {
    for (NamedFile& f : files)
        if (!strcmp(f.name, name)) return &f;
    NamedFile f{name, false, 0, false};
    char path[EGDB_PATH_SIZE];
    f.readable = egdb_join_path(path, directory, separator, name) && file_crc_by_name(path, &f.crc) == 0;
    files.push_back(f);
    return &files.back();
}

// A type without a row counts as holding no distances.
static bool distances_of(int type) {
    const EgdbFormatRow* row = egdb_format_of_type(type);
    return row && row->distances;
}

// Whether the open of one format would look for files with the other's names: true for run-length
// and value-mapped (both .idx), false for run-length and catalog-coded (.idx1).
static bool same_index_suffix(int a, int b) {
    const EgdbFormatRow* ra = egdb_format_of_type(a);
    const EgdbFormatRow* rb = egdb_format_of_type(b);
    return ra && rb && !strcmp(ra->index_suffix, rb->index_suffix);
}

// The file that cost the folder its pieces, into the identity. The search
// has read every file the rows name, so none is read again.
static void note_unidentified(std::vector<NamedFile>& files, const char* directory, const char* separator,
                              const EgdbIdentifyRows& fixed, const EgdbIdentifyRows& own, EgdbIdentity* id) {
    // Going down from 9, the first hit is the largest such file.
    for (u32 pieces = 9; pieces > (u32)id->pieces; --pieces)
        for (const EgdbIdentifyRows* t : {&fixed, &own})
            for (int i = 0; i < t->count; ++i) {
                const EgdbIdentifyEntry& row = t->rows[i];
                if (row.pieces != pieces || (int)row.type != id->type) continue;
                const NamedFile* f = named_file(files, directory, separator, row.index_file);
                // A file that some row identified is not damaged, even if it belongs to another
                // format.
                if (!f->readable || f->counted) continue;
                snprintf(id->unidentified, sizeof id->unidentified, "%s", row.index_file);
                return;
            }
}

int identify_egdb_with(const char* directory, const EgdbIdentifyRows& fixed, const EgdbIdentifyRows& own,
                       EgdbIdentity* found) {
    const char* separator = egdb_folder_separator(directory);
    std::vector<NamedFile> files;
    files.reserve(64);
    // The matches in search order: the largest index file first.
    struct Match {
        const EgdbIdentifyEntry* row;
        bool own;
    };
    std::vector<Match> matches;
    int votes[8] = {};
    // This order puts the largest file first in matches, which the tie rule and the piece count
    // below depend on. Within a count the fixed rows come first.
    for (u32 pieces = 9; pieces >= 2; --pieces) {
        for (int pass = 0; pass < 2; ++pass) {
            const EgdbIdentifyRows& t = pass == 0 ? fixed : own;
            for (int i = 0; i < t.count; ++i) {
                const EgdbIdentifyEntry& row = t.rows[i];
                // A type of 8 or more would index past the votes.
                if (row.pieces != pieces || row.type >= 8) continue;
                NamedFile* f = named_file(files, directory, separator, row.index_file);
                // A file votes once. If a fixed row and one of ours both have its CRC, the fixed
                // one takes it and the match is not marked as ours.
                if (f->counted || !f->readable || row.crc == 0 || row.crc != f->crc) continue;
                f->counted = true;
                matches.push_back(Match{&row, pass == 1});
                ++votes[row.type];
            }
        }
    }
    if (matches.empty()) return 1;
    const Match& first = matches[0];
    int type = (int)first.row->type;
    // Another format needs strictly more votes than that of the largest file: at 2 votes each the
    // largest file's format stays.
    for (int t = 0; t < 8; ++t)
        if (votes[t] > votes[type]) type = t;
    EgdbIdentity id{};
    id.type = type;
    bool largest_seen = false;
    for (const Match& m : matches) {
        if ((int)m.row->type == type) {
            // Matches run from large to small, so the first of the chosen format gives the origin
            // and the piece count, unless a larger foreign file has already raised the count.
            if (!largest_seen) {
                largest_seen = true;
                id.own = m.own;
                if (id.pieces < (int)m.row->pieces) id.pieces = (int)m.row->pieces;
            }
            continue;
        }
        if (distances_of((int)m.row->type) != distances_of(type)) continue;  // another kind of database beside it
        // With run-length files up to 7 pieces and a value-mapped db8-4040.idx, the folder counts
        // as run-length with 8 pieces, because the run-length open would read that name. A foreign
        // .idx1 file would not raise the count.
        if (&m == &first && same_index_suffix((int)m.row->type, type)) id.pieces = (int)m.row->pieces;
        // Foreign files beyond the array's size are left out of the list.
        if (id.foreign_count < EGDB_FOREIGN_FILES) {
            EgdbForeignFile& ff = id.foreign[id.foreign_count++];
            snprintf(ff.name, sizeof ff.name, "%s", m.row->index_file);
            ff.type = (int)m.row->type;
            ff.pieces = (int)m.row->pieces;
        }
    }
    // Comes last because it searches above the final piece count and relies on the counted marks
    // of the search.
    note_unidentified(files, directory, separator, fixed, own, &id);
    *found = id;
    return 0;
}

const EgdbIdentifyRows egdb_fixed_identify_rows = {egdb_identify_table, 32};

const char* egdb_identifying_index(u32 type, int pieces) {
    for (const EgdbIdentifyRows* t : {&egdb_fixed_identify_rows, &egdb_own_identify_rows})
        for (int i = 0; i < t->count; ++i)
            if (t->rows[i].type == type && (int)t->rows[i].pieces == pieces) return t->rows[i].index_file;
    return nullptr;
}

int identify_egdb_folder(const char* directory, EgdbIdentity* found) {
    return identify_egdb_with(directory, egdb_fixed_identify_rows, egdb_own_identify_rows, found);
}

// The short form for callers that need only type and piece count; both outputs are left alone when
// nothing matches.
int identify_egdb(const char* directory, int* type, int* maxpieces) {
    EgdbIdentity id;
    if (identify_egdb_folder(directory, &id)) return 1;
    *type = id.type;
    *maxpieces = id.pieces;
    return 0;
}
