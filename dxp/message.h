// DamExchange messages: the record of each of the eight kinds and their wire
// text (a header letter, fixed-width ASCII fields, a NUL that is sent too),
// with the encoder for what this side sends and the decoder of one received
// line, which never fails.
#pragma once
#include <cstddef>

#include "base/board.h"

enum DxpMessageKind : i32 {
    DXP_NONE = 0,  // the empty record: nothing decoded
    DXP_GAMEREQ = 1,
    DXP_GAMEACC = 2,
    DXP_MOVE = 3,
    DXP_GAMEEND = 4,
    DXP_CHAT = 5,
    DXP_BACKREQ = 6,
    DXP_BACKACC = 7,
    DXP_GAMEREQ_FISCHER = 8,
    DXP_CONNECTIONLOST = 100,  // an event only, never on the wire
};

// From the sender's point of view.
enum DxpGameEndReason : i16 {
    GAMEEND_UNKNOWN = 0,
    GAMEEND_LOSS = 1,
    GAMEEND_DRAW = 2,
    GAMEEND_WIN = 3,
};

constexpr int DXP_NAME_CHARS = 32;
constexpr int DXP_MAX_CAPTURED = 20;
constexpr int DXP_CHAT_CHARS = 126;
constexpr int DXP_SQUARE_CHARS = 50;
// Characters of a received message before its NUL.
constexpr int DXP_MAX_LINE = 132;
// Room an encoded message needs with its NUL.
constexpr int DXP_TEXT_SIZE = 128;

// Both game requests: 'R' uses minutes and moves, 'F' initial seconds and an
// increment.
struct DxpGameReq {
    i16 version;
    char name[DXP_NAME_CHARS + 1];
    char follower_color;  // 'W' or 'Z': the colour the accepting side plays
    f64 think_time;       // 'R' minutes, 'F' initial seconds
    f64 increment;        // 'F' only
    i16 num_moves;        // 'R' only
    char start_side;      // 'A' the standard start, else 'W' or 'Z' to move in `squares`
    char squares[DXP_SQUARE_CHARS + 1];  // square 1 first: w W z Z, anything else empty
};

struct DxpGameAcc {
    char name[DXP_NAME_CHARS + 1];
    i16 accept_code;  // 0 accepted
};

struct DxpMove {
    i16 time;
    i16 from;
    i16 to;
    i16 num_captured;  // as received, which may exceed the squares read
    i16 captured[DXP_MAX_CAPTURED];
};

struct DxpGameEnd {
    i16 reason;  // DxpGameEndReason
    i16 stop_code;
};

struct DxpChat {
    char text[DXP_CHAT_CHARS + 1];
};

struct DxpBackReq {
    i16 move_number;
    char side;  // 'W' or 'Z'
};

struct DxpBackAcc {
    i16 accept_code;
};

struct DxpMessage {
    i32 kind;  // DxpMessageKind
    union {
        DxpGameReq gamereq;  // DXP_GAMEREQ and DXP_GAMEREQ_FISCHER
        DxpGameAcc gameacc;
        DxpMove move;
        DxpGameEnd gameend;
        DxpChat chat;
        DxpBackReq backreq;
        DxpBackAcc backacc;
    };
};

// The empty record.
void dxp_clear_message(DxpMessage* message);

// Writes the wire text of a message of kind 1 to 8 into out (DXP_TEXT_SIZE
// bytes) and returns its length without the NUL; the NUL is sent too. A value
// wider than its field is cut to the field (never shifting the fields after
// it), and a NUL in a character field goes out as a blank; the program
// itself sends neither.
int dxp_encode_message(const DxpMessage* message, char* out);
// Fills the record from one received line without its NUL (at most
// DXP_MAX_LINE characters are looked at). A header letter of no kind, or an
// empty line, gives the empty record; fields at or past the line's end read
// as 0, characters as NUL.
void dxp_decode_message(const char* line, DxpMessage* message);

// The kind a header letter names, DXP_NONE for any other.
i32 dxp_kind_of_header(char letter);

// The three characters of the minutes field of 'R' and the six of a seconds
// field of 'F', NUL-terminated (out holds 4 and 7 bytes).
void format_gamereq_time(f64 minutes, char* out);
void format_fischer_time(f64 seconds, char* out);

// Removes the blanks at the end of the text in place.
void trim_trailing_spaces(char* text);
