#include "app/control/search_done.h"

#include <cstdlib>

#include "app/control/analysis.h"
#include "app/control/dxp_link.h"
#include "app/control/engine_control.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/pondering.h"
#include "app/control/search_thread.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/hooks/ui_effects.h"
#include "app/settings/settings.h"
#include "base/text.h"
#include "engine/capture_path.h"
#include "engine/egdb_state.h"

u32 engine_result = ADJUDICATION_GOES_ON;
u32 adjudication_draw_count;

bool is_drawish_score(i32 score) { return (score & 1) != 0 && std::abs(score) <= 7; }

void reset_adjudication() { adjudication_draw_count = 0; }

static u32 black_wins(Color engine) { return engine == BLACK ? ADJUDICATION_ENGINE_WINS : ADJUDICATION_ENGINE_LOSES; }
static u32 white_wins(Color engine) { return engine == WHITE ? ADJUDICATION_ENGINE_WINS : ADJUDICATION_ENGINE_LOSES; }

static bool move_limit_reached() {
    if (settings2.match_incremental_time) return clock_moves_played >= 130;
    return (i64)clock_moves_played >= (i64)settings.control_moves - 1;
}

u32 adjudicate_result(const Position& root, Color engine, i32 score, i32 scored) {
    if (!root.black) return white_wins(engine);
    if (!root.white) return black_wins(engine);
    if (score >= 3999) return black_wins(engine);
    if (score <= -3999) return white_wins(engine);
    if (move_limit_reached()) {
        if (score > 2000) return black_wins(engine);
        if (score < -2000) return white_wins(engine);
        if (scored && score >= 1500) return black_wins(engine);
        if (scored && score <= -1500) return white_wins(engine);
    }
    if (popcount64(root.black | root.white) <= 16) {
        if (!scored) return adjudication_draw_count >= DRAW_COUNT_LIMIT ? ADJUDICATION_DRAW : ADJUDICATION_GOES_ON;
        if (is_drawish_score(score)) {
            ++adjudication_draw_count;
            return adjudication_draw_count >= DRAW_COUNT_LIMIT ? ADJUDICATION_DRAW : ADJUDICATION_GOES_ON;
        }
    }
    adjudication_draw_count = 0;
    return ADJUDICATION_GOES_ON;
}

// The squares the engine's move left and reached, and what DamExchange is
// sent. Returns false when the result is no legal move of the root.
struct PlayedMove {
    u64 from;
    u64 to;
    int captured;
    int capture_index;
    MoveList list;
    CapturePath paths[MAX_MOVES];
};

static bool identify_move(PlayedMove& m) {
    const Color mover = search_root_side;
    int n = gen_captures_with_paths(search_root, m.list, mover, m.paths);
    if (n == 0) {
        m.captured = 0;
        m.capture_index = 0;
        move_from_to_bits(0, 0, mover, search_root, MoveList{1, {search_result}}, nullptr, m.from, m.to);
        return true;
    }
    int found = -1;
    for (int i = 0; i < n && found < 0; ++i)
        if (m.list.moves[i] == search_result) found = i;
    m.capture_index = found < 0 ? 0 : found;
    m.captured = m.paths[m.capture_index].steps;
    move_from_to_bits(m.captured, m.capture_index, mover, search_root, m.list, m.paths, m.from, m.to);
    return found >= 0;
}

static void show_string(u32 id, const char* english) {
    char text[128];
    load_text(id, english, text, sizeof text);
    ui_status_text(text);
}

static void autoplay_next() {
    MoveList list;
    if (generate_legal_moves(list) == 0) {
        set_gui_mode(NORMAL_MODE);
        show_string(133, "Game over");
    } else if (engine_result == ADJUDICATION_DRAW && popcount64(current_position.black | current_position.white) <= 6) {
        set_gui_mode(NORMAL_MODE);
        show_string(134, "Draw declared");
    } else {
        start_search();
    }
}

// getmove found no move: the game is over for the side that was to move.
static void no_move_result() {
    engine_result = adjudicate_result(search_root, search_root_side, search_score, search_scored);
    if (gui_mode == DXP_MODE) dxp_send_move_or_gameend(0, 0, nullptr, 0, 0);
    if (gui_mode == AUTOPLAY_MODE) set_gui_mode(NORMAL_MODE);
    show_string(133, "Game over");
}

void search_done() {
    search_result_ready.store(0, std::memory_order_release);
    if (egdb_state == EGDB_INIT_FAILED && settings.wld_enable) {
        char text[512];
        load_text(132,
                       "Velmora is not using an endgame database, but you have this Enabled in the Options Menu.  "
                       "If you were expecting an endgame db to be used, then you should check your settings under "
                       "the menu Options, Endgame db and hashtable. You may have the wrong \"Directory\" entered, or "
                       "your machine may not have enough RAM for the Cache size and Hashtable size you entered.",
                       text, sizeof text);
        ui_message_box(text, "Error", MESSAGE_ERROR);
    }
    const bool ponder = ponder_search_running.load(std::memory_order_acquire) != 0;
    if (settings.sound && !ponder) ui_play_sound("start.wav");
    if (this_search_aborted.exchange(0, std::memory_order_acq_rel)) return;
    if (!ponder) {
        char text[GETMOVE_TEXT_SIZE];
        read_search_info_text(text, sizeof text);
        ui_status_text(text);
    }
    if (is_analysis_mode(gui_mode) || gui_mode == SETUP_MODE) return;
    if (is_game_analysis_mode(gui_mode)) {
        analysis_next_move();
        return;
    }
    if (ponder) {
        ponder_result_ready.store(1, std::memory_order_release);
        return;
    }
    // getmove found no legal move: its result is the root itself.
    if (search_result == search_root) {
        no_move_result();
        return;
    }
    static PlayedMove move;
    if (!identify_move(move)) {
        ui_message_box("Cannot match moves on return from search.", "Error", MESSAGE_ERROR);
        return;
    }
    engine_result = adjudicate_result(search_root, search_root_side, search_score, search_scored);
    clock_engine_moved();
    const bool dxp = gui_mode == DXP_MODE;
    if (!dxp) ui_highlight_squares(bit_to_square(move.from), bit_to_square(move.to));
    current_position = search_result;
    set_side_to_move(side_to_move ^ 1);
    addto_game_history(current_position, side_to_move, 0);
    update_game_window();
    if (!dxp) {
        ui_redraw_board();
        start_ponder_search();
        ui_pause_ms(SEARCH_DONE_PAUSE_MS);
    } else if (dxp_send_move_or_gameend(move.from, move.to, move.paths, move.captured, move.capture_index) == 0) {
        start_ponder_search();
    }
    ui_highlight_squares(0, 0);
    ui_redraw_board();
    if (gui_mode == AUTOPLAY_MODE) autoplay_next();
}
