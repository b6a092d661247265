/*
 * Starts a search from the current game: old flags are cleared, the mode is checked, time is
 * allocated, and a request is built and handed over. The clock steps around the hand-over depend
 * on the mode. Ponder searches use the same request builder with their own root, side and time,
 * but skip start_search, which would clear their flag.
 */
#include "app/control/search_start.h"

#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/time_allocation.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/repetition_history.h"
#include "app/hooks/ui_effects.h"
#include "app/settings/settings.h"

static int pieces_on_board() { return popcount64(current_position.black | current_position.white); }

// The modes that search nothing say so; a search in Normal mode is the
// engine's move for the side to move.
static bool mode_searches(u32 mode) {
    switch (mode) {
    case TWO_PLAYERS_MODE:
        ui_message_box("start_search() called in TWO_PLAYERS_MODE", "Error", MESSAGE_ERROR);
        return false;
    case SETUP_MODE:
        ui_message_box("start_search() called in SETUP_MODE", "Error", MESSAGE_ERROR);
        return false;
    case NORMAL_MODE:
    case ANALYSIS_MODE:
    case ANALYSIS_ALLSCORES_MODE:
    case AUTOPLAY_MODE:
    case DXP_MODE:
    case ANALYZE_GAME_MODE:
    case ANALYZE_PDN_MODE:
    case ANALYZE_GAME_ALLSCORES_MODE:
    case ANALYZE_PDN_ALLSCORES_MODE: return true;
    default:
        ui_message_box("start_search() called and gui_mode is undefined", "Error", MESSAGE_ERROR);
        return false;
    }
}

int start_search() {
    // These are cleared even if the start is then refused, so a held ponder result is lost either
    // way.
    ponder_search_running.store(0, std::memory_order_release);
    this_search_aborted.store(0, std::memory_order_release);
    ponder_result_ready.store(0, std::memory_order_release);
    // Without a search thread nothing would ever answer.
    if (!search_thread_exists()) return START_SEARCH_REFUSED;

    if (!mode_searches(gui_mode)) return START_SEARCH_REFUSED;
    // The allocation reads the engine's used time: the engine's side first.
    if (gui_mode == NORMAL_MODE) game_clock.engine_side.store(side_to_move);
    const SearchTime time = search_time_for_mode(gui_mode, pieces_on_board());
    if (gui_mode == DXP_MODE) game_clock_control(CLOCK_START);
    SearchRequest req = build_search_request(current_position, side_to_move, time, false);
    // Drops a result still waiting from an earlier search. After the hand-over this store could
    // wipe out the new search's own result.
    if (gui_mode == NORMAL_MODE) search_result_ready.store(0, std::memory_order_release);
    hand_over_search(req);

    if (gui_mode == NORMAL_MODE) {
        charge_opponent_time();
        game_clock_control(CLOCK_START);
    }
    return START_SEARCH_OK;
}

// The repetition history comes from the global game history, not from `root`, so `root` must
// already be its current entry. That is why a ponder start enters its prediction before calling
// this.
SearchRequest build_search_request(const Position& root, Color side, const SearchTime& time, bool ponder) {
    SearchRequest req{};
    build_repetition_history(req.repetition_history);
    req.root = root;
    req.side = side;
    req.time = time;
    req.hashtable_threads = settings.search_threads;
    req.ponder = ponder ? 1 : 0;
    return req;
}

void build_repetition_history(std::vector<RepetitionRecord>& out) {
    // The current index is passed, not the length: after a step back, later entries can still lie
    // beyond the position being searched.
    build_game_repetition_history(game_history, game_history_current, out);
}
