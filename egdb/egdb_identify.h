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

// Every file of our generated folders; a folder identified by one of our rows
// verifies against it instead of the fixed tables. The run-length and MTC
// files share one table; each other format, whose file names are those of the
// run-length files or of nothing else, has one of its own.
extern const EgdbKnownCrcs egdb_own_known_crcs;
extern const EgdbKnownCrcs egdb_own_cpr1_crcs;
extern const EgdbKnownCrcs egdb_own_vmap_crcs;
extern const EgdbKnownCrcs egdb_own_huff_crcs;

struct EgdbIdentity {
    int type;
    int pieces;
    bool own;  // found by one of our rows
};

// Tries the rows of both tables from 9 pieces down to 2: 0 with the identity,
// 1 when none matches.
int identify_egdb_with(const char* directory, const EgdbIdentifyRows& fixed, const EgdbIdentifyRows& own,
                       EgdbIdentity* found);
// Both tables, as the open and the engine use them.
int identify_egdb_folder(const char* directory, EgdbIdentity* found);

// The open of an identified folder (egdb_open without identifying it again).
struct EgdbDriver;
EgdbDriver* egdb_open_identified(const EgdbIdentity& id, const char* options, int cache_mb, const char* directory,
                                 void (*msg)(const char*));
