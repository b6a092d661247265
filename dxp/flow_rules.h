// What the DamExchange game flow decides from a message, without acting on
// it: whether a game request can be played and what it sets up, which legal
// move a received move is, what a game end records, where a take-back goes,
// and the move this side sends.
#pragma once
#include "dxp/message.h"
#include "engine/capture_path.h"

// Accept codes of the answers to a game request and a take-back request.
constexpr i16 DXP_ACCEPTED = 0;
constexpr i16 DXP_REFUSED_UNSUPPORTED = 1;
constexpr i16 DXP_REFUSED_OTHER = 2;  // not this one, another is welcome

// Where the current game stands on this side.
enum DxpGamePhase : u32 {
    DXP_NO_GAME = 0,
    DXP_GAME_REQUESTED = 1,  // this side sent a request, no answer yet
    DXP_GAME_PLAYING = 2,
    DXP_GAME_ENDED_BY_US = 3,  // this side sent the game end; the answer counts the game
    DXP_GAME_FINISHED = 4,
};

struct DxpGameSetup {
    Position position;
    Color side_to_move;
    Color engine_side;
    bool standard_start;
    bool fischer;
    f64 minutes;  // 'R': minutes for `moves` moves
    u32 moves;    // 'R': 0 means no move limit
    f64 initial_seconds;    // 'F'
    f64 increment_seconds;  // 'F'
};

// The accept code for a request ('R' or 'F') and, when 0, what it sets up.
// Every square letter but w W z Z is an empty square. Refused with
// DXP_REFUSED_OTHER: more than 20 pieces a side, a man on the row where it
// would have been crowned, no legal move for the side to move, or an 'F'
// with no time at all.
i16 dxp_game_setup(const DxpMessage& request, DxpGameSetup* setup);

enum DxpMoveMatch : i32 {
    DXP_MOVE_EXACT = 0,       // squares and captured pieces agree
    DXP_MOVE_BY_SQUARES = 1,  // the one legal move with these squares; its captured pieces differ
    DXP_MOVE_UNMATCHED = 2,   // no legal move, or several, fit the squares
};

struct DxpReceivedMove {
    i32 match;            // DxpMoveMatch
    bool count_mismatch;  // a capture sent as a plain move or the other way round
    Position after;       // when matched
};

// The legal move of `side` in `position` that a received move names: the
// first in generation order whose from-square, to-square and captured pieces
// (in any order) agree; else the only one whose two squares agree.
DxpReceivedMove dxp_match_received_move(const Position& position, Color side, const DxpMove& move);
// 1 when the capture's pieces are not the first num_captured squares of the
// message (in any order), 0 when they are.
int dxp_captures_mismatch(const CapturePath& capture, Color mover, const DxpMove& move);

// The move message of this side's move: `from` and `to` are one-square
// boards of the mover; `path` is the played capture's path (null when
// `captured` is 0).
void dxp_move_message(u64 from, u64 to, const CapturePath* path, int captured, Color mover, DxpMessage* out);

// A counter of MatchStats a finished game adds to.
enum DxpCounter : i32 {
    DXP_COUNT_NONE = -1,
    DXP_COUNT_WINS = 0,
    DXP_COUNT_DRAWS = 1,
    DXP_COUNT_LOSSES = 2,
    DXP_COUNT_UNKNOWNS = 3,
};

struct DxpGameRecord {
    i16 reason;          // the reason this side sends (own game end)
    i32 counter;         // DxpCounter
    const char* result;  // "2-0", "0-2", "1-1" or "*"
    const char* status;  // the status bar text of an own game end
};

// What a game end the peer sent first records: its reason is the peer's.
DxpGameRecord dxp_received_gameend(i16 reason, Color engine_side);
// What this side's own game end sends and records, by the adjudication
// (0 draw, 1 the engine wins, 2 it loses, anything else unknown).
DxpGameRecord dxp_own_gameend(u32 engine_result, Color engine_side);

// The game history entry a take-back goes to (the position where `side` is
// to move at move `move_number`), given the side to move at the game's start
// and the entries there are. DXP_ACCEPTED with the entry, or
// DXP_REFUSED_OTHER when it lies outside the game.
i16 dxp_backreq_entry(i32 move_number, char side, Color first_side, u32 history_length, u32* entry);

// A game at incremental time ends undecided once this many moves are played.
constexpr u32 INCREMENTAL_MOVE_LIMIT = 130;

// Whether this side's next move still goes out as a move: with incremental
// time up to INCREMENTAL_MOVE_LIMIT moves, otherwise while fewer than `control_moves` are played
// (0: no move limit).
bool dxp_move_limit_ahead(u32 moves_played, bool incremental, u32 control_moves);
