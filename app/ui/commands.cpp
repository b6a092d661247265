/*
 * Carries out the command ids of the main window. frame_command drops ids outside its range, gives
 * the fixed times to set_time_per_move and sends the rest through one switch to dialogs, control
 * functions or a change in settings. Branches that change an option write it to the settings
 * record first and then refresh what depends on it, such as a menu mark, the board or the engine.
 * The record itself is saved here only by the save now command.
 */
#include "app/ui/commands.h"

#include <shellapi.h>

#include <cstdio>
#include <string>

#include "app/control/analysis.h"
#include "app/control/control_commands.h"
#include "app/control/dxp_flow.h"
#include "app/control/dxp_match.h"
#include "app/control/engine_options.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/move_entry.h"
#include "app/game/pdn_commands.h"
#include "app/lang/languages.h"
#include "app/paths/paths.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "app/ui/board_window.h"
#include "app/ui/dialogs.h"
#include "app/ui/frame_windows.h"
#include "app/ui/menus.h"
#include "app/ui/pane_refresh.h"
#include "app/ui/panes.h"
#include "app/ui/pdn_file_dialog.h"
#include "base/text_ids.h"

static bool in_dxp() { return gui_mode == DXP_MODE; }

// Shared by the book commands and the settings reset, so the engine and the book menu follow the
// record together.
static void hand_over_engine_options() {
    apply_engine_options(settings);
    update_book_menu();
}

static void reset_settings_command() {
    // A result other than 0 ends the command before any option has been touched.
    if (prepare_reset_settings() != 0) return;
    // The defaults must be in place first, because the engine options and the time below are taken
    // from the record.
    default_settings();
    reset_window_layout();
    hand_over_engine_options();
    set_time_per_move(settings.time_menu_id);
    update_sound_menu();
    update_pondering_menu();
    update_invert_menu();
    update_square_numbers_menu();
    update_save_on_exit_menu();
}

static void language_command(UINT id) {
    // The new language is selected before menus and titles are translated, so that they are not
    // filled with the old texts.
    select_language(id);
    update_language_menu();
    translate_menu();
    translate_child_titles();
    update_all_menus();
    reset_pane_caches();
    // Windows does not repaint the menu bar by itself when its items change in a window already
    // shown.
    DrawMenuBar(main_window);
}

static void toggle_pane(PaneKind pane) {
    // A reference, so the flag flipped below is the pane's own placement and not a copy.
    WindowPlacement& p = pane_placement(pane);
    if (p.visible) {
        p.visible = 0;
    } else {
        p.visible = 1;
        // The pane may have no window yet; its flag is set all the same.
        if (pane_window[pane]) BringWindowToTop(pane_window[pane]);
    }
    update_window_menu();
}

static void help_command() {
    int index = find_language_index(settings2.language_id);
    // A stored language id that is not in the table opens no help at all.
    if (index < 0) return;
    char file[PATH_NAME_SIZE + 64];
    snprintf(file, sizeof file, "%sLanguages\\%s_%s%s", program_path, "VelmoraIntlHelp", language_table[index].name,
             ".chm");
    // Without a help file for the chosen language, the name is built again from the first table
    // entry. That second file is not checked here; if it is missing too, the failure shows in the
    // result of ShellExecuteA.
    if (!file_exists(file))
        snprintf(file, sizeof file, "%sLanguages\\%s_%s%s", program_path, "VelmoraIntlHelp", language_table[0].name,
                 ".chm");
    INT_PTR result = (INT_PTR)ShellExecuteA(main_window, "open", file, nullptr, nullptr, SW_SHOWNORMAL);
    // ShellExecuteA reports success with a value above 32; the handle type it returns is only a
    // number in disguise.
    if (result <= 32) {
        // The extra 32 bytes hold the 12 characters put before the file name, so even the longest
        // name fits.
        char text[sizeof file + 32];
        snprintf(text, sizeof text, "Cannot open %s", file);
        MessageBoxA(nullptr, text, nullptr, MB_OK | MB_ICONEXCLAMATION);
    }
}

static void about_command() {
    std::string text = app_title;
    text += "\ncompiled July 4, 2018\n\n";
    text +=
        "Velmora International is made by Brevanco: a program to play, analyse and record games of "
        "international draughts.\n\n";
    text +=
        "Thanks to the draughts players who tried the program, reported what went wrong and shared their "
        "games and opening knowledge.";
    MessageBoxA(main_window, text.c_str(), "About Velmora", MB_OK);
}

// The game clock row is in the table as well but is left out here, so that its id reaches the
// switch and opens the time dialog.
static bool time_command(UINT id) {
    for (const TimeMenuRow& row : time_menu_table)
        if (row.command == id && row.command != IDM_GAME_CLOCK) return true;
    return false;
}

