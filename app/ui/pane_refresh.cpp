/*
 * Builds the texts of three panes from the engine, game and mode state and writes them to their
 * rich edit controls. The Status and Ponder texts are compared with cached copies first, since
 * rewriting a control is costly and may flicker. Building a text and writing it are kept apart, so
 * the comparison needs no control.
 */
#include "app/ui/pane_refresh.h"

#include <cstdio>
#include <string>

#include "app/control/engine_options.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/match_record.h"
#include "app/control/search_thread.h"
#include "app/control/status_text.h"
#include "app/game/game_state.h"
#include "app/lang/languages.h"
#include "app/settings/settings.h"
#include "app/ui/panes.h"
#include "base/text_ids.h"
#include "engine/getmove.h"
#include "engine/notation.h"

static std::string status_text_cache;
static std::string ponder_text_cache;

// Counts the bytes of the move lines and the search information together, but not the line end
// added after the cut.
constexpr int PONDER_TEXT_LIMIT = 216;

static void string_of(u32 id, char* buffer, size_t size) { load_translated_string(id, buffer, size); }

const char* egdb_state_text(char* buffer, size_t size) {
    egdb_status_text(settings.wld_enable, buffer, size);
    return buffer;
}

const char* gui_mode_status_text(char* buffer, size_t size) {
    // The follower flag of the match goes along with the mode, as the wording may depend on both.
    gui_mode_text(gui_mode, match_stats.follower != 0, buffer, size);
    return buffer;
}

void reset_pane_caches() {
    status_text_cache.clear();
    ponder_text_cache.clear();
}

static void rewrite_pane(PaneKind pane, const std::string& text) {
    HWND control = pane_control(pane);
    if (!control) return;
    richedit_clear(control);
    richedit_append(control, text.c_str());
}

static std::string status_pane_text() {
    // The two buffers need to last only for this call, as the result is a string of its own.
    char state[EGDB_STATE_TEXT_SIZE], mode[64];
    return format_status_pane_text(egdb_state_text(state, sizeof state), gui_mode_status_text(mode, sizeof mode));
}

static std::string ponder_pane_text() {
    if (!settings.pondering) return {};
    char word[64], word2[64], move[MOVE_TEXT_SIZE], move2[MOVE_TEXT_SIZE], line[512];
    std::string text;
    // While pondering, the move shown is the one leading from the current position to the position
    // being searched, found by comparing the two.
    if (search_running.load() && ponder_search_running.load()) {
        string_of(IDS_PONDERING_MOVE, word, sizeof word);
        snprintf(line, sizeof line, "%s %s\r\n", word,
                 move_text_from_positions(move, current_position, last_search().search_root));
        text = line;
    } else if (ponder_result_ready.load()) {
        string_of(IDS_PONDER_MOVE, word, sizeof word);
        string_of(IDS_PONDER_RESULT, word2, sizeof word2);
        // Once a ponder result is ready there are two moves: from the current position to the
        // search's root, and from there to its result.
        const LastSearch& last = last_search();
        snprintf(line, sizeof line, "%s %s\r\n%s %s\r\n", word,
                 move_text_from_positions(move, current_position, last.search_root), word2,
                 move_text_from_positions(move2, last.search_root, last.search_result));
        text = line;
    }
    // Without a move line the search information is left out too.
    if (text.empty()) return text;
    char info[GETMOVE_TEXT_SIZE];
    read_search_info_text(info, sizeof info);
    text += info;
    // With 40 bytes of move lines and 300 of information, 216 stay and the line end makes 218.
    if (text.size() > PONDER_TEXT_LIMIT) text.resize(PONDER_TEXT_LIMIT);
    text += "\r\n";
    return text;
}

void refresh_panes() {
    std::string status = status_pane_text();
    if (status != status_text_cache) {
        status_text_cache = status;
        rewrite_pane(PANE_STATUS, status);
    }
    if (gui_mode == NORMAL_MODE || gui_mode == AUTOPLAY_MODE || gui_mode == DXP_MODE) {
        std::string ponder = ponder_pane_text();
        if (ponder != ponder_text_cache) {
            ponder_text_cache = ponder;
            rewrite_pane(PANE_PONDER, ponder);
        }
        ClockReading reading;
        // A ponder search is not reported to the clock as the engine searching.
        bool engine_searching = search_running.load() && !ponder_search_running.load();
        read_game_clock(reading, engine_searching);
        char clock[128];
        format_clock_text(reading, clock, sizeof clock);
        rewrite_pane(PANE_CLOCK, clock);
    } else if (!ponder_text_cache.empty()) {
        // Emptying the cache makes this clearing happen once after play is left, and lets the next
        // ponder text count as changed.
        ponder_text_cache.clear();
        if (HWND control = pane_control(PANE_PONDER)) richedit_clear(control);
    }
}
