// What every driver of index/block file pairs shares: the file table, the
// slice table of subslice records read from the text index files, the files
// held whole in memory within a budget, the block cache with its
// least-recently-used ring of control blocks, the initialisation that builds
// them, the lookup up to the bytes of one sub-block, verification and close.
// A driver gives its file format as an EgdbFormat: its names and limits, the
// grammar of its index records, how many positions each byte covers, and
// whether cached blocks are found through a block map per file or through a
// hashtable of (file, block).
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
    u8 damaged;  // its index or its blocks leave positions unknown (said in the log)
    u8 bounds_reported;  // a lookup's scan left a sub-block (said once)
    char name[21];
    i32 block_count;  // from the block file's size
    u64 file_bytes;   // the block file's size: bytes past it are none of its data
    u8* image;        // the whole block file, when held in memory
    u64 image_bytes;
    OsFile handle;      // open while read through the cache
    i32* cache_bufferi;  // block -> control block, or -1
    struct EgdbSubslice* first_stored;  // the chain of its stored subslices
};

struct EgdbSubslice {
    u8 value;  // EGDB_STORED, or the EgdbResult of all its positions
    u8 refused;  // its record names blocks the block file lacks: no data, its value unknown
    u8 haspartials;
    u8 first_subblock;
    u8 single_subblock;
    u8 last_subblock;
    i32 start_byte;  // in its first block
    i32 block_count;
    i32 first_block;
    u32* indices;  // per block: the first position whose data begin in it
    // Catalog-coded: per block, its token catalog and its value map.
    u8* catalogidx;
    u8* vmap;
    // Value-mapped: the token table of the whole subslice and the result of
    // each value class.
    u8 table;
    u8 values[6];
    // Prefix-coded: the decoder state at the start byte, and per block the
    // state at its first bit (partner value * 16 + first-run value).
    u8 first_value, partner_value;
    u8* start_values;
    u32* autoload_subindices;
    u16* autoload_states;  // prefix-coded: the decoder state per sub-block
    u32 autoload_slots;
    EgdbFile* file;
    EgdbSubslice* next;  // stored subslices of one file, in index order
    EgdbSubslice* prev;
};

struct EgdbSliceEntry {
    EgdbSubslice* subslices;
    i32 count;
    // Without records because its file's index was refused or ends before
    // it: the slice answers unknown, not as a slice the folder lacks.
    u8 unknown;
};

struct EgdbHashEntry;

struct EgdbCcb {
    i32 next, prev;
    i32 block;  // -1: none
    EgdbSubslice* subslice;
    EgdbFile* file;
    u8* buffer;
    u32 first_indices[EGDB_SUBBLOCKS];
    u16 states[EGDB_SUBBLOCKS];  // prefix-coded: the decoder state at each checkpoint
    EgdbHashEntry* entry;        // hashed cache: the entry of the block held
    i32 bucket;
};

// A block of the hashed cache: which file row and block a control block holds.
struct EgdbHashEntry {
    u16 file_row;
    i32 block;
    i32 ccb;
    EgdbHashEntry* prev;
    EgdbHashEntry* next;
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
    // Positions covered by each byte of a subslice's data in its block k.
    const u32* (*byte_lengths)(const EgdbSubslice* s, int k);

    // The data of a stored record from the first digit after its BASE line
    // on: first block, start byte, block count, indices and the format's own
    // tables. 0, or non-zero after its message. Null: a head "unit/start" in
    // quarters of a block and one number per quarter after the first.
    int (*read_record)(EgdbCore* core, FILE* fp, EgdbSubslice* s, const char* index_path) = nullptr;
    // A comment line of a record (the text after "#"): 0, or 1 when it makes
    // the line unreadable. Null: "haspartials" marks a six-valued subslice.
    int (*comment)(EgdbSubslice* s, const char* text) = nullptr;
    // A slice missing for this side to move answers EGDB_UNKNOWN when the
    // other side's is there (else the lookup's answer for unavailable).
    bool other_side_unknown = false;
    // The autoload order takes a material's white-to-move entry when its
    // black-to-move entry is missing.
    bool autoload_either_side = false;
    // Reports how long the index files, the whole files and the whole
    // initialisation took.
    bool timing = false;
    // Cached blocks are found through a hashtable of (file row, block)
    // instead of a block map per file.
    bool hashed_cache = false;
    // Memory the budget counts per cache buffer; 0: a block and its control block.
    u64 buffer_cost = 0;
    // The checkpoints of a cached block and of a subslice of a whole file;
    // null: the running index at each sub-block's first byte.
    void (*compute_subindices)(const EgdbCore* core, EgdbSubslice* s, EgdbCcb* ccb) = nullptr;
    int (*build_autoload_subindices)(EgdbCore* core, EgdbSubslice* s, u64* bytes) = nullptr;
    // The tables the format's bytes are decoded with, built before the open
    // (0 on success); null: none of its own. tables_failure is the message
    // when they cannot be built.
    int (*build_tables)() = nullptr;
    const char* tables_failure = nullptr;
    // The positions that the first n bytes of block k of a subslice cover
    // (its data begin at its start byte in its first block); null: the sum of
    // the bytes' lengths up to the first byte that covers none.
    u64 (*positions_in)(const EgdbSubslice* s, int k, const u8* block, int n) = nullptr;
};

