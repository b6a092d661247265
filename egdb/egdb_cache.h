// What every driver of index/block file pairs shares: the file table, the
// slice table of subslice records read from the text index files, the files
// held whole in memory within a budget, the block cache with its
// least-recently-used ring of control blocks, the initialisation that builds
// them, the lookup up to the bytes of one sub-block, verification and close.
// A driver gives its file format as an EgdbFormat.
#pragma once
#include "base/spinlock.h"
#include "egdb/egdb_driver.h"
#include "egdb/egdb_file.h"
#include "egdb/egdb_index.h"

constexpr int EGDB_SLICES = EGDB_SLICE_SLOTS;
constexpr int EGDB_MAX_FILES = 200;
constexpr int EGDB_SUBBLOCKS = 64;
constexpr int EGDB_SUBBLOCK_SIZE = 64;
constexpr int EGDB_BUFFER_GROUP = 512;
constexpr u8 EGDB_STORED = 127;  // subslice value of one kept in blocks

struct EgdbFile {
    u8 present;
    u8 pieces;
    u8 max_per_side;
    u8 autoload;
    char name[21];
    i32 block_count;  // from the block file's size
    u8* image;        // the whole block file, when held in memory
    u64 image_bytes;
    OsFile handle;      // open while read through the cache
    i32* cache_bufferi;  // block -> control block, or -1
    struct EgdbSubslice* first_stored;  // the chain of its stored subslices
};

struct EgdbSubslice {
    u8 value;  // EGDB_STORED, or the EgdbResult of all its positions
    u8 haspartials;
    u8 first_subblock;
    u8 single_subblock;
    u8 last_subblock;
    i32 start_byte;  // in its first block
    i32 block_count;
    i32 first_block;
    u32* indices;  // per block: the first position whose data begin in it
    u32* autoload_subindices;
    u32 autoload_slots;
    EgdbFile* file;
    EgdbSubslice* next;  // stored subslices of one file, in index order
    EgdbSubslice* prev;
};

struct EgdbSliceEntry {
    EgdbSubslice* subslices;
    i32 count;
};

struct EgdbCcb {
    i32 next, prev;
    i32 block;  // -1: none
    EgdbSubslice* subslice;
    EgdbFile* file;
    u8* buffer;
    u32 first_indices[EGDB_SUBBLOCKS];
};

struct EgdbCore;

struct EgdbFormat {
    u32 type;
    const char* index_suffix;
    const char* block_suffix;
    int block_size;              // bytes of a block, four index units
    int max_name_pieces;         // the largest piece count the naming scheme has
    int whole_db_pieces;         // "db%d" files (all slices of a count) up to this count
    int required_pieces;         // a missing block file fails the open up to this count (0: never)
    bool report_missing;         // "%s not present" for a missing larger file
    bool single_values;          // the index may give a subslice one value
    bool king_limit;             // the 8-piece king option thins the names
    bool autoload;               // files may be held whole in memory
    bool subblocks;              // cached blocks get 64-byte sub-block indices
    bool report_empty_index;     // "index blocks" line also for an index without stored records
    int min_buffers;
    SpinLock* lock;  // guards the block cache; null when only one thread looks up
    // Positions covered by each byte of a subslice's data.
    const u32* (*byte_lengths)(const EgdbSubslice* s);
};

struct EgdbCore {
    u32 type;
    char directory[EGDB_PATH_SIZE];
    i32 maxpieces;
    i32 maxkings_1side_8pcs;
    i32 cache_buffer_count;
    EgdbMessageFn msg;
    EgdbSliceEntry* slices;
    EgdbCcb* ccbs;
    i32 lru_head;
    i32 file_count;
    EgdbFile files[EGDB_MAX_FILES];
    EgdbFile* autoload_list[EGDB_MAX_FILES];
    i32 autoload_count;
    EgdbStats stats;
    const EgdbFormat* format;
    EgdbKnownCrcs known_crcs;
    u64 index_memory;      // the memory counter I
    u64 permanent_memory;  // the part of it held by whole files
};

