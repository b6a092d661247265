/*
 * Walks a list of games position by position, one search at a time. Both Analyze commands stop the
 * engine, set the mode and reach start_analyze_pdn(), which starts the first search and returns.
 * After each search analysis_next_move() stores the search text as a comment node, steps to the
 * next position and searches again; at a game's end it saves that game and begins the next. The
 * walk's state lives in one static struct that points into pdn_games, so it must be forgotten
 * before that list is freed.
 */
#include "app/control/analysis.h"

#include <cstdio>
#include <filesystem>

#include "app/control/adjudication.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/search_start.h"
#include "app/control/search_thread.h"
#include "app/game/game_state.h"
#include "app/game/pdn_commands.h"
#include "app/game/pdn_replay.h"
#include "app/game/pdn_write.h"
#include "app/hooks/ui_effects.h"
#include "app/hooks/ui_queries.h"
#include "app/paths/paths.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "base/text.h"
#include "base/text_ids.h"

// The running analysis: where it is in which game of the list.
struct Analysis {
    // The list it walks; null when none runs.
    PdnNode** analysed_games;
    // It lives only in the mode it was started in: once the mode has
    // changed, whatever frees its game list cannot leave it pointing into
    // freed nodes.
    u32 analysed_mode_change;
    // Counts from 0 and indexes pdn_games.
    i32 analysis_game_index;
    PdnNode* analysis_next_node;  // null while a game's last position is searched
    PdnNode* analysis_last_node;  // null at the start of a game
    GameHistoryEntry analysis_entry;  // the game replayed up to the position searched
};

static Analysis analysis;

void analysis_file_name(char* buffer, size_t size) {
    snprintf(buffer, size, "%s%s%s.txt", program_data_path, "analysis", instance_suffix);
}

// Comparing the list pointers is not enough, since a new list may be allocated at the address of a
// freed one; the count of mode changes tells the two apart.
bool analysis_active() {
    return analysis.analysed_games != nullptr && analysis.analysed_games == pdn_games &&
           is_game_analysis_mode(gui_mode) && analysis.analysed_mode_change == gui_mode_changes();
}

void forget_analysis() {
    analysis.analysed_games = nullptr;
    analysis.analysis_next_node = nullptr;
    analysis.analysis_last_node = nullptr;
}

// The mode is left alone when it is not an analysis mode, so commands can call this whether or not
// an analysis runs.
void end_analysis() {
    forget_analysis();
    if (is_game_analysis_mode(gui_mode)) set_gui_mode(NORMAL_MODE);
}

static void show_entry_on_board() {
    current_position = analysis.analysis_entry.position;
    set_side_to_move(analysis.analysis_entry.side);
}

static void begin_game(int index) {
    analysis.analysis_game_index = index;
    analysis.analysis_last_node = nullptr;
    // Fills analysis_entry with the game's start and returns the node to go on from;
    // show_entry_on_board() reads that entry, so it must come after.
    analysis.analysis_next_node = game_start_position(pdn_games[index], analysis.analysis_entry);
    show_entry_on_board();
    set_game_start_position(current_position, side_to_move);
}

static void search_this_position() {
    update_game_window();
    ui_redraw_board();
    start_search();
}

void start_analyze_pdn() {
    if (!pdn_games || !pdn_games[0]) {
        forget_analysis();
        set_gui_mode(NORMAL_MODE);
        return;
    }
    analysis.analysed_games = pdn_games;
    // The mode must already be set when this is recorded: a later change would make
    // analysis_active() false and end the walk at its first step.
    analysis.analysed_mode_change = gui_mode_changes();
    reset_adjudication();
    begin_game(0);
    char file[PATH_NAME_SIZE];
    analysis_file_name(file, sizeof file);
    // A file left by an earlier analysis goes now, so a cancelled run does not leave old results
    // under this name.
    std::remove(file);
    search_this_position();
}

static void out_of_memory() {
    ui_message_box("Cannot allocate memory from heap!", nullptr, MESSAGE_WARNING);
    end_analysis();
    // end_analysis() resets the mode only from an analysis mode; this covers the others.
    set_gui_mode(NORMAL_MODE);
}

