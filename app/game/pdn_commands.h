// The cores of Game > Load, Game > Save and Edit > Paste: text in, games, a
// history and a header out (and the reverse), with the messages they show.
#pragma once
#include <cstddef>
#include <string>

#include "app/game/fen_read.h"
#include "app/game/pdn_games.h"
#include "app/game/pdn_read.h"

constexpr int PDN_FILE_NAME_SIZE = 260;
constexpr long long PDN_MAX_LOAD_BYTES = 25000000;
constexpr int SELECT_GAME_LINE_LIMIT = 219;
constexpr int SELECT_GAME_MAX_GAMES = 20000;

// The file chosen in the PDN file dialogs.
extern char pdn_file_name[PDN_FILE_NAME_SIZE];
// The index chosen in the Select Game dialog, -1 for none.
extern int select_game_choice;

// Line ends to write before a game appended to `file_name`: 0, 1 or 2.
int pdn_blank_lines_needed(const char* file_name);
// The Select Game list line for the game starting at `game_text`.
int select_game_line(const char* game_text, char* buffer, int limit);

// Replays a game's nodes into the history from its start position; returns
// the number of entries appended, or -1 (nothing changed) when the game's
// start FEN is no position for the board, and then `refusal` (optional)
// says why. `full` (optional) is set when the game did not fit the history.
// The game stays owned by the caller.
int replay_game_into_history(PdnNode* game, bool* full = nullptr, FenCheck* refusal = nullptr);

// Load after the file dialog: reads `pdn_file_name`, indexes it, asks for a
// game and makes it the current game. Returns 0 loaded, 1 nothing changed.
int load_pdn_game();
// Load's work on a text already in memory: index, choice, replay.
int load_pdn_game_from_text(const char* text);
// Makes the game starting at `game_text` the current game, tags included.
// A game from a start FEN the board cannot hold is refused: the box and the
// status bar say why. Returns 0 loaded, 1 nothing changed.
int load_game_at(const char* game_text);
// Save after the dialogs: appends the current game to `pdn_file_name`.
int append_game_to_pdn_file();
// Paste: takes a FEN or the first PDN game of the text; a position the board
// cannot hold, pasted or a game's start, is refused with a box that says why.
// Returns 0 when the current game changed, 1 when nothing was pasted.
int paste_text(const char* text);
int paste_from_clipboard();
// True when a pasted text is to be read as a FEN: a side letter after blanks
// and an optional quote, then a colon or nothing more.
bool pasted_text_is_fen(const char* text);
// Copy Game and Copy Position: the texts put on the clipboard, and the
// commands that put them there and show them.
std::string copy_game_text();
std::string copy_position_text();
// The Copy Game and Copy Position boxes show their text with each line longer
// than `width` characters broken by the program into lines of at most `width`,
// so the message box never breaks one itself (it breaks only at blanks, which
// a FEN has none of, and a long line of moves it lets run past its edge):
// after commas, and at blanks between moves, never after a move number alone
// ("14. 31-26" stays together). A piece longer than `width` stays whole on a
// line of its own. Breaks are "\r\n"; a break at blanks drops them.
constexpr size_t COPY_BOX_LINE_WIDTH = 42;
std::string break_box_lines(const std::string& text, size_t width);
// What the boxes show: the lines broken so, each ended with three no-break
// blanks (0xA0). A message box sizes itself to the widest line as it
// measures it, and Wine draws some characters (x . ,) wider than it measures
// them, so the last character of the widest line would be cut off; the
// blanks are room for that and show nothing.
constexpr const char* COPY_BOX_LINE_SLACK = "\xA0\xA0\xA0";
std::string copy_box_text(const std::string& text);
// What the Copy Game box shows of a game's text: its box text, or, when that
// has more than `max_lines` lines (0: no limit), the lines that fit before a
// last line saying that the whole game is on the clipboard.
std::string copy_game_box_text(const std::string& text, int max_lines);
int copy_game_to_clipboard();
int copy_position_to_clipboard();
