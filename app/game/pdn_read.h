// PDN as the program reads it: the tokenizer, games as node lists, splitting a
// text into games, the offset index of a text, and reading a whole file.
#pragma once
#include <cstddef>

#include "base/board.h"

enum PdnTokenType : u32 {
    PDN_HEADER = 0,
    PDN_COMMENT = 1,
    PDN_MOVE_NUMBER = 2,
    PDN_DRAW = 3,
    PDN_RESULT_UNKNOWN = 4,
    PDN_BLACK_WIN = 5,
    PDN_WHITE_WIN = 6,
    PDN_MOVE = 7,
    PDN_END = 8,
    PDN_FEN = 9,
};

// A token names at most the start and 20 landing squares.
constexpr int PDN_MAX_PATH_SQUARES = 21;
// Square numbers beyond the board are kept as this value, never wrapped.
constexpr u8 PDN_SQUARE_OFF_BOARD = 255;
constexpr u32 PDN_OFFSETS_END = 0xFFFFFFFFu;

// What a token or node carries; the texts and the path are owned.
struct PdnPayload {
    char* text;   // header name, comment text or embedded FEN
    char* value;  // header value with its double quotes
    u8 from;      // first square, or the number of a move number
    u8 to;        // last square
    u8 capture;   // a capture (count of pieces taken once replayed)
    u8 side;      // side that plays the move, set while replaying
    u8* path;     // count byte and that many squares; null for two squares
};

struct PdnNode {
    u32 type;  // PdnTokenType
    PdnPayload data;
    PdnNode* next;
};

// Offsets of the games of a text, ended by PDN_OFFSETS_END.
struct PdnOffsets {
    u32* offsets;
    u32 count;  // games, the end marker not counted
    u32 capacity;
};

constexpr int READ_PDN_OK = 0;
constexpr int READ_PDN_CANNOT_OPEN = 1;  // or memory ran out while splitting
constexpr int READ_PDN_EMPTY = 2;        // empty, missing, or size unreadable
constexpr int READ_PDN_NO_MEMORY = 3;

// Reads the token at *cursor (a NUL-ended text) and moves the cursor past it.
// With allocate 0 no text or path is allocated.
u32 get_pdn_token(const char** cursor, PdnPayload* token, int allocate);
void free_pdn_payload(PdnPayload* payload);

// Splits a text into a null-ended array of games (comments kept). Returns 0,
// or 1 when memory ran out (the games built so far stay in the array).
int parse_pdn_games(const char* text, PdnNode*** games);
int read_pdn_file(const char* file_name, PdnNode*** games);
int index_pdn_games(const char* text, PdnOffsets* offsets);
// The offset index of a whole file, with its text (line ends translated) for
// the offsets to point into; the caller frees the text with free(). Codes as
// read_pdn_file; on a failure nothing is left to free.
int index_pdn_file(const char* file_name, char** text, PdnOffsets* offsets);
void free_pdn_offsets(PdnOffsets* offsets);
// One game from its offset, without comments and move numbers; null when empty.
PdnNode* parse_one_game(const char* text);

PdnNode* new_header_node(const char* name, const char* value);  // value stored in quotes
PdnNode* new_comment_node(const char* text);
PdnNode* new_fen_node(const Position& position, Color side);
void free_pdn_game(PdnNode* game);
void free_pdn_games(PdnNode** games);
PdnNode* last_pdn_node(PdnNode* game);
PdnNode* previous_pdn_node(PdnNode* game, PdnNode* node);
int count_pdn_games(PdnNode* const* games);

// Result tag value (with its quotes) to GameResult.
u32 result_code(const char* value);
// "Unknown", "White Win", "Black Win" or "Draw" of a GameResult.
const char* result_name(u32 result);

// Tag names compare without regard to ASCII case.
bool pdn_names_equal(const char* a, const char* b);
// Reads text as a text-mode read would: each carriage return before a line
// feed goes. Works in place, terminates the text and returns its new length.
size_t drop_carriage_returns(char* text, size_t length);