void frame_command(UINT id) {
    // The two ends bound everything handled below, so a new command id must lie between them or it
    // is dropped here.
    if (id < IDM_NEW_GAME || id > IDM_START_MATCH_AUTOCONNECT) return;
    if (time_command(id)) {
        // During a DXP game the id is still consumed, but the time stays as it was.
        if (!in_dxp()) set_time_per_move(id);
        return;
    }
    switch (id) {
    case IDM_NEW_GAME: new_game_command(); break;
    case IDM_LOAD:
        // The game is loaded only when the file dialog returns 0.
        if (pdn_open_dialog() == 0) load_command();
        break;
    case IDM_SAVE:
        // The file dialog appears only after the game info dialog has returned 1, and the game is
        // appended only when both went through.
        if (show_game_info_dialog(main_window) == 1 && pdn_save_dialog() == 0) append_game_to_pdn_file();
        break;
    case IDM_PDN_HEADER: show_game_info_dialog(main_window); break;
    case IDM_GAME_CLOCK: show_game_time_dialog(main_window); break;
    case IDM_EGDB_OPTIONS: show_egdb_options_dialog(main_window); break;
    case IDM_PARALLEL_SEARCH: show_parallel_search_dialog(main_window); break;
    case IDM_ANALYZE_GAME: analyze_game_command(false); break;
    case IDM_ANALYZE_GAME_ALLSCORES: analyze_game_command(true); break;
    case IDM_ANALYZE_PDN: analyze_pdn_command(false); break;
    case IDM_ANALYZE_PDN_ALLSCORES: analyze_pdn_command(true); break;
    case IDM_CANCEL_ANALYZE: cancel_analyze_command(); break;
    case IDM_RESET_SETTINGS: reset_settings_command(); break;
    case IDM_SAVE_SETTINGS_NOW: save_settings(); break;
    case IDM_SAVE_SETTINGS_ON_EXIT:
        settings.save_on_exit = !settings.save_on_exit;
        update_save_on_exit_menu();
        break;
    // Posting WM_CLOSE sends this command down the same path as closing the window by its frame.
    case IDM_EXIT: PostMessageA(main_window, WM_CLOSE, 0, 0); break;
    case IDM_SETUP_MODE: setup_mode_command(); break;
    case IDM_CLEAR_BOARD: clear_board_command(); break;
    case IDM_PASTE: paste_command(); break;
    case IDM_COPY_GAME: copy_game_to_clipboard(); break;
    case IDM_COPY_POSITION: copy_position_to_clipboard(); break;
    case IDM_INVERT_BOARD:
        // The board counts as inverted only when the value is exactly 1, so any other value
        // becomes 1 and not 0.
        settings.invert_board = settings.invert_board == 1 ? 0 : 1;
        update_invert_menu();
        draw_board(current_position);
        break;
    case IDM_SQUARE_NUMBERS:
        settings.square_numbers = !settings.square_numbers;
        update_square_numbers_menu();
        // This only marks the window for repainting, which follows with the next WM_PAINT, while
        // inverting the board draws at once.
        repaint_board_window();
        break;
    case IDM_CLOCK_START: clock_start_command(); break;
    case IDM_CLOCK_STOP: game_clock_control(CLOCK_STOP); break;
    case IDM_CLOCK_RESET: game_clock_control(CLOCK_RESET); break;
    case IDM_MODE_NORMAL: normal_mode_command(); break;
    case IDM_MODE_ANALYSIS: analysis_mode_command(false); break;
    case IDM_MODE_ANALYSIS_ALLSCORES: analysis_mode_command(true); break;
    case IDM_MODE_TWO_PLAYERS: two_players_command(); break;
    case IDM_MODE_AUTOPLAY: autoplay_command(); break;
    case IDM_BOOK_BEST:
    case IDM_BOOK_GOOD:
    case IDM_BOOK_ALL:
    case IDM_BOOK_OFF: {
        settings.book_mode = book_mode_of_command(id);
        // Writing the record alone would not reach the engine, so the new book mode is handed over
        // right away.
        hand_over_engine_options();
        break;
    }
    case IDM_PONDERING:
        settings.pondering = !settings.pondering;
        update_pondering_menu();
        break;
    case IDM_SOUND:
        settings.sound = !settings.sound;
        update_sound_menu();
        break;
    case IDM_LANGUAGE_ENGLISH:
    case IDM_LANGUAGE_DUTCH:
    case IDM_LANGUAGE_FRENCH:
    case IDM_LANGUAGE_ITALIAN:
    case IDM_LANGUAGE_PORTUGESE:
    case IDM_LANGUAGE_RUSSIAN: language_command(id); break;
    case IDM_WINDOW_CLOCK: toggle_pane(PANE_CLOCK); break;
    case IDM_WINDOW_GAME: toggle_pane(PANE_GAME); break;
    case IDM_WINDOW_STATUS: toggle_pane(PANE_STATUS); break;
    case IDM_WINDOW_PONDER: toggle_pane(PANE_PONDER); break;
    case IDM_WINDOW_DXP: toggle_pane(PANE_DXP); break;
    case IDM_FONT: choose_font(); break;
    case IDM_BACKGROUND_WHITE:
    case IDM_BACKGROUND_GRAY:
        // Both background commands share this branch, and the id decides the value: gray stores 1,
        // white stores 0.
        settings.background_gray = id == IDM_BACKGROUND_GRAY ? 1 : 0;
        apply_background_colour();
        break;
    case IDM_RESET_WINDOWS: reset_window_layout(); break;
    case IDM_HELP: help_command(); break;
    case IDM_ABOUT: about_command(); break;
    case IDM_START_STOP: start_stop_command(); break;
    case IDM_BACK_TO_START:
    case IDM_BACK_ONE_MOVE:
    case IDM_FORWARD_ONE_MOVE:
    case IDM_FORWARD_TO_END: navigation_command(id); break;
    case IDM_SIDE_TO_MOVE: side_to_move_command(); break;
    case IDM_MAKE_DXP_CONNECTION:
        // The dialog opens only while no connection exists or is being made; in another state the
        // command does nothing.
        if (dxp_connection_state.load() == CONNECTION_IDLE) show_connect_dialog(main_window);
        break;
    case IDM_WAIT_DXP_CONNECTION: wait_for_dxp_connection_command(); break;
    case IDM_START_MATCH: show_match_dialog(main_window); break;
    case IDM_START_MATCH_AUTOCONNECT:
        // The match starts only when the connecting call returned 0.
        if (connect_to_dxp_host() == 0) start_match();
        break;
    case IDM_TERMINATE_CONNECTION: terminate_connection_command(); break;
    // An id inside the range but without a case is ignored.
    default: break;
    }
}