// The layout every WLD format of 4096-byte blocks shares: sub-block indices,
// the "db%d" files up to whole_db_pieces holding every slice of their count
// and required, a missing larger file reported, single-value subslices, the
// 8-piece king option, files held whole, an index without stored records
// reported, and at least 2560 cache buffers. A driver sets its own rules on
// the copy it keeps.
constexpr EgdbFormat egdb_wld_format(u32 type, const char* index_suffix, const char* block_suffix,
                                     int max_name_pieces, int whole_db_pieces, SpinLock* lock,
                                     const u32* (*byte_lengths)(const EgdbSubslice* s, int k)) {
    EgdbFormat f{};
    f.type = type;
    f.index_suffix = index_suffix;
    f.block_suffix = block_suffix;
    f.block_size = 4096;
    f.max_name_pieces = max_name_pieces;
    f.whole_db_pieces = whole_db_pieces;
    f.required_pieces = whole_db_pieces;
    f.report_missing = true;
    f.single_values = true;
    f.king_limit = true;
    f.autoload = true;
    f.subblocks = true;
    f.report_empty_index = true;
    f.min_buffers = 2560;
    f.lock = lock;
    f.byte_lengths = byte_lengths;
    return f;
}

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
    // The piece count the folder was identified with, and the most pieces its
    // index files name when that is more (0 otherwise): the folder is then
    // used with fewer pieces than it holds.
    i32 identified_pieces;
    i32 named_pieces;
    // The first file the open found damaged, with its suffix (empty when none).
    char first_damaged[EGDB_DAMAGED_NAME_SIZE];
    // Index files the folder holds that the open did not read: of another
    // format, or of more pieces than it is used with, identifying nothing.
    i32 unread_index_files;
    // The hashed cache: one entry per buffer, chains by bucket, unused entries.
    i32 bucket_count;
    EgdbHashEntry* hash_entries;
    EgdbHashEntry** buckets;
    EgdbHashEntry* free_entries;
};

void egdb_message(const EgdbCore* core, const char* format, ...) __attribute__((format(printf, 2, 3)));
// That a lookup's scan left the sub-block (at byte t) of a file, said once
// for the file: its bytes are damaged, and every lookup there would say it.
void egdb_report_outside_block(const EgdbCore* core, EgdbFile* f, int t);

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
// The most pieces named by a file of the format that the folder holds (0
// when it holds none), whatever the piece limit: by an index file, or by the
// block file of an identifying index file that is missing (the only index
// of its count, as db4.idx). `indexed` tells whether an index file names them.
int egdb_folder_named_pieces(const EgdbCore* core, bool* indexed);
// The path of the block file beside an index file of the format (its name
// with the index suffix); false when it does not fit.
bool egdb_block_path_of(const EgdbCore* core, const char* index_file, char* path);
// The number of file rows the open found damaged.
int egdb_damaged_files(const EgdbCore* core);
// Counts the row as damaged, the first such file (the row's name with the
// suffix of the file at fault) kept for the health.
void egdb_note_damaged(EgdbCore* core, EgdbFile* f, const char* suffix);
// An index file of another format than the folder's, left out: counted with
// the damaged files.
void egdb_note_foreign(EgdbCore* core, const char* name);
// The index file of more pieces than the folder is used with that identifies
// nothing: counted with the damaged files and named first, since it is why
// the folder has fewer pieces.
void egdb_note_unidentified(EgdbCore* core, const char* name);
// Says that the index file at the path is of the format `type`, not of the
// folder's, and what becomes of it.
void egdb_say_foreign_index(const EgdbCore* core, const char* path, int type, const char* outcome);
// Whether the open found the row of this index file name (with its suffix) damaged.
bool egdb_file_refused(const EgdbCore* core, const char* name);
int egdb_parse_index_file(EgdbCore* core, EgdbFile* file);
// Frees a slice entry's records (left with none).
void egdb_free_slice(EgdbSliceEntry* e);
// Leaves a row's file out after the open found its index and blocks not to
// belong together: its records freed, every slice of it answering unknown.
void egdb_drop_file(EgdbCore* core, EgdbFile* f);
void egdb_build_autoload_list(EgdbCore* core);
int egdb_count_blocks(const EgdbCore* core);
EgdbCcb* egdb_load_block(EgdbCore* core, EgdbSubslice* s, int block);
EgdbCcb* egdb_lru_touch(EgdbCore* core, int index);
void egdb_compute_subindices(const EgdbCore* core, EgdbSubslice* s, EgdbCcb* ccb);
// The first stored subslice with data in the block, walking back from s.
EgdbSubslice* egdb_first_in_block(EgdbSubslice* s, int block);
// The comment lines at the read position, each handed to the format's comment
// rule: 0, or 1 when one of them makes the record unreadable.
int egdb_read_comments(const EgdbCore* core, FILE* fp, EgdbSubslice* s);
u64 egdb_round16(u64 n);