// Wraps the one game in a list of its own, so that it takes the same path as a PDN file.
void start_analyze_game(PdnNode* game) {
    forget_analysis();
    free_pdn_games(pdn_games);
    pdn_games = nullptr;
    if (!game) {
        out_of_memory();
        return;
    }
    // calloc leaves the second slot null, after the one game.
    PdnNode** list = static_cast<PdnNode**>(std::calloc(2, sizeof(PdnNode*)));
    if (!list) {
        // No list holds the game yet, so it has to be freed here.
        free_pdn_game(game);
        out_of_memory();
        return;
    }
    list[0] = game;
    pdn_games = list;
    start_analyze_pdn();
}

// The nodes are linked forwards only, so the predecessor has to be looked up. Without one nothing
// is changed, and the caller still owns the comment and must place it elsewhere.
static bool insert_before(PdnNode* game, PdnNode* node, PdnNode* comment) {
    PdnNode* before = previous_pdn_node(game, node);
    if (!before) return false;
    comment->next = node;
    before->next = comment;
    return true;
}

static void insert_after(PdnNode* node, PdnNode* comment) {
    comment->next = node->next;
    node->next = comment;
}

// The position just searched is the one before analysis_next_node, so the text is attached first
// and the walk advances afterwards. A null next node means that the game's last position was
// searched, and the game is then complete.
void analysis_next_move() {
    // The list was replaced or freed under a running analysis: nothing of it
    // may be touched.
    if (!analysis_active()) {
        end_analysis();
        return;
    }
    char info[GETMOVE_TEXT_SIZE];
    read_search_info_text(info, sizeof info);
    // Two more characters than the search text, for the braces.
    char text[GETMOVE_TEXT_SIZE + 2];
    snprintf(text, sizeof text, "{%s}", info);
    PdnNode* comment = new_comment_node(text);
    if (!comment) {
        out_of_memory();
        return;
    }
    PdnNode* game = pdn_games[analysis.analysis_game_index];
    if (analysis.analysis_next_node) {
        PdnNode* next = analysis.analysis_next_node;
        const PdnNode* last = analysis.analysis_last_node;
        // A FEN node straight after a move sets up a new position, so the comment goes in front of
        // it and stays with the moves it belongs to. In all other cases, or if no predecessor is
        // found, it follows the node.
        bool before = next->type == PDN_FEN && last && last->type == PDN_MOVE && insert_before(game, next, comment);
        if (!before) insert_after(next, comment);
        analysis.analysis_last_node = next;
        // Takes analysis_entry on to the next position to search. When it returns null, the next
        // call takes the branch for the end of the game.
        analysis.analysis_next_node = next_move_node(next, analysis.analysis_entry);
        show_entry_on_board();
        addto_game_history(current_position, side_to_move, analysis.analysis_entry.setup);
    } else {
        last_pdn_node(game)->next = comment;
        char file[PATH_NAME_SIZE];
        analysis_file_name(file, sizeof file);
        const i32 index = analysis.analysis_game_index;
        // Only game 0 asks for a rewrite; for game 1 and later that would lose the games saved
        // before.
        int flags = index == 0 ? SAVE_PDN_REWRITE | SAVE_PDN_COMMENT_LINES : SAVE_PDN_COMMENT_LINES;
        OsWriteFailure why;
        if (save_pdn(file, flags, index, &why) != 0) {
            char format[256];
            load_text(IDS_CANNOT_WRITE_FILE, "Cannot write %s: %s", format, sizeof format);
            char message[PATH_NAME_SIZE + sizeof why.reason + sizeof format];
            snprintf(message, sizeof message, format, file, why.reason);
            end_analysis();
            ui_message_box(message, nullptr, MESSAGE_WARNING);
            return;
        }
        analysis.analysis_last_node = nullptr;
        // With three games, index 2 is the last: 2 + 1 >= 3 ends the analysis and opens the file.
        if (index + 1 >= count_pdn_games(pdn_games)) {
            end_analysis();
            set_gui_mode(NORMAL_MODE);
            ui_shell_open(file);
            return;
        }
        begin_game(index + 1);
    }
    search_this_position();
}

