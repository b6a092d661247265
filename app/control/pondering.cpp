/*
 * Predicts the opponent's move from the first source that has one: a sole legal move, the book,
 * the endgame database, the hashtable, and last a search of its own. The start puts that
 * prediction into the game history just long enough to build a request, then hands it over marked
 * as a ponder search. When the opponent plays the predicted move, the conversion leaves the search
 * running and changes only the clock and the flags, so its result is then played instead of held.
 */
#include "app/control/pondering.h"

#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/search_start.h"
#include "app/control/time_allocation.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/hooks/ui_queries.h"
#include "app/settings/settings.h"
#include "base/log.h"
#include "engine/book.h"
#include "engine/egdb_root.h"
#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/search.h"

static bool book_reply(const Position& position, Color side, MoveList& moves, i32* index, char* text) {
    const u32 mode = take_engine_options().book_mode;
    if (mode == BOOK_OFF || !book_is_loaded()) return false;
    int value = 0;
    return book_choose_move(position, side, moves, mode, index, &value, text, GETMOVE_TEXT_SIZE) != 0;
}

static void log_ponder_choice(const char* text) {
    log_printf("Getting ponder pos: %s\n", text);
}

// The side comes from the global `side_to_move`, not from the caller, so `position` must be one
// where that side is to move.
int get_ponder_position(const Position& position, Position& result) {
    const Color side = side_to_move;
    MoveList moves;
    // Capturing is compulsory, so other moves are generated only when there is no capture.
    if (!gen_captures(position, moves, side)) gen_noncaptures(position, moves, side);
    if (moves.count == 0) return 1;
    if (moves.count == 1) {
        result = moves.moves[0];
        return 0;
    }
    char text[GETMOVE_TEXT_SIZE] = "";
    i32 index = 0, value = 0;
    if (book_reply(position, side, moves, &index, text)) {
        log_ponder_choice(text);
        result = moves.moves[index];
        return 0;
    }
    Position root = position;
    if (egdb_root_move(&root, (i32)side, &moves, &index, &value, text)) {
        log_ponder_choice(text);
        result = moves.moves[index];
        return 0;
    }
    HashEntry copy;
    HashKey key;
    // The entry holds its move as an index into the generated list; an index at or beyond
    // `moves.count` is rejected before it can be used.
    if (hashtable_allocated() && hashtable_probe(position, side, copy, key) &&
        hash_entry_depth(copy.data) >= PONDER_HASH_MIN_DEPTH_FIELD && hash_entry_move(copy.data) < (int)moves.count) {
        result = moves.moves[hash_entry_move(copy.data)];
        return 0;
    }
    const SearchLimits limits = predicted_reply_limits();
    const GetmoveRequest request = search_request(limits);
    u32 own_stop = 0;
    i32 scored = 0;
    // `found` starts as the root, which equals no position after a move, so a search that leaves
    // it unchanged ends in the return of 1.
    Position found = root;
    search_getmove(&root, (i32)side, &request, text, &own_stop, &found, &scored);
    for (u32 i = 0; i < moves.count; ++i)
        if (moves.moves[i] == found) {
            result = found;
            return 0;
        }
    return 1;
}

void start_ponder_search() {
    if (!settings.pondering || (gui_mode != NORMAL_MODE && gui_mode != DXP_MODE)) return;
    if (!search_thread_exists()) return;
    Position reply;
    if (get_ponder_position(current_position, reply) != 0) return;
    // The opponent is to move here, so the other colour is the engine's, which is to move after
    // the predicted reply.
    const Color engine = side_to_move ^ 1;
    // A full history has no room for the prediction; stepping back would then
    // take the engine's own move off the board.
    if (addto_game_history(reply, engine, 0) != 0) return;
    // An older held result is given up before the flag marks the new search as pondering; both are
    // set before the hand-over, so the search never runs under the old flags.
    ponder_result_ready.store(0, std::memory_order_release);
    ponder_search_running.store(1, std::memory_order_release);

    const SearchTime time = ponder_search_time(gui_mode, popcount64(current_position.black | current_position.white));
    // The prediction is the history's current entry while the request is
    // built, then taken off again: the board shows the engine's move.
    SearchRequest req = build_search_request(reply, engine, time, true);
    move_in_game_history(game_history_current - 1);
    // Stepping back leaves the prediction behind the current entry; cutting the length removes it.
    game_history_length = game_history_current;
    hand_over_search(req);
}

void change_ponder_to_normal_search() {
    ponder_result_ready.store(0, std::memory_order_release);
    // The opponent's move is already on the board, so the side to move is the engine's.
    if (gui_mode == NORMAL_MODE) game_clock.engine_side.store(side_to_move);
    if (gui_mode != NORMAL_MODE && gui_mode != DXP_MODE) {
        ponder_search_running.store(0, std::memory_order_release);
        return;
    }
    // The engine's time starts before the search counts as normal, so the
    // search thread never charges it from an older start.
    restart_engine_interval(ui_now_ms());
    ponder_search_running.store(0, std::memory_order_release);
    game_clock_control(CLOCK_START);
}
