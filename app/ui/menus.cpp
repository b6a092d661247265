/*
 * Brings the frame's menu into line with the program's state. Each update function reads the
 * settings, mode or connection state afresh and sets its items through check or enable, so callers
 * change the state first and then call the matching update. Translation rewrites item texts in
 * place, which loses marks and grey states, so update_all_menus has to follow it. The template
 * writer walks the same menu tree the other way, from menu to log.
 */
#include "app/ui/menus.h"

#include <cstdio>
#include <string>

#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/lang/languages.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "app/ui/frame_windows.h"
#include "app/ui/pane_windows.h"
#include "base/log.h"
#include "base/text_ids.h"
#include "dxp/connection.h"
#include "engine/options.h"

// Pairs a command with the value it stands for: a gui_mode in the first table, a book mode in the
// second.
struct MenuModeRow {
    UINT command;
    u32 mode;
};

// Modes without a row, DXP_MODE among them, leave all five items unticked; update_mode_menu
// handles SETUP_MODE by itself.
static const MenuModeRow search_mode_table[5] = {
    {IDM_MODE_NORMAL, NORMAL_MODE},
    {IDM_MODE_ANALYSIS, ANALYSIS_MODE},
    {IDM_MODE_ANALYSIS_ALLSCORES, ANALYSIS_ALLSCORES_MODE},
    {IDM_MODE_TWO_PLAYERS, TWO_PLAYERS_MODE},
    {IDM_MODE_AUTOPLAY, AUTOPLAY_MODE},
};

// Read in both directions: update_book_menu goes from the mode to the tick, book_mode_of_command
// from the command to the mode.
static const MenuModeRow book_menu_table[4] = {
    {IDM_BOOK_BEST, BOOK_BEST},
    {IDM_BOOK_GOOD, BOOK_GOOD},
    {IDM_BOOK_ALL, BOOK_ALL_KINDS},
    {IDM_BOOK_OFF, BOOK_OFF},
};

UINT book_mode_of_command(UINT command) {
    for (const MenuModeRow& row : book_menu_table)
        if (row.command == command) return row.mode;
    // A command outside the table counts as the book switched off.
    return BOOK_OFF;
}

// Null before the frame exists, which turns check and enable into no-ops, so the updates may be
// called early.
static HMENU frame_menu() { return main_window ? GetMenu(main_window) : nullptr; }

// A lookup by command searches the popups as well, so callers needn't know which submenu holds the
// item.
static void check(UINT id, bool on) {
    if (HMENU m = frame_menu()) CheckMenuItem(m, id, MF_BYCOMMAND | (on ? MF_CHECKED : MF_UNCHECKED));
}

static void enable(UINT id, bool on) {
    if (HMENU m = frame_menu()) EnableMenuItem(m, id, MF_BYCOMMAND | (on ? MF_ENABLED : MF_GRAYED));
}

void update_sound_menu() { check(IDM_SOUND, settings.sound != 0); }
void update_pondering_menu() { check(IDM_PONDERING, settings.pondering != 0); }
// Only the value 1 ticks this item, where its neighbours take anything but 0 as on.
void update_invert_menu() { check(IDM_INVERT_BOARD, settings.invert_board == 1); }
void update_square_numbers_menu() { check(IDM_SQUARE_NUMBERS, settings.square_numbers != 0); }
void update_save_on_exit_menu() { check(IDM_SAVE_SETTINGS_ON_EXIT, settings.save_on_exit != 0); }

void update_language_menu() {
    // Each entry is written, not just the chosen one, so the previous language loses its tick; the
    // other one-of-many groups work the same way.
    for (const LanguageEntry& entry : language_table) check(entry.menu_id, entry.menu_id == settings2.language_id);
}

void update_book_menu() {
    for (const MenuModeRow& row : book_menu_table) check(row.command, row.mode == settings.book_mode);
}

void update_mode_menu() {
    for (const MenuModeRow& row : search_mode_table) check(row.command, row.mode == gui_mode);
    check(IDM_SETUP_MODE, gui_mode == SETUP_MODE);
}

// Does more than tick items: it also shows or hides the pane windows. A pane being closed relies
// on this, as it only clears its visible flag and then calls here.
void update_window_menu() {
    const struct {
        PaneKind pane;
        UINT command;
    } rows[] = {{PANE_CLOCK, IDM_WINDOW_CLOCK},
                {PANE_GAME, IDM_WINDOW_GAME},
                {PANE_STATUS, IDM_WINDOW_STATUS},
                {PANE_PONDER, IDM_WINDOW_PONDER},
                {PANE_DXP, IDM_WINDOW_DXP}};
    for (const auto& row : rows) {
        bool visible = pane_placement(row.pane).visible != 0;
        check(row.command, visible);
        // The window may not exist yet; the tick is set all the same.
        if (pane_window[row.pane]) ShowWindow(pane_window[row.pane], visible ? SW_SHOW : SW_HIDE);
    }
    check(IDM_BACKGROUND_WHITE, settings.background_gray == 0);
    check(IDM_BACKGROUND_GRAY, settings.background_gray == 1);
}

void update_analyze_menu() {
    const UINT analyze[4] = {IDM_ANALYZE_GAME, IDM_ANALYZE_PDN, IDM_ANALYZE_GAME_ALLSCORES,
                             IDM_ANALYZE_PDN_ALLSCORES};
    // Setup and DXP modes grey all five items. Otherwise a running game analysis leaves only
    // Cancel enabled, and any other mode only the four that start one.
    bool blocked = gui_mode == SETUP_MODE || gui_mode == DXP_MODE;
    bool analysing = is_game_analysis_mode(gui_mode);
    for (UINT id : analyze) enable(id, !blocked && !analysing);
    enable(IDM_CANCEL_ANALYZE, !blocked && analysing);
}