void egdb_message(EgdbCore* core, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The budget in MiB for files held whole, from the cache size, the index
// memory and the sizes of the present files.
int egdb_autoload_budget_mb(int cache_mb, u64 index_memory, u64 total_file_bytes);
// The number of cache buffers for n blocks not held whole (the minimum when
// the cache is not larger than the index memory and 10 MiB).
int egdb_cache_buffer_count(u64 n, int cache_mb, u64 index_memory, int min_buffers, u64 bytes_per_buffer,
                            bool* minimum);

// Builds the driver: 0 on success, non-zero on failure (its message went to
// msg; what was built is released by egdb_core_free).
int egdb_core_init(EgdbCore* core, const EgdbFormat* format, int maxpieces, int maxkings_1side_8pcs, int cache_mb,
                   const char* directory, EgdbMessageFn msg, EgdbKnownCrcs crcs);
void egdb_core_free(EgdbCore* core);

// The internal steps, exposed for the drivers and their tests.
void egdb_build_db_names(EgdbCore* core);
int egdb_parse_index_file(EgdbCore* core, EgdbFile* file);
void egdb_build_autoload_list(EgdbCore* core);
int egdb_count_blocks(const EgdbCore* core);
EgdbCcb* egdb_load_block(EgdbCore* core, EgdbSubslice* s, int block);
EgdbCcb* egdb_lru_touch(EgdbCore* core, int index);
void egdb_compute_subindices(const EgdbCore* core, EgdbSubslice* s, EgdbCcb* ccb);

// Where a position's value lies: the subslice and the position in it, after
// colour normalisation, or the answer when no bytes need reading.
struct EgdbLocation {
    EgdbSubslice* subslice;
    u32 index;
    int answer;  // valid when subslice is null
};
// Counts the request; no pieces on a side gives win/loss (win_loss false: the
// MTC answer), material beyond maxpieces or 5 a side or a slice missing gives
// unavailable.
EgdbLocation egdb_locate(EgdbCore* core, const Position* pos, int color, int max_pieces, bool win_loss,
                         int unavailable);

// The bytes of a stored subslice's position: a scan window of one sub-block
// (or one whole block for formats without sub-blocks) and the running index at
// its first byte. Holds the format's lock from the cache test on when
// `locked` comes back true; the caller releases it after reading its byte.
struct EgdbScan {
    const u8* bytes;  // the window
    int start;        // first byte to scan
    int end;          // one past the last byte of the window
    u32 running;      // position index at bytes[start]
    int block_in_subslice;
    int status;  // 0 ok, else the answer (EGDB_NOT_IN_CACHE or the unknown value)
    bool locked;
};
EgdbScan egdb_subblock_window(EgdbCore* core, EgdbSubslice* s, u32 i, int conditional, int unknown);
inline void egdb_scan_done(EgdbCore* core, const EgdbScan& scan) {
    if (scan.locked) spin_unlock(core->format->lock);
}

// Verification in its log form: every index and block file within the piece
// limit checked against the driver's known-CRC table, reported to the
// driver's callback; 1 when any file was not confirmed.
int egdb_verify_files(EgdbCore* core, const int* abort_flag);

int egdb_core_get_pieces(EgdbCore* core, int* maxpieces, int* maxpieces_1side);
bool egdb_slice_present(const EgdbCore* core, int bm, int bk, int wm, int wk, int color);

// The operations every driver fills alike.
EgdbStats* egdb_core_get_stats(EgdbDriver* driver);
void egdb_core_reset_stats(EgdbDriver* driver);
void egdb_core_close(EgdbDriver* driver);

// The per-type open shared by the drivers: a zeroed handle and core, the
// format's initialisation, the operations filled; null on failure, with
// nothing left behind.
EgdbDriver* egdb_core_open(const EgdbFormat* format, int (*lookup)(EgdbDriver*, const Position*, int, int),
                           int (*verify)(EgdbDriver*, EgdbMessageFn, int*, VerifyMessages*),
                           int (*get_pieces)(EgdbDriver*, int*, int*, int*, int*), int maxpieces,
                           int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                           EgdbKnownCrcs crcs);

inline EgdbCore* egdb_core_of(EgdbDriver* driver) { return (EgdbCore*)driver->driver_data; }
