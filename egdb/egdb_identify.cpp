#include "egdb/egdb_identify.h"

#include <cstring>

#include "egdb/egdb_driver.h"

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

// A row decides when the folder holds its file with its CRC; a file that
// cannot be read is passed over.
static bool row_matches(const char* directory, const char* separator, const EgdbIdentifyEntry& row) {
    char path[EGDB_PATH_SIZE];
    if (!egdb_join_path(path, directory, separator, row.index_file)) return false;
    u32 crc;
    if (file_crc_by_name(path, &crc) != 0) return false;
    return row.crc != 0 && row.crc == crc;
}

int identify_egdb_with(const char* directory, const EgdbIdentifyRows& fixed, const EgdbIdentifyRows& own,
                       EgdbIdentity* found) {
    const char* separator = egdb_folder_separator(directory);
    for (u32 pieces = 9; pieces >= 2; --pieces) {
        for (int pass = 0; pass < 2; ++pass) {
            const EgdbIdentifyRows& t = pass == 0 ? fixed : own;
            for (int i = 0; i < t.count; ++i) {
                const EgdbIdentifyEntry& row = t.rows[i];
                if (row.pieces != pieces || !row_matches(directory, separator, row)) continue;
                *found = EgdbIdentity{(int)row.type, (int)row.pieces, pass == 1};
                return 0;
            }
        }
    }
    return 1;
}

const EgdbIdentifyRows egdb_fixed_identify_rows = {egdb_identify_table, 32};

int identify_egdb_folder(const char* directory, EgdbIdentity* found) {
    return identify_egdb_with(directory, egdb_fixed_identify_rows, egdb_own_identify_rows, found);
}

int identify_egdb(const char* directory, int* type, int* maxpieces) {
    EgdbIdentity id;
    if (identify_egdb_folder(directory, &id)) return 1;
    *type = id.type;
    *maxpieces = id.pieces;
    return 0;
}
