// The handle of an open endgame database and the results of a lookup, from
// the point of view of the side to move.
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

struct EgdbStats;
struct VerifyMessages;

struct EgdbDriver {
    int (*egdb_lookup)(EgdbDriver* driver, const Position* pos, int color, int conditional);
    void (*egdb_reset_stats)(EgdbDriver* driver);
    EgdbStats* (*egdb_get_stats)(EgdbDriver* driver);
    int (*egdb_verify)(EgdbDriver* driver, void (*msg_fn)(const char*), int* abort, VerifyMessages* msgs);
    void (*egdb_close)(EgdbDriver* driver);
    int (*egdb_get_pieces)(EgdbDriver* driver, int* maxpieces, int* maxpieces_1side, int* maxkings_9pcs,
                           int* maxkings_1side_8pcs);
    void* driver_data;
};