void update_dxp_menu() {
    struct Items {
        bool connect, wait, terminate, match, autoconnect;
    } items;
    // The state is read once, so all five items agree even if another thread changes it meanwhile.
    switch (dxp_connection_state.load()) {
    case CONNECTION_IDLE: items = {true, true, false, false, true}; break;
    case CONNECTION_LISTENING: items = {false, false, true, false, false}; break;
    case CONNECTION_ESTABLISHED:
        // A match can start only over an established connection, and not while DXP mode is already
        // on.
        items = {false, false, true, gui_mode != DXP_MODE, false};
        break;
    // An unlisted state leaves the items as they were, and keeps the unset fields of items from
    // being read.
    default: return;
    }
    enable(IDM_MAKE_DXP_CONNECTION, items.connect);
    enable(IDM_WAIT_DXP_CONNECTION, items.wait);
    enable(IDM_TERMINATE_CONNECTION, items.terminate);
    enable(IDM_START_MATCH, items.match);
    enable(IDM_START_MATCH_AUTOCONNECT, items.autoconnect);
}

void update_clock_menu_items(bool running) {
    enable(IDM_CLOCK_START, !running);
    enable(IDM_CLOCK_STOP, running);
}

// A command that is not in the table clears every tick.
void check_time_menu(UINT selected_command) {
    for (const TimeMenuRow& row : time_menu_table) check(row.command, row.command == selected_command);
}

void update_all_menus() {
    update_pondering_menu();
    update_invert_menu();
    update_window_menu();
    update_dxp_menu();
    update_square_numbers_menu();
    update_save_on_exit_menu();
    update_language_menu();
    check_time_menu(settings.time_menu_id);
    update_book_menu();
    update_mode_menu();
    update_analyze_menu();
    update_clock_menu();
    // Rewriting the items cleared this mark too.
    update_sound_menu();
}

// Walks the menu depth first. Popups have no command id, so they are looked up by a running
// number, which the recursion shares through the pointer; commands are looked up by id.
static void translate_submenu(HMENU menu, int* counter) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            int number = (*counter)++;
            std::string text;
            if (!menu_popup_translation(number, &text)) continue;
            // Passing the same popup handle back keeps the submenu attached under its new text.
            ModifyMenuA(menu, i, MF_BYPOSITION | MF_POPUP | MF_STRING, (UINT_PTR)sub, text.c_str());
            translate_submenu(sub, counter);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        // Separators have the id 0, and -1 means that there is no command id; neither has a text
        // to translate.
        if (id == 0 || id == (UINT)-1) continue;
        std::string text;
        if (menu_command_translation(id, &text)) ModifyMenuA(menu, i, MF_BYPOSITION | MF_STRING, id, text.c_str());
    }
}

void translate_menu() {
    HMENU menu = frame_menu();
    // With no menu texts in the language, the menu keeps those it has.
    if (!menu || !menu_translation_present()) return;
    int counter = 1;
    translate_submenu(menu, &counter);
}

void translate_child_titles() {
    const struct {
        PaneKind pane;
        u32 string_id;
    } rows[] = {{PANE_GAME, IDS_PANE_GAME}, {PANE_STATUS, IDS_PANE_STATUS}, {PANE_PONDER, IDS_PANE_PONDER}, {PANE_DXP, IDS_PANE_DXP}, {PANE_CLOCK, IDS_PANE_CLOCK}};
    for (const auto& row : rows) {
        char title[100];
        load_translated_string(row.string_id, title, sizeof title);
        if (pane_window[row.pane]) SetWindowTextA(pane_window[row.pane], title);
    }
}

// The item's text as a language file holds it: a TAB written as backslash-t.
static std::string template_text(HMENU menu, int position) {
    // Holds at most 80 characters of the text, cutting the rest, and stays empty if the call
    // fails.
    char text[81] = "";
    GetMenuStringA(menu, position, text, sizeof text, MF_BYPOSITION);
    std::string out;
    for (const char* c = text; *c; ++c) {
        if (*c == '\t')
            out += "\\t";
        else
            out += *c;
    }
    return out;
}

// Numbers a popup before the popups inside it: the first popup is PID0001, one nested in it
// PID0002, and the next top-level popup PID0003.
static void write_submenu_template(HMENU menu, int* counter) {
    int count = GetMenuItemCount(menu);
    for (int i = 0; i < count; ++i) {
        HMENU sub = GetSubMenu(menu, i);
        if (sub) {
            log_printf("PID%04d=%s\n", (*counter)++, template_text(menu, i).c_str());
            write_submenu_template(sub, counter);
            continue;
        }
        UINT id = GetMenuItemID(menu, i);
        if (id == 0 || id == (UINT)-1) continue;
        log_printf("ID%u=%s\n", id, template_text(menu, i).c_str());
    }
}

void write_menu_template() {
    HMENU menu = frame_menu();
    if (!menu) return;
    // The section is named after the menu's resource id, with a blank line to set it off from
    // earlier log text.
    log_printf("\n[Menu_%u]\n", (unsigned)IDR_MAIN_MENU);
    int counter = 1;
    write_submenu_template(menu, &counter);
}
