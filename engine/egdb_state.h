// The engine's view of its endgame databases: the driver in use and its
// limits, and the state update that getmove runs before every search (which
// also reallocates the hashtable when an option asked for it).
#pragma once
#include "egdb/egdb_driver.h"

enum EgdbState {
    EGDB_UNINITIALIZED = 0,
    EGDB_INITIALIZING = 1,
    EGDB_INIT_DONE = 2,
    EGDB_READY = 3,
    EGDB_DISABLED = 4,
    EGDB_INIT_FAILED = 5,
};

struct EgdbInfo {
    EgdbDriver* driver;
    i32 maxpieces;
    i32 maxpieces_1side;
    i32 maxkings_9pcs;
    i32 maxkings_1side_8pcs;
    i32 is_cpr1;
    i32 node_limit;
    i32 node_count;
};

extern EgdbInfo egdb_info;
extern i32 egdb_state;  // an EgdbState
extern EgdbDriver* mtc_driver;

void egdb_update_state(char* info_text);
