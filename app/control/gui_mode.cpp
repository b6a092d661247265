#include "app/control/gui_mode.h"

#include <cstdio>

#include "app/control/adjudication.h"
#include "app/control/search_flags.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/hooks/ui_effects.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "engine/getmove.h"

// DamExchange searches shorter than this write nothing to the program log:
// at a few milliseconds a move the log would cost more than the search.
constexpr f64 DXP_LOGGED_SEARCH_SECONDS = 0.2;

u32 gui_mode = NORMAL_MODE;

// What set_gui_mode keeps beside the mode.
struct ModeChanges {
    u32 mode_changes;
    // The status bar's count when it was given Setup's help, which ends with
    // Setup unless another text replaced it.
    u32 setup_help_shown;
};

static ModeChanges changes;

static void restart_game_here() {
    set_game_start_position(current_position, side_to_move);
    update_game_window();
    // A position set up by hand is a new game for the draw count too.
    reset_adjudication();
}

void set_gui_mode(u32 mode) {
    if (mode == SETUP_MODE) {
        restart_game_here();
        char text[128];
        load_text(IDS_SETUP_MODE_HELP, "Setup mode: use left mouse button for black pieces, right button for white.", text,
                       sizeof text);
        ui_status_text(text);
        changes.setup_help_shown = ui_status_text_count();
    } else if (gui_mode == SETUP_MODE) {
        restart_game_here();
        if (ui_status_text_count() == changes.setup_help_shown) ui_status_text("");
    }
    if (mode != NORMAL_MODE) ponder_result_ready.store(0, std::memory_order_release);
    gui_mode = mode;
    ++changes.mode_changes;
    ui_mode_changed(mode);
}

u32 gui_mode_changes() { return changes.mode_changes; }

bool board_accepts_clicks() {
    switch (gui_mode) {
    case NORMAL_MODE: {
        const bool pondering = ponder_search_running.load(std::memory_order_acquire) != 0;
        if (pondering) return true;
        return !search_running.load(std::memory_order_acquire) &&
               !search_result_ready.load(std::memory_order_acquire);
    }
    case TWO_PLAYERS_MODE:
    case ANALYSIS_MODE:
    case ANALYSIS_ALLSCORES_MODE:
    case SETUP_MODE: return true;
    default: return false;
    }
}

bool is_game_analysis_mode(u32 mode) { return mode >= ANALYZE_GAME_MODE && mode <= ANALYZE_PDN_ALLSCORES_MODE; }

bool is_analysis_mode(u32 mode) { return mode == ANALYSIS_MODE || mode == ANALYSIS_ALLSCORES_MODE; }

u32 getmove_flags_for_mode(u32 mode, f64 search_seconds) {
    switch (mode) {
    case ANALYSIS_MODE:
        return GETMOVE_ANALYSIS;
    case ANALYSIS_ALLSCORES_MODE:
        return GETMOVE_ANALYSIS | GETMOVE_ALLSCORES;
    case ANALYZE_GAME_ALLSCORES_MODE:
    case ANALYZE_PDN_ALLSCORES_MODE:
        return GETMOVE_ALLSCORES;
    case DXP_MODE:
        return search_seconds < DXP_LOGGED_SEARCH_SECONDS ? GETMOVE_NO_LOG : 0;
    default:
        return 0;
    }
}

void gui_mode_text(u32 mode, bool follower, char* buffer, size_t size) {
    // Arrays, not pointers: the table is read-only data, with nothing to relocate.
    static const char english[][24] = {"Normal",        "2-Player",     "Analysis",
                                       "Analysis allscores", "Autoplay", "Setup",
                                       "Dxp Initiator", "Analyze game", "Analyze PDN",
                                       "Analyze game allscores", "Analyze PDN allscores"};
    static const u32 ids[] = {IDS_MODE_NORMAL,        IDS_MODE_TWO_PLAYERS,           IDS_MODE_ANALYSIS,
                              IDS_MODE_ANALYSIS_ALLSCORES, IDS_MODE_AUTOPLAY,     IDS_MODE_SETUP,
                              IDS_MODE_DXP_INITIATOR, IDS_MODE_ANALYZE_GAME,          IDS_MODE_ANALYZE_PDN,
                              IDS_MODE_ANALYZE_GAME_ALLSCORES, IDS_MODE_ANALYZE_PDN_ALLSCORES};
    if (mode > ANALYZE_PDN_ALLSCORES_MODE) {
        snprintf(buffer, size, "Unknown");
        return;
    }
    if (mode == DXP_MODE && follower) {
        load_text(IDS_MODE_DXP_FOLLOWER, "Dxp Follower", buffer, size);
        return;
    }
    load_text(ids[mode], english[mode], buffer, size);
}