// Where a position's value lies: the subslice and the position in it, after
// colour normalisation, or the answer when no bytes need reading.
struct EgdbLocation {
    EgdbSubslice* subslice;
    u32 index;
    int answer;  // valid when subslice is null
};
// Counts the request; no pieces on a side gives win/loss (win_loss false: the
// MTC answer), material beyond maxpieces or 5 a side or a slice missing gives
// unavailable (a missing slice EGDB_UNKNOWN when the format says so and the
// other side to move is there).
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
    int block_end;    // one past the last byte of its block
    // The window (cut) or its block (block_cut) ends where the block file
    // ends, and the open found that file damaged: a scan that reaches that
    // end found the position's bytes missing, which the open has said.
    bool cut;
    bool block_cut;
    u32 running;      // position index at bytes[start]
    u16 state;        // prefix-coded: the checkpoint's decoder state
    bool from_start;  // the window begins at the subslice's start byte
    int block_in_subslice;
    int status;  // 0 ok, else the answer (EGDB_NOT_IN_CACHE or the unknown value)
    bool locked;
};
EgdbScan egdb_subblock_window(EgdbCore* core, EgdbSubslice* s, u32 i, int conditional, int unknown);
inline void egdb_scan_done(EgdbCore* core, const EgdbScan& scan) {
    if (scan.locked) spin_unlock(core->format->lock);
}

// A WLD lookup up to the bytes it scans: the position's subslice, its index
// and the window of its sub-block; or, with subslice null, the answer that is
// already known (nothing located, a subslice of one value, the window's status).
struct EgdbWldWindow {
    EgdbSubslice* subslice;
    u32 index;
    EgdbScan scan;
    int answer;
};
EgdbWldWindow egdb_wld_window(EgdbCore* core, const Position* pos, int color, int max_pieces, int unavailable,
                              int conditional);

// For formats whose bytes are tokens of a table (length 0: no token of it):
// the token of the window that holds the window's position and the position's
// offset in it; byte -1 when the scan ran off the sub-block (reported) or met
// a byte that is no token (which says nothing more). Ends the scan.
struct EgdbToken {
    int byte;
    u32 offset;
};
EgdbToken egdb_token_at(EgdbCore* core, const EgdbWldWindow& w, const u32* len);

// Verification in its log form: every index and block file within the piece
// limit checked against the driver's known-CRC table, reported to the
// driver's callback; 1 when any file was not confirmed. When msg_fn is given,
// each file checked is also reported to it as in the caller's form (the
// failed or ok text, or the no-crc or unreadable text), and the report ends
// with the count of errors or the no-errors text.
int egdb_verify_files(EgdbCore* core, const int* abort_flag, EgdbMessageFn msg_fn = nullptr,
                      const VerifyMessages* msgs = nullptr);
// Verification in the caller's form: every index and block file within the
// piece limit that the table knows and the folder holds, reported to msg_fn
// as "path  " and the failed or the ok text, then "count errors" or the
// no-errors text. The number of files that failed; -1 (with "0 errors") when
// no file could be checked, so that nothing checked never reads as success.
int egdb_verify_report(EgdbCore* core, EgdbMessageFn msg_fn, const int* abort_flag, const VerifyMessages* msgs);

// The hashed cache: the bucket of a file row's block, and the average length
// of the chains that hold an entry (0 when none does).
u32 egdb_block_hash(u32 bucket_count, u32 file_row, u32 block);
float egdb_avg_hash_chain(const EgdbCore* core);

int egdb_core_get_pieces(EgdbCore* core, int* maxpieces, int* maxpieces_1side);
bool egdb_slice_present(const EgdbCore* core, int bm, int bk, int wm, int wk, int color);

// The operations every driver fills alike.
EgdbStats* egdb_core_get_stats(EgdbDriver* driver);
void egdb_core_reset_stats(EgdbDriver* driver);
void egdb_core_close(EgdbDriver* driver);
// Verification in its log form (egdb_verify_files) or the caller's form
// (egdb_verify_report), as the driver's operation.
int egdb_core_verify_files(EgdbDriver* driver, EgdbMessageFn msg_fn, int* abort, VerifyMessages* msgs);
int egdb_core_verify_report(EgdbDriver* driver, EgdbMessageFn msg_fn, int* abort, VerifyMessages* msgs);

// The per-type open shared by the drivers: the format's own tables, a zeroed
// handle and core, the format's initialisation, the operations filled; null
// on failure, with nothing left behind.
EgdbDriver* egdb_core_open(const EgdbFormat* format, int (*lookup)(EgdbDriver*, const Position*, int, int),
                           int (*verify)(EgdbDriver*, EgdbMessageFn, int*, VerifyMessages*),
                           int (*get_pieces)(EgdbDriver*, int*, int*, int*, int*), int maxpieces,
                           int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                           EgdbKnownCrcs crcs);

inline EgdbCore* egdb_core_of(EgdbDriver* driver) { return (EgdbCore*)driver->driver_data; }
