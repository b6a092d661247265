/*
 * Carries out the user's commands that change the game, the mode or the engine's work. Most follow
 * one order: refuse during DamExchange play, stop the search and wait until it is idle, then
 * change the mode or the game, and last refresh the display or start a new search. Commands that
 * replace the game also discard the search's result and reset the adjudication, because the count
 * of drawish scores belongs to the old game.
 */
#include "app/control/control_commands.h"

#include <cstdio>

#include "app/control/adjudication.h"
#include "app/control/analysis.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/search_start.h"
#include "app/control/search_thread.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/pdn_commands.h"
#include "app/hooks/ui_effects.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "base/text.h"
#include "base/text_ids.h"

static void clear_highlights() { ui_highlight_squares(0, 0); }

// Stop, discard and wait: the game is about to change under the search.
static void discard_and_wait() {
    stop_and_discard_search(true);
    wait_search_idle();
}

// For commands that keep the game on the board: unlike discard_and_wait(), this does not ask for
// the result to be discarded.
static void stop_and_wait() {
    stop_search();
    wait_search_idle();
}

void new_game_command() {
    if (gui_mode == DXP_MODE) return;
    discard_and_wait();
    end_analysis();
    game_clock_control(CLOCK_RESET);
    new_game();
    reset_adjudication();
    char text[64];
    load_text(IDS_NEW_GAME, "New game", text, sizeof text);
    ui_status_text(text);
    clear_highlights();
    ui_redraw_board();
}

int prepare_load() {
    if (gui_mode == DXP_MODE) return 1;
    discard_and_wait();
    end_analysis();
    game_clock_control(CLOCK_RESET);
    reset_adjudication();
    return 0;
}

void load_command() {
    if (prepare_load() != 0) return;
    // prepare_load() has ended the analysis by now, so it holds no pointer into the list freed
    // here.
    free_pdn_games(pdn_games);
    pdn_games = nullptr;
    load_pdn_game();
    clear_highlights();
    ui_redraw_board();
}

void paste_command() {
    if (gui_mode == DXP_MODE) return;
    discard_and_wait();
    end_analysis();
    paste_from_clipboard();
    game_clock_control(CLOCK_RESET);
    reset_adjudication();
    clear_highlights();
}

void setup_mode_command() {
    if (gui_mode == DXP_MODE) return;
    // The command is a switch: used again in setup mode it returns to Normal mode, and the board
    // as edited becomes the start of the game.
    if (gui_mode == SETUP_MODE) {
        set_gui_mode(NORMAL_MODE);
        set_game_start_position(current_position, side_to_move);
        clear_highlights();
        update_game_window();
        return;
    }
    stop_and_wait();
    set_gui_mode(SETUP_MODE);
    clear_highlights();
}

void clear_board_command() {
    if (gui_mode == DXP_MODE) return;
    discard_and_wait();
    set_gui_mode(SETUP_MODE);
    clear_highlights();
    clear_current_position();
    ui_redraw_board();
}

int prepare_reset_settings() {
    if (gui_mode == DXP_MODE) {
        // The defaults would replace the game's time control and discard the
        // engine's search, and the peer would wait for a move for ever.
        char text[192];
        load_text(IDS_RESET_SETTINGS_REFUSED,
                  "Reset settings to default is not available during DamExchange play; terminate the connection first.",
                  text, sizeof text);
        char line[200];
        snprintf(line, sizeof line, "%s\n", text);
        ui_dxp_pane_text(line, false);
        return 1;
    }
    // The search has to be idle before the caller replaces the settings.
    discard_and_wait();
    end_analysis();
    clear_highlights();
    return 0;
}

void normal_mode_command() {
    if (gui_mode == DXP_MODE) return;
    stop_and_wait();
    set_gui_mode(NORMAL_MODE);
}

