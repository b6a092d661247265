// The identification of a database folder by the CRC-32 of one index file:
// the fixed rows of the released formats and the rows of the folders our
// own generator writes, and the known-CRC tables that verification uses.
#pragma once
#include "egdb/egdb_file.h"

struct EgdbIdentifyEntry {
    u32 type;  // EgdbType
    const char* index_file;
    u32 pieces;
    u32 crc;  // never 0
};

struct EgdbIdentifyRows {
    const EgdbIdentifyEntry* rows;
    int count;
};

extern const EgdbIdentifyEntry egdb_identify_table[32];
// The whole table as rows.
extern const EgdbIdentifyRows egdb_fixed_identify_rows;
// The rows of our generated folders, one per piece count and format; at each
// piece count they are tried after the fixed rows.
extern const EgdbIdentifyRows egdb_own_identify_rows;

// The index file that the rows name for a format and piece count (the
// fixed rows first, then ours: all rows of a format and count name one
// file); null when no row does.
const char* egdb_identifying_index(u32 type, int pieces);

// Every file of our generated folders; a folder identified by one of our rows
// verifies against it instead of the fixed tables. The run-length and MTC
// files share one table; each other format, whose file names are those of the
// run-length files or of nothing else, has one of its own.
extern const EgdbKnownCrcs egdb_own_known_crcs;
extern const EgdbKnownCrcs egdb_own_cpr1_crcs;
extern const EgdbKnownCrcs egdb_own_vmap_crcs;
extern const EgdbKnownCrcs egdb_own_huff_crcs;

// An index file that identifies another format of the same kind of
// database (WLD or MTC) than the rest of the folder: copied in from another
// folder, it is not read.
constexpr int EGDB_FOREIGN_FILES = 8;
struct EgdbForeignFile {
    char name[24];  // with its suffix
    int type;
    int pieces;
};

struct EgdbIdentity {
    int type;
    int pieces;
    bool own;  // found by one of our rows
    int foreign_count = 0;
    EgdbForeignFile foreign[EGDB_FOREIGN_FILES] = {};
    // The largest index file that a row of the folder's format names with
    // more pieces than the folder is identified with, when the folder holds
    // it and no row has its CRC (damaged, or of a format without rows): the
    // file that cost the folder its pieces. Empty when none.
    char unidentified[24] = {};
};

// Tries the rows of both tables from 9 pieces down to 2, each file once.
// Every file that some row identifies counts for that row's format, and the
// format most files name is the folder's: one file copied in from a folder
// of another format does not decide it, since the rest of the folder
// contradicts it. On a tie the largest index file decides. The piece count
// is the largest of the folder's format, or of a foreign file that the open
// of that format reads (and refuses); the files of another format of the
// same kind are listed as foreign, and the largest file of a row of the
// folder's format beyond that piece count whose CRC no row has is named.
// 0 with the identity, 1 when none matches.
int identify_egdb_with(const char* directory, const EgdbIdentifyRows& fixed, const EgdbIdentifyRows& own,
                       EgdbIdentity* found);
// Both tables, as the open and the engine use them.
int identify_egdb_folder(const char* directory, EgdbIdentity* found);

// The open of an identified folder (egdb_open without identifying it again).
struct EgdbDriver;
EgdbDriver* egdb_open_identified(const EgdbIdentity& id, const char* options, int cache_mb, const char* directory,
                                 void (*msg)(const char*));
