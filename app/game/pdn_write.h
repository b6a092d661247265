// PDN as the program writes it: the compact text of the current game (Save,
// Copy Game, match games) and the one-move-per-line file form of node lists.
#pragma once
#include <cstdio>
#include <string>

#include "app/game/pdn_read.h"
#include "os/file_write.h"

constexpr int SAVE_PDN_COMMENT_LINES = 1;  // every comment ends its line
constexpr int SAVE_PDN_ALL_GAMES = 2;
constexpr int SAVE_PDN_REWRITE = 4;        // the file written anew, not appended to

// The Result tag text of a GameResult: "*", "2-0", "0-2", "1-1".
const char* result_string(u32 result);
// The current game; the players come Black first, then White.
void game_to_pdn_text(std::string& out, const char* event, const char* date, const char* black, const char* white,
                      const char* result, const char* line_end);
// A node list in the file form.
void pdn_game_file_text(std::string& out, const PdnNode* game, int flags);
int write_pdn_game(FILE* file, const PdnNode* game, int flags);
void write_move_text(std::string& out, const PdnNode* move);
void write_move_indent(std::string& out, int move_number);
// Writes the games of pdn_games, all or the one at `game_index`. 0 written
// whole; otherwise the file as it was (an append cut off again, a file
// written anew not put in place), with `why` filled.
int save_pdn(const char* file_name, int flags, int game_index, OsWriteFailure* why);
// The current game as a node list with its tags (null when memory runs out).
PdnNode* game_history_to_pdn_game();
