/*
 * Stores the game as a list of positions with a 1-based current entry, and rebuilds the Game
 * pane's text from that list. No moves are stored; the text of a move is derived from two
 * neighbouring positions. Appending writes behind the current entry and makes that the end of the
 * game, so a move added after stepping back replaces the old continuation. Appending leaves
 * current_position alone, whereas move_in_game_history sets it together with the side to move.
 */
#include "app/game/game_history.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "app/game/game_state.h"
#include "app/hooks/ui_effects.h"
#include "engine/notation.h"

GameHistoryEntry game_history[GAME_HISTORY_SIZE] = {{0, WHITE, {START_BLACK, START_WHITE, 0}}};
u32 game_history_current = 1;
u32 game_history_length = 1;
PdnHeader pdn_header;


void format_today_date(char* buffer) {
    std::time_t now = std::time(nullptr);
    std::tm local{};
#ifdef _WIN32
    localtime_s(&local, &now);
#else
    localtime_r(&now, &local);
#endif
    // tm_year counts from 1900 and tm_mon from 0, hence the two offsets.
    std::snprintf(buffer, PDN_TAG_SIZE, "%d.%02d.%02d", local.tm_year + 1900, local.tm_mon + 1, local.tm_mday);
}

void new_game() {
    set_side_to_move(WHITE);
    current_position = start_position();
    set_game_start_position(current_position, side_to_move);
    update_game_window();
    // Zeroing empties every tag and sets the result to RESULT_NONE, so the date has to be filled
    // in afterwards.
    std::memset(&pdn_header, 0, sizeof pdn_header);
    format_today_date(pdn_header.date);
}

void set_game_start_position(const Position& position, Color side) {
    game_history[0].setup = is_standard_start_position(position, side) ? 0 : 1;
    game_history[0].side = side;
    game_history[0].position = position;
    game_history_length = 1;
    game_history_current = 1;
}

int addto_game_history(const Position& position, Color side, u32 setup) {
    if (game_history_current >= GAME_HISTORY_SIZE) return GAME_HISTORY_FULL;
    // The 1-based number of the current entry is also the index of the element behind it: with
    // entry 3 current, element 3 is written and becomes entry 4.
    GameHistoryEntry& e = game_history[game_history_current];
    e.setup = setup;
    e.side = side;
    e.position = position;
    ++game_history_current;
    game_history_length = game_history_current;
    return 0;
}

int move_in_game_history(u32 n) {
    if (n < 1 || n > game_history_length) return 1;
    game_history_current = n;
    current_position = game_history[n - 1].position;
    set_side_to_move(game_history[n - 1].side);
    ui_redraw_board();
    return 0;
}

void cut_game_history_after_current() { game_history_length = game_history_current; }

static void append_coloured(GameWindowText& out, const char* text, bool current) {
    int start = (int)out.text.size();
    out.text += text;
    if (current) {
        out.start = start;
        out.end = (int)out.text.size();
    }
}

void build_game_window_text(GameWindowText& out) {
    out.text.clear();
    out.start = out.end = 0;
    if (game_history[0].setup) append_coloured(out, "FEN\n", game_history_current == 1);
    int number = 0;
    char buffer[MOVE_TEXT_SIZE + 16];
    for (u32 i = 1; i < game_history_length; ++i) {
        const GameHistoryEntry& from = game_history[i - 1];
        const GameHistoryEntry& to = game_history[i];
        if (to.setup) {
            append_coloured(out, "FEN\n", game_history_current == i + 1);
            continue;
        }
        // A number is printed before White's move and before the first move after a set-up
        // position. If Black moves first there, the text starts "1. ... " and White's next move
        // gets number 2.
        if (from.side == WHITE || from.setup) {
            ++number;
            std::snprintf(buffer, sizeof buffer, from.side == WHITE ? "%d. " : "%d. ... ", number);
            out.text += buffer;
        }
        move_to_text(from.position, to.position, from.side, buffer);
        append_coloured(out, buffer, game_history_current == i + 1);
        if (i + 1 < game_history_length) out.text += "  ";
        // A set-up position starts on a line of its own, even when the move before it was White's.
        bool next_is_setup = i + 1 < game_history_length && game_history[i + 1].setup;
        if (from.side == BLACK || next_is_setup) out.text += "\n";
    }
}

void update_game_window() {
    GameWindowText text;
    build_game_window_text(text);
    ui_game_window_text(text.text.c_str(), text.start, text.end);
}
