// The database folders written from the solver's raw output, in the formats
// of egdb/egdb_formats.h: "db2" to "db4" ("db5" for the catalog-coded
// format) hold every slice of their piece count, larger files one material
// each; and the identification rows and known CRC-32 values of the files,
// written as the source file the drivers are built with.
#pragma once
#include <string>
#include <vector>

#include "egdb/egdb_formats.h"
#include "egdb/egdb_raw.h"
#include "os/file_write.h"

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

// Told after each file, from one thread at a time, how many of the
// format's positions are written.
struct WriteProgress {
    void (*written)(void* context, u64 positions_done, u64 positions_total);
    void* context;
};

// Files of one format from the values (MTC: the distances) in raw_dir, one
// file's materials at a time on each of the threads; the files come out the
// same whatever the thread count. They are written beside the folder's files
// under temporary names ("<name>.tmp") and take their places all together
// once every one is written, so that a failure leaves the folder as it was:
// 1, with `why` naming the file (the first in the drivers' order) and the
// reason, and nothing added to `files`.
int write_db_files(const EgdbFormatRow& format, const char* raw_dir, const char* dir, int max_pieces,
                   std::vector<WrittenFile>* files, int threads = 1, const WriteProgress* progress = nullptr,
                   OsWriteFailure* why = nullptr);
int write_wld_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files);
int write_mtc_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files);

struct WrittenFolder {
    const EgdbFormatRow* format;
    int pieces;
    std::vector<WrittenFile> files;
};

// The source file of our identification rows (one per piece count and
// identified format, from the index file named for it) and of the known
// CRC-32 values: the run-length and MTC files in one table, each other
// format in a table of its own. The file is replaced only when written
// whole; 1 when not, with `why` filled.
int write_own_tables(const char* path, const std::vector<WrittenFolder>& folders, OsWriteFailure* why = nullptr);

// The rows of a source file as write_own_tables writes it (the one the
// program is built with, egdb/egdb_own_tables.cpp, or another).
struct OwnTableRow {
    int type;  // EgdbType of an identification row; -1 for a file's CRC row
    int table; // the CRC table of a file's row (0: run-length and MTC, 1 catalog-coded, ...)
    std::string name;
    int pieces;
    u32 crc;
};
// 0 and the rows; 1 when the file cannot be read or holds no row.
int read_own_tables(const char* path, std::vector<OwnTableRow>* rows);

// The files of a written folder that the tables do not know: each one's
// name with its CRC-32 and what the tables hold for it, one line each; empty
// when every file has its CRC-32 there and every identifying index file its
// identification row.
std::vector<std::string> unknown_files(const std::vector<OwnTableRow>& rows, const WrittenFolder& folder);
