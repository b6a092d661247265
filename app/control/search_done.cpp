/*
 * Passes a finished search through a fixed order of checks: aborted, analysis or setup, ponder, no
 * move. Only a result that gets through them all is matched to a move, adjudicated, put on the
 * board and entered in the history. The matched move stays in `played_move`, where the DamExchange
 * send picks it up after the return. A ponder result can come through twice: first to be held,
 * then, with the ponder flag cleared by the caller, to be played.
 */
#include "app/control/search_done.h"

#include "app/control/adjudication.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/pondering.h"
#include "app/control/search_thread.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/hooks/ui_effects.h"
#include "app/settings/settings.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "engine/capture_path.h"
#include "engine/egdb_state.h"

PlayedMove played_move;

// The search returns a position, not a move, so a capture is found by comparing that position with
// the one each legal capture leads to. Where two captures lead to the same position, the first is
// taken.
static bool identify_move(PlayedMove& m) {
    const LastSearch& s = last_search();
    const Color mover = s.search_root_side;
    int n = gen_captures_with_paths(s.search_root, m.list, mover, m.paths);
    if (n == 0) {
        m.captured = 0;
        m.capture_index = 0;
        // Without a capture no legal moves are compared: a list of one entry, the result itself at
        // index 0, is enough to work out the two squares.
        move_from_to_bits(0, 0, mover, s.search_root, MoveList{1, {s.search_result}}, nullptr, m.from, m.to);
        return true;
    }
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i)
        if (m.list.moves[i] == s.search_result) found = i;
    // Without a match, index 0 keeps the array reads below within the generated captures, and the
    // false return tells search_done not to play the move.
    m.capture_index = found < 0 ? 0 : found;
    m.captured = m.paths[m.capture_index].steps;
    move_from_to_bits(m.captured, m.capture_index, mover, s.search_root, m.list, m.paths, m.from, m.to);
    return found >= 0;
}

static void show_string(u32 id, const char* english) {
    char text[128];
    load_text(id, english, text, sizeof text);
    ui_status_text(text);
}

// Autoplay stops when the game is over or drawn in a small ending, and
// otherwise searches on.
static SearchDoneAction autoplay_next() {
    MoveList list;
    if (generate_legal_moves(list) == 0) {
        set_gui_mode(NORMAL_MODE);
        show_string(IDS_GAME_OVER, "Game over");
        return SEARCH_DONE_NOTHING;
    }
    // Both conditions are needed: a draw with 7 pieces on the board is played on, with 6 it ends
    // Autoplay.
    if (engine_result == ADJUDICATION_DRAW && popcount64(current_position.black | current_position.white) <= 6) {
        set_gui_mode(NORMAL_MODE);
        show_string(IDS_DRAW_DECLARED, "Draw declared");
        return SEARCH_DONE_NOTHING;
    }
    return SEARCH_DONE_NEXT_SEARCH;
}

// The adjudication of the position the engine searched, by its score.
static u32 adjudicate_last_search() {
    const LastSearch& s = last_search();
    return adjudicate_result(s.search_root, s.search_root_side, s.search_score, s.search_scored);
}

// getmove found no move: the game is over for the side that was to move.
static SearchDoneAction no_move_result() {
    engine_result = adjudicate_last_search();
    const bool dxp = gui_mode == DXP_MODE;
    if (gui_mode == AUTOPLAY_MODE) set_gui_mode(NORMAL_MODE);
    show_string(IDS_GAME_OVER, "Game over");
    return dxp ? SEARCH_DONE_SEND_GAME_END : SEARCH_DONE_NOTHING;
}

SearchDoneAction search_done() {
    // Cleared before the first return, so whichever way the function ends, the next poll does not
    // take the same result again.
    search_result_ready.store(0, std::memory_order_release);
    if (egdb_current_state() == EGDB_INIT_FAILED && settings.wld_enable) {
        char text[512];
        load_text(IDS_EGDB_NOT_IN_USE,
                  "Velmora is not using an endgame database, but you have this Enabled in the Options Menu.  "
                  "If you were expecting an endgame db to be used, then you should check your settings under "
                  "the menu Options, Endgame db and hashtable. You may have the wrong \"Directory\" entered, or "
                  "your machine may not have enough RAM for the Cache size and Hashtable size you entered.",
                  text, sizeof text);
        ui_message_box(text, "Error", MESSAGE_ERROR);
    }
    const bool ponder = ponder_search_running.load(std::memory_order_acquire) != 0;
    if (settings.sound && !ponder) ui_play_sound("start.wav");
    // The exchange reads and clears the mark in one step, so one abort drops one result and the
    // next search is not affected.
    if (this_search_aborted.exchange(0, std::memory_order_acq_rel)) return SEARCH_DONE_NOTHING;
    if (!ponder) {
        char text[GETMOVE_TEXT_SIZE];
        read_search_info_text(text, sizeof text);
        ui_status_text(text);
    }
    if (is_analysis_mode(gui_mode) || gui_mode == SETUP_MODE) return SEARCH_DONE_NOTHING;
    if (is_game_analysis_mode(gui_mode)) return SEARCH_DONE_ANALYSIS_STEP;
    if (ponder) {
        // The result itself stays in last_search(); answer_opponents_move compares its root with
        // the board once the opponent has moved.
        ponder_result_ready.store(1, std::memory_order_release);
        return SEARCH_DONE_NOTHING;
    }
    // getmove found no legal move: its result is the root itself.
    const LastSearch& last = last_search();
    if (last.search_result == last.search_root) return no_move_result();
    PlayedMove& move = played_move;
    if (!identify_move(move)) {
        ui_message_box("Cannot match moves on return from search.", "Error", MESSAGE_ERROR);
        return SEARCH_DONE_NOTHING;
    }
    engine_result = adjudicate_last_search();
    clock_engine_moved();
    const bool dxp = gui_mode == DXP_MODE;
    if (!dxp) ui_highlight_squares(bit_to_square(move.from), bit_to_square(move.to));
    current_position = last.search_result;
    // The side changes before the history entry is made, because an entry carries the side to move
    // in its position.
    set_side_to_move(side_to_move ^ 1);
    addto_game_history(current_position, side_to_move, 0);
    update_game_window();
    // The peer is sent the move before the next ponder search starts.
    if (dxp) return SEARCH_DONE_SEND_MOVE;
    ui_redraw_board();
    // This needs the new position and side in place, as the prediction is made from them. Coming
    // before the pause, it lets a ponder search run during the 500 ms in which the move stays
    // framed.
    start_ponder_search();
    ui_pause_ms(SEARCH_DONE_PAUSE_MS);
    ui_highlight_squares(0, 0);
    ui_redraw_board();
    return gui_mode == AUTOPLAY_MODE ? autoplay_next() : SEARCH_DONE_NOTHING;
}