// What both Analyze commands do first: no search may go on with the game.
static void prepare_analysis() {
    stop_and_discard_search(true);
    // A result still waiting from the stopped search must not be taken for one of the analysis.
    search_result_ready.store(0, std::memory_order_release);
    wait_search_idle();
    game_clock_control(CLOCK_RESET);
    ui_highlight_squares(0, 0);
}

static void show_info(u32 text_id, const char* text, u32 caption_id, const char* caption) {
    char t[256], c[64];
    load_text(text_id, text, t, sizeof t);
    load_text(caption_id, caption, c, sizeof c);
    ui_message_box(t, c, MESSAGE_PLAIN);
}

void analyze_game_command(bool allscores) {
    if (gui_mode == DXP_MODE) return;
    prepare_analysis();
    // The start position takes one entry, so a game with a single move has length 2.
    if (game_history_length <= 1) {
        end_analysis();
        set_gui_mode(NORMAL_MODE);
        show_info(IDS_NO_MOVES_IN_GAME, "There are no moves in the current game.", IDS_INFO, "Info");
        return;
    }
    if (settings.use_game_clock) {
        show_info(IDS_ANALYZE_NEEDS_FIXED_TIME, "Select a fixed time per move for Analyze Game.", IDS_SETTINGS_CONFLICT, "Settings Conflict");
        return;
    }
    // An infinite search would not finish by itself, and the walk advances only when a search
    // ends.
    if (settings.time_menu_id == IDM_TIME_INFINITE) {
        show_info(IDS_ANALYZE_TIME_INFINITE, "Search time per move is set to Infinite.  Select a shorter time per move using the Time menu.",
                  IDS_SETTINGS_CONFLICT, "Settings Conflict");
        return;
    }
    // The current game is copied before the old list (and any analysis of it)
    // goes.
    PdnNode* game = game_history_to_pdn_game();
    end_analysis();
    set_gui_mode(allscores ? ANALYZE_GAME_ALLSCORES_MODE : ANALYZE_GAME_MODE);
    // A null game, when the copy failed, is passed on too: start_analyze_game() shows the memory
    // message for it.
    start_analyze_game(game);
}

void analyze_pdn_command(bool allscores) {
    if (gui_mode == DXP_MODE) return;
    prepare_analysis();
    if (settings.use_game_clock) {
        ui_message_box("Select a fixed time per move for Analyze Game.", "Settings Conflict", MESSAGE_PLAIN);
        return;
    }
    if (settings.time_menu_id == IDM_TIME_INFINITE) {
        ui_message_box("Search time per move is set to Infinite.  Select a shorter time per move using the Time menu.",
                       "Settings Conflict", MESSAGE_PLAIN);
        return;
    }
    // Any value but 0 leaves the loaded games as they are.
    if (ui_pdn_open_dialog() != 0) return;
    end_analysis();
    free_pdn_games(pdn_games);
    pdn_games = nullptr;
    // The size itself is not used; the error code tells a file that cannot be reached from one
    // that cannot be parsed, so each gets its own message.
    std::error_code ec;
    (void)std::filesystem::file_size(pdn_file_name, ec);
    char text[128];
    if (ec) {
        load_text(IDS_CANNOT_OPEN_PDN_FILE, "Cannot open PDN file.", text, sizeof text);
        ui_message_box(text, nullptr, MESSAGE_WARNING);
        return;
    }
    if (read_pdn_file(pdn_file_name, &pdn_games) != READ_PDN_OK) {
        load_text(IDS_ERROR_PARSING_PDN_FILE, "Error parsing PDN file.", text, sizeof text);
        ui_message_box(text, nullptr, MESSAGE_WARNING);
        return;
    }
    set_gui_mode(allscores ? ANALYZE_PDN_ALLSCORES_MODE : ANALYZE_PDN_MODE);
    start_analyze_pdn();
}

void cancel_analyze_command() {
    stop_search();
    // The search must be idle before the analysis is forgotten and the mode changes.
    wait_search_idle();
    // The unfinished game is not written; its nodes are left alone from now on.
    forget_analysis();
    set_gui_mode(NORMAL_MODE);
}