void analysis_mode_command(bool allscores) {
    if (gui_mode == DXP_MODE) return;
    stop_and_wait();
    set_gui_mode(allscores ? ANALYSIS_ALLSCORES_MODE : ANALYSIS_MODE);
    game_clock_control(CLOCK_RESET);
    // The time setting is changed before start_search() below, so the analysis search starts
    // without the game clock's limit.
    if (settings.use_game_clock == 1) {
        char text[128], caption[64];
        load_text(IDS_TIME_CHANGED_TO_INFINITE, "Search time was changed from Game time to Infinite.", text, sizeof text);
        load_text(IDS_INFO, "Info", caption, sizeof caption);
        ui_message_box(text, caption, MESSAGE_PLAIN);
        set_time_per_move(IDM_TIME_INFINITE);
    }
    start_search();
}

void two_players_command() {
    if (gui_mode == DXP_MODE) return;
    stop_and_wait();
    set_gui_mode(TWO_PLAYERS_MODE);
}

void autoplay_command() {
    if (gui_mode == DXP_MODE) return;
    stop_and_wait();
    set_gui_mode(AUTOPLAY_MODE);
    start_search();
}

void start_stop_command() {
    // A search on the engine's own move is just stopped. Pondering does not count as one: in
    // Normal mode the code below stops it and starts a real search instead.
    if (search_running.load(std::memory_order_acquire) && !ponder_search_running.load(std::memory_order_acquire)) {
        stop_search();
        clear_highlights();
        return;
    }
    if (gui_mode == NORMAL_MODE) {
        if (search_running.load(std::memory_order_acquire)) stop_search();
        wait_search_idle();
        start_search();
    } else if (is_analysis_mode(gui_mode)) {
        start_search();
    }
    clear_highlights();
}

void navigation_command(u32 command) {
    // Compares by order in the mode enumeration: modes placed after ANALYSIS_ALLSCORES_MODE do not
    // navigate.
    if (gui_mode > ANALYSIS_ALLSCORES_MODE) return;
    stop_search();
    // Marks the search as aborted, so that its move is not played into the position navigated to.
    this_search_aborted.store(1, std::memory_order_release);
    wait_search_idle();
    clear_highlights();
    int rc = 1;
    switch (command) {
    // Positions count from 1 here: in a history of length 5, the start is 1 and the end is 5.
    case IDM_BACK_TO_START: rc = move_in_game_history(1); break;
    case IDM_BACK_ONE_MOVE: rc = move_in_game_history(game_history_current - 1); break;
    case IDM_FORWARD_ONE_MOVE: rc = move_in_game_history(game_history_current + 1); break;
    case IDM_FORWARD_TO_END: rc = move_in_game_history(game_history_length); break;
    default: return;
    }
    // The engine's move count follows single steps that succeeded. After a step back the side to
    // move is the one whose move was undone; after a step forward it is the opponent of the side
    // that moved. With the engine White and 12 moves counted, taking back a White move gives 11,
    // and replaying it gives 12 again. The test for more than 0 keeps the count from going below
    // zero.
    if (rc == 0 && game_clock_running()) {
        if (command == IDM_BACK_ONE_MOVE && game_clock.engine_side.load() == side_to_move && game_clock.clock_moves_played > 0)
            --game_clock.clock_moves_played;
        if (command == IDM_FORWARD_ONE_MOVE && game_clock.engine_side.load() != side_to_move) ++game_clock.clock_moves_played;
    }
    update_game_window();
    // A ponder result belongs to the position just left.
    ponder_result_ready.store(0, std::memory_order_release);
    if (is_analysis_mode(gui_mode)) start_search();
}

void clock_start_command() {
    if (gui_mode == NORMAL_MODE || gui_mode == DXP_MODE) game_clock_control(CLOCK_START);
}

void side_to_move_command() {
    // A running search, pondering included, makes this command do nothing; it is not stopped as in
    // the other commands.
    if (gui_mode == DXP_MODE || search_running.load(std::memory_order_acquire)) return;
    set_side_to_move(side_to_move ^ 1);
    // The same board with the other side to move is a new starting point, so the game begins again
    // from here.
    set_game_start_position(current_position, side_to_move);
    ponder_result_ready.store(0, std::memory_order_release);
    update_game_window();
    reset_adjudication();
}
