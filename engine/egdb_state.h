// The engine's view of its endgame databases: the WLD driver in use and its
// limits, the MTC driver, the state machine that getmove runs before every
// search (reallocating the hashtable and reopening the databases when an
// option changed, in the search thread or on a thread of its own), and the
// database log that every driver writes.
#pragma once
#include <atomic>

#include "egdb/egdb_driver.h"
#include "engine/options.h"

enum EgdbState {
    EGDB_UNINITIALIZED = 0,
    EGDB_INITIALIZING = 1,
    EGDB_INIT_DONE = 2,
    EGDB_READY = 3,
    EGDB_DISABLED = 4,
    EGDB_INIT_FAILED = 5,
};

// The longest line the database-backed search follows: 65 plies, and the
// captures it plays beyond them without a depth test (at most 8 in a row with
// 9 pieces on the board).
constexpr int EGDB_SEARCH_HISTORY = 65 + 8;

struct EgdbInfo {
    EgdbDriver* driver;
    i32 maxpieces;
    i32 maxpieces_1side;
    i32 maxkings_9pcs;
    i32 maxkings_1side_8pcs;
    i32 is_cpr1;  // 1 when the format's row says capture_untrusted
    // The working context of the database-backed search.
    i32 node_limit;
    i32 node_count;
    bool aborted;  // the node budget ran out: every node returns at once
    Position history[EGDB_SEARCH_HISTORY];
};

extern EgdbInfo egdb_info;

// The databases' runtime besides egdb_info: the state machine, the MTC
// driver in use, and the handles an initialisation opened for a search to
// adopt. Written by getmove's state update and the initialisation thread.
struct EgdbRuntime {
    // Stored with release after the handles it announces, read with acquire.
    std::atomic<i32> egdb_state;  // an EgdbState
    EgdbDriver* mtc_driver;
    EgdbDriver* wld_driver_loaded;
    EgdbDriver* mtc_driver_loaded;
};
extern EgdbRuntime egdb_runtime;
inline i32 egdb_current_state() { return egdb_runtime.egdb_state.load(std::memory_order_acquire); }

// Both work from the options of the search that runs them.
void egdb_update_state(const EngineOptions& options, char* info_text);
void init_egdb(const EngineOptions& options, char* text);
// The WLD driver that an initialisation opened, while the state says it is there.
EgdbDriver* get_wld_driver();
// What the open found wrong with the WLD folder it opened (egdb_health), for
// the Status pane; all zero while no WLD database is open.
EgdbHealth get_wld_health();
// Waits for a parallel initialisation that is still running.
void egdb_wait_for_init();

// The database log: its file name is set once at start-up; each message is
// appended by an open-append-close of its own, dropped when no name is set or
// the file cannot be opened.
void set_egdb_log_file(const char* name);
void egdb_log_message(const char* text);
void clear_egdb_log();

void init_egdb_info();
const char* db_result_name(int result);
// Appends the WLD driver's statistics to the program log.
void print_egdb_stats();
