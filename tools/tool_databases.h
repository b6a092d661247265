// The endgame databases of the tools that play games: opened once, before
// the first search, through the engine's own options and state machine, and
// the exact result that the open WLD database gives a position.
#pragma once
#include <cstdio>

#include "base/board.h"
#include "engine/egdb_state.h"
#include "engine/getmove.h"
#include "engine/options.h"

// Opens the WLD database of `wld` (and the MTC one of `mtc` when that is not
// empty) in this thread, with the hashtable the searches will use, since a
// later change of its size would reopen them. False, after a message naming
// `tool`, when the WLD database cannot be opened.
inline bool open_tool_databases(const char* tool, const char* wld, const char* mtc, u32 cache_mb, u32 hash_mb) {
    set_hashtable_mb(hash_mb);
    set_wld_enable(1);
    set_wld_directory(wld);
    set_wld_cache_mb(cache_mb);
    set_mtc_enable(mtc && mtc[0] ? 1 : 0);
    set_mtc_directory(mtc ? mtc : "");
    set_wld_parallel_init(0);
    static char text[GETMOVE_TEXT_SIZE];
    egdb_update_state(take_engine_options(), text);
    if (!egdb_info.driver) {
        fprintf(stderr, "%s: cannot open the WLD database in %s\n", tool, wld);
        return false;
    }
    if (mtc && mtc[0] && !egdb_runtime.mtc_driver)
        fprintf(stderr, "%s: cannot open the MTC database in %s\n", tool, mtc);
    return true;
}

// Black's points times two (2 a win, 1 a draw, 0 a loss) by the open WLD
// database, or -1 when it holds no exact value for the position (too many
// pieces, a side without pieces, or no database).
inline int egdb_result_for_black(const Position& pos, Color side) {
    EgdbDriver* d = egdb_info.driver;
    const int black = popcount64(pos.black), white = popcount64(pos.white);
    if (!d || black == 0 || white == 0 || black + white > egdb_info.maxpieces) return -1;
    if (black > egdb_info.maxpieces_1side || white > egdb_info.maxpieces_1side) return -1;
    const int v = d->egdb_lookup(d, &pos, (int)side, 0);
    if (v != EGDB_WIN && v != EGDB_LOSS && v != EGDB_DRAW) return -1;
    if (v == EGDB_DRAW) return 1;
    return (v == EGDB_WIN) == (side == BLACK) ? 2 : 0;
}
