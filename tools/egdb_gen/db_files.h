// The database folders written from the solver's raw output: run-length WLD
// files (".idx"/".cpr") and MTC files (".idx_mtc"/".cpr_mtc"), "db2" to "db4"
// holding every slice of their piece count and one file per material from 5
// pieces; and the identification rows and known CRC-32 values of the files,
// written as the source file the drivers are built with.
#pragma once
#include <string>
#include <vector>

#include "egdb/egdb_raw.h"

struct DbFileName {
    char name[24];
    int pieces;
    int materials[21][4];  // bm, bk, wm, wk in the order of the records
    int count;
};

// The files of 2 to max_pieces pieces in the drivers' order.
std::vector<DbFileName> db_file_names(int max_pieces);

struct WrittenFile {
    std::string name;  // with its suffix
    u32 crc;
    u64 bytes;
};

// WLD and MTC files from the values and distances in raw_dir, one file's
// materials at a time.
int write_wld_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files);
int write_mtc_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files);

// The source file of our identification rows (one per piece count and
// format, from the index file named for it) and of the known CRC-32 values.
int write_own_tables(const char* path, const std::vector<WrittenFile>& wld, int wld_pieces,
                     const std::vector<WrittenFile>& mtc, int mtc_pieces);
