// The handle of an open endgame database, the results of a lookup (from the
// point of view of the side to move), the identification of a database
// folder and the open that picks the driver of its format.
#pragma once
#include "base/board.h"

enum EgdbResult {
    EGDB_UNKNOWN = 0,
    EGDB_WIN = 1,
    EGDB_LOSS = 2,
    EGDB_DRAW = 3,
    EGDB_DRAW_OR_LOSS = 4,
    EGDB_WIN_OR_DRAW = 5,
    EGDB_NOT_IN_CACHE = -1,
    EGDB_SUBDB_UNAVAILABLE = -2,
};

constexpr int MTC_UNKNOWN = 1;

enum EgdbType {
    EGDB_WLD_RUNLEN = 0,
    EGDB_MTC = 1,
    EGDB_WLD_HUFF = 2,
    EGDB_WLD_VMAP = 3,
    EGDB_WLD_CPR1 = 4,
};

// Counted by the lookups of every search thread with relaxed atomic
// increments: counts may be lost when threads collide, never torn.
struct EgdbStats {
    u32 lru_cache_hits;
    u32 lru_cache_loads;
    u32 autoload_hits;
    u32 db_requests;
    u32 db_returns;
    u32 db_not_present;
    float avg_ht_len;
};

constexpr int VERIFY_TEXT_SIZE = 80;
// The texts of a verification report; an empty no_crc or unreadable text
// stands for its English one.
struct VerifyMessages {
    char failed[VERIFY_TEXT_SIZE];
    char ok[VERIFY_TEXT_SIZE];
    char errors[VERIFY_TEXT_SIZE];
    char no_errors[VERIFY_TEXT_SIZE];
    char no_crc[VERIFY_TEXT_SIZE];      // a file whose CRC the program does not know
    char unreadable[VERIFY_TEXT_SIZE];  // a file of the database that cannot be opened
};

// Receives one text, which carries its own line ends.
typedef void (*EgdbMessageFn)(const char* text);

struct EgdbDriver {
    int (*egdb_lookup)(EgdbDriver* driver, const Position* pos, int color, int conditional);
    void (*egdb_reset_stats)(EgdbDriver* driver);
    EgdbStats* (*egdb_get_stats)(EgdbDriver* driver);
    // The abort flag is read before each chunk of each file: another thread
    // may set it at any time to make the rest of the files count as failed.
    int (*egdb_verify)(EgdbDriver* driver, EgdbMessageFn msg_fn, int* abort, VerifyMessages* msgs);
    void (*egdb_close)(EgdbDriver* driver);
    int (*egdb_get_pieces)(EgdbDriver* driver, int* maxpieces, int* maxpieces_1side, int* maxkings_9pcs,
                           int* maxkings_1side_8pcs);
    void* driver_data;  // its first 32-bit word is the EgdbType
};

// 0 and the type and piece count of the first identification row whose index
// file the folder holds with the row's CRC-32, or 1 (outputs untouched).
int identify_egdb(const char* directory, int* type, int* maxpieces);

// Items "key = value;" of "maxpieces" (default 0: no limit) and
// "maxkings_1side_8pcs" (default -1: no limit).
void egdb_parse_options(const char* options, int* maxpieces, int* maxkings_1side_8pcs);

// What an open found wrong in a folder it still opened, as its messages
// said: the folder used with fewer pieces than its index files name, or
// files whose index or blocks leave positions unknown.
constexpr int EGDB_DAMAGED_NAME_SIZE = 24;
struct EgdbHealth {
    int pieces;         // the piece count the folder was identified with
    int named_pieces;   // the most pieces its index files name (at least `pieces`)
    int damaged_files;  // files found damaged or cut short
    char first_damaged[EGDB_DAMAGED_NAME_SIZE];  // the name of the first of them, e.g. "db3.idx"; empty when none
};
EgdbHealth egdb_health(EgdbDriver* driver);

// Identifies the folder and opens the driver of its type with the options;
// every message of the open and of the driver's life goes to msg. Null when
// nothing is identified or the open fails (the reason went to msg).
EgdbDriver* egdb_open(const char* options, int cache_mb, const char* directory, EgdbMessageFn msg);
