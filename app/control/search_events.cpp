/*
 * Connects the search flags to what the program does next. The poll shows a running search's line,
 * and for a ready result lets search_done decide and carry_out act on the decision. An opponent's
 * move is answered according to the state of the search: a ponder search on the right position is
 * converted, a held result is played, and anything else leads to a new search.
 */
#include "app/control/search_events.h"

#include "app/control/analysis.h"
#include "app/control/dxp_flow.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/pondering.h"
#include "app/control/search_start.h"
#include "app/control/search_thread.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/hooks/ui_effects.h"
#include "app/res/resource.h"

void carry_out(SearchDoneAction action) {
    switch (action) {
    case SEARCH_DONE_NEXT_SEARCH: start_search(); break;
    case SEARCH_DONE_ANALYSIS_STEP: analysis_next_move(); break;
    case SEARCH_DONE_SEND_MOVE: {
        const PlayedMove& m = played_move;
        if (dxp_send_move_or_gameend(m.from, m.to, m.paths, m.captured, m.capture_index) == 0) start_ponder_search();
        ui_highlight_squares(0, 0);
        ui_redraw_board();
        break;
    }
    // Empty squares and no paths: there is no move to send, only the end of the game.
    case SEARCH_DONE_SEND_GAME_END: dxp_send_move_or_gameend(0, 0, nullptr, 0, 0); break;
    default: break;
    }
}

void poll_search() {
    if (search_running.load(std::memory_order_acquire)) {
        if (!ponder_search_running.load(std::memory_order_acquire)) {
            char text[GETMOVE_TEXT_SIZE];
            read_search_info_text(text, sizeof text);
            ui_status_text(text);
            dxp_send_search_info(1);
        }
        // The flag is read again because the search may have finished while its line was shown;
        // its result is then handled in this poll, not the next.
        if (search_running.load(std::memory_order_acquire)) return;
    }
    if (search_result_ready.load(std::memory_order_acquire)) {
        // A result for a start that a newer one replaced is never used.
        if (!take_search_result()) {
            search_result_ready.store(0, std::memory_order_release);
            return;
        }
        if (!ponder_search_running.load(std::memory_order_acquire)) dxp_send_search_info(0);
        carry_out(search_done());
    }
}

// start_search clears `this_search_aborted`, which still belongs to the old search until that one
// is idle, so the wait has to come between the stop and the start.
static void stop_wait_and_start() {
    stop_search();
    wait_search_idle();
    ui_redraw_board();
    start_search();
}

bool answer_opponents_move() {
    if (search_running.load(std::memory_order_acquire)) {
        // The root of the ponder search is the position after the predicted reply, so equality
        // means that the prediction came true.
        if (ponder_search_running.load(std::memory_order_acquire) && current_position == last_search().search_root) {
            change_ponder_to_normal_search();
            ui_redraw_board();
            ui_post_toolbar_image(IDM_START_STOP, TOOLBAR_IMAGE_STOP);
            return false;
        }
        stop_wait_and_start();
        return false;
    }
    if (ponder_result_ready.load(std::memory_order_acquire) && last_search().search_root == current_position) {
        ui_redraw_board();
        // With the flag still set, search_done would hold the result once more instead of playing
        // it.
        ponder_search_running.store(0, std::memory_order_release);
        carry_out(search_done());
        return false;
    }
    wait_search_idle();
    start_search();
    return true;
}

void after_user_move() {
    addto_game_history(current_position, side_to_move, 0);
    update_game_window();
    ui_redraw_board();
    ui_highlight_squares(0, 0);

    if (gui_mode == NORMAL_MODE) {
        // The opponent is charged before the answer, which can start the engine's time at once.
        charge_opponent_time();
        if (!answer_opponents_move()) return;
    } else if (is_analysis_mode(gui_mode)) {
        if (search_running.load(std::memory_order_acquire)) stop_search();
        wait_search_idle();
        start_search();
    }
    ui_pause_ms(AFTER_USER_MOVE_PAUSE_MS);
    ui_redraw_board();
}
