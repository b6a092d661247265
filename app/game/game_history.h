// The current game: a list of up to 800 positions from its start, one of them
// current, the tags of the game, and the text of the Game pane.
#pragma once
#include <string>

#include "base/board.h"

constexpr u32 GAME_HISTORY_SIZE = 800;
constexpr int GAME_HISTORY_FULL = 1;
constexpr int PDN_TAG_SIZE = 80;

struct GameHistoryEntry {
    u32 setup;  // not reached by a move from the entry before
    Color side;
    Position position;
};

enum GameResult : u32 {
    RESULT_NONE = 0,
    RESULT_WHITE_WIN = 1,
    RESULT_BLACK_WIN = 2,
    RESULT_DRAW = 3,
};

struct PdnHeader {
    char event[PDN_TAG_SIZE];
    char date[PDN_TAG_SIZE];
    char white[PDN_TAG_SIZE];
    char black[PDN_TAG_SIZE];
    u32 result;  // GameResult
};

// The Game pane's text and the range of the current move to colour
// (start == end when nothing is coloured).
struct GameWindowText {
    std::string text;
    int start;
    int end;
};

// Entry n (1-based) is element n - 1.
extern GameHistoryEntry game_history[GAME_HISTORY_SIZE];
extern u32 game_history_current;
extern u32 game_history_length;
extern PdnHeader pdn_header;

void new_game();
void format_today_date(char* buffer);  // at least PDN_TAG_SIZE characters
void set_game_start_position(const Position& position, Color side);
// Returns 0, or GAME_HISTORY_FULL (and changes nothing) when entry 800 is
// current; the caller tells the user.
int addto_game_history(const Position& position, Color side, u32 setup);
// Returns 1 and changes nothing when n is outside the game.
int move_in_game_history(u32 n);
// The entries after the current one are dropped (a take-back).
void cut_game_history_after_current();
void build_game_window_text(GameWindowText& out);
void update_game_window();
