// File helpers of the database drivers: the CRC-32 of a stream, the tables of
// known CRC values, bounded path building and large block reads.
#pragma once
#include <cstddef>
#include <cstdio>

#include "base/board.h"
#include "os/file.h"

constexpr int EGDB_PATH_SIZE = 260;

// The platform's own separator, which the paths the drivers build and
// report are joined with; on Windows a folder given with '/' at its end ends
// in a separator too.
#ifdef _WIN32
constexpr char EGDB_PATH_SEPARATOR = '\\';
#else
constexpr char EGDB_PATH_SEPARATOR = '/';
#endif

struct KnownCrc {
    const char* name;
    u32 crc;
    u32 zero;
};

struct EgdbIdentifyRows;
struct EgdbIdentity;

struct EgdbKnownCrcs {
    const KnownCrc* rows;
    int count;
    // When set, the open checks every index file whose CRC it knows, from
    // these rows or from the identification rows of its format here, and
    // reads none that matches no value known for it. Verification uses the
    // rows alone.
    const EgdbIdentifyRows* open_check = nullptr;
    // The identification of the folder: its index files of another format
    // are refused.
    const EgdbIdentity* identity = nullptr;
};

// The CRC-32 of the rest of the stream, read in chunks of 16,384 bytes; 0 at
// once when the abort flag (may be null) is set before a chunk.
u32 file_crc32(FILE* stream, const int* abort_flag);
// 0 and the CRC of the file, or 1 when it cannot be opened or is no regular file.
int file_crc_by_name(const char* path, u32* crc);
// Whether two file names are equal without regard to ASCII case.
bool egdb_same_file_name(const char* a, const char* b);
// The first row whose name equals the name without regard to ASCII case.
const KnownCrc* find_file_crc(const char* name, const KnownCrc* table, int rows);

// What a file name is joined to the folder with: nothing when the folder is
// empty (the current folder) or ends in a separator, else the platform's.
const char* egdb_folder_separator(const char* directory);

// Joins the parts into out (EGDB_PATH_SIZE bytes); false when they do not fit,
// so a long folder never yields a cut path that names another file.
bool egdb_join_path(char* out, const char* a, const char* b, const char* c = "", const char* d = "");

// Reads count bytes at offset in pieces of at most 1 MiB, a last shorter
// piece rounded up to the granularity (the buffer must hold the rounded
// count). 1 when every piece read (a short read at the end of the file
// included), 0 when a read fails.
int read_file_blocks(const OsFile* file, u64 offset, void* buffer, u64 count, int granularity);

// Seconds between two readings of the millisecond clock.
inline double egdb_seconds(u64 start_ms, u64 end_ms) { return (double)(end_ms - start_ms) / 1000.0; }

// The available physical memory in MiB.
int egdb_available_ram_mb();

// Relaxed atomic counters and flags: other threads bump or set them at the
// same time, a lost count is acceptable, a torn one is not.
inline void egdb_count(u32* counter) {
    __atomic_store_n(counter, __atomic_load_n(counter, __ATOMIC_RELAXED) + 1, __ATOMIC_RELAXED);
}
inline int egdb_flag_set(const int* flag) { return flag && __atomic_load_n(flag, __ATOMIC_RELAXED) != 0; }
