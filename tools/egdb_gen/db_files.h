// The database folders written from the solver's raw output: WLD files of the
// run-length (".idx"/".cpr"), catalog-coded (".idx1"/".cpr1"), value-mapped
// and prefix-coded (".idx"/".cpr") formats and MTC files (".idx_mtc"/
// ".cpr_mtc"); "db2" to "db4" ("db5" for the catalog-coded format) hold every
// slice of their piece count, larger files one material each; and the
// identification rows and known CRC-32 values of the files, written as the
// source file the drivers are built with.
#pragma once
#include <string>
#include <vector>

#include "egdb/egdb_raw.h"

struct DbFileName {
    char name[24];
    int pieces;
    int materials[24][4];  // bm, bk, wm, wk in the order of the records
    int count;
};

// The files of 2 to max_pieces pieces in the drivers' order; files up to
// whole_pieces hold every material of their piece count.
std::vector<DbFileName> db_file_names(int max_pieces, int whole_pieces = 4);

struct WrittenFile {
    std::string name;  // with its suffix
    u32 crc;
    u64 bytes;
};

enum DbFormat { DB_RUNLEN, DB_MTC, DB_CPR1, DB_VMAP, DB_HUFF, DB_FORMATS };

struct DbFormatInfo {
    const char* name;    // as egdb_gen --formats names it
    const char* folder;  // in egdb_gen's output folder
    int type;            // EgdbType
    const char* idx_suffix;
    const char* cpr_suffix;
    int whole_pieces;
    bool identified;  // our folders of it have identification rows
};
extern const DbFormatInfo db_formats[DB_FORMATS];

// Files of one format from the values (MTC: the distances) in raw_dir, one
// file's materials at a time on each of the threads; the files come out the
// same whatever the thread count.
int write_db_files(DbFormat format, const char* raw_dir, const char* dir, int max_pieces,
                   std::vector<WrittenFile>* files, int threads = 1);
int write_wld_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files);
int write_mtc_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files);

struct WrittenFolder {
    DbFormat format;
    int pieces;
    std::vector<WrittenFile> files;
};

// The source file of our identification rows (one per piece count and
// identified format, from the index file named for it) and of the known
// CRC-32 values: the run-length and MTC files in one table, each other
// format in a table of its own.
int write_own_tables(const char* path, const std::vector<WrittenFolder>& folders);
