/*
 * Translates between message fields and the engine's positions, moves and results, and leaves
 * acting on the answers to the caller. A capture path holds positions, not a list of captured
 * squares, so both matching a received move and building an outgoing one find each captured piece
 * by comparing the opponent's pieces before and after a step. The remaining functions map game
 * ends, take-backs and move limits to records, entry numbers and yes or no.
 */
#include "dxp/flow_rules.h"

#include <cstring>

#include "engine/movegen.h"

// Senders write 'e' for an empty square, but a reader takes anything that
// names no piece as empty: some write '.' or a blank.
static void fill_squares(const char* squares, Position* p) {
    *p = Position{0, 0, 0};
    for (int i = 0; i < DXP_SQUARE_CHARS; ++i) {
        u64 m = square_mask(i + 1);
        switch (squares[i]) {
        case 'w': p->white |= m; break;
        case 'W': p->white |= m; p->kings |= m; break;
        case 'z': p->black |= m; break;
        case 'Z': p->black |= m; p->kings |= m; break;
        default: break;
        }
    }
}

// Men that would have been crowned, or more pieces than a side ever has.
static bool impossible_position(const Position& p) {
    if (popcount64(p.white) > 20 || popcount64(p.black) > 20) return true;
    if (p.white & ~p.kings & WHITE_PROMOTION_MASK) return true;
    if (p.black & ~p.kings & BLACK_PROMOTION_MASK) return true;
    return false;
}

// The setup is filled in as the checks proceed, so after a refusal it may be half written and must
// not be used. Any follower colour but 'W' makes the engine Black.
i16 dxp_game_setup(const DxpMessage& request, DxpGameSetup* s) {
    const DxpGameReq& r = request.gamereq;
    memset(s, 0, sizeof *s);
    s->fischer = request.kind == DXP_GAMEREQ_FISCHER;
    s->engine_side = r.follower_color == 'W' ? WHITE : BLACK;
    if (r.start_side == 'A') {
        s->standard_start = true;
        s->position = start_position();
        s->side_to_move = WHITE;
    } else {
        s->side_to_move = r.start_side == 'W' ? WHITE : BLACK;
        fill_squares(r.squares, &s->position);
        if (impossible_position(s->position)) return DXP_REFUSED_OTHER;
        MoveList moves;
        if (gen_legal_moves(s->position, moves, s->side_to_move) == 0) return DXP_REFUSED_OTHER;
    }
    // Negative times count as zero, here and for the increment below.
    const f64 think = r.think_time > 0 ? r.think_time : 0;
    if (s->fischer) {
        s->initial_seconds = think;
        s->increment_seconds = r.increment > 0 ? r.increment : 0;
        if (s->initial_seconds == 0 && s->increment_seconds == 0) return DXP_REFUSED_OTHER;
    } else {
        s->minutes = think;
        s->moves = r.num_moves > 0 ? (u32)r.num_moves : 0;
    }
    return DXP_ACCEPTED;
}

static u64 opponent_word(const Position& p, Color side) { return side == WHITE ? p.black : p.white; }

int dxp_captures_mismatch(const CapturePath& capture, Color mover, const DxpMove& move) {
    if (capture.steps != move.num_captured) return 1;
    // The count comes from the message and may exceed the array, so only the entries that exist
    // are read.
    const int listed = move.num_captured < DXP_MAX_CAPTURED ? move.num_captured : DXP_MAX_CAPTURED;
    for (int j = 1; j <= capture.steps; ++j) {
        // step[j - 1] and step[j] are the positions around the j-th jump: for 26x17 the piece on
        // 21 is in the first and missing from the second.
        u64 taken = opponent_word(capture.step[j - 1], mover) & ~opponent_word(capture.step[j], mover);
        int square = taken ? bit_to_square(taken) : 0;
        bool found = false;
        for (int k = 0; k < listed && !found; ++k) found = move.captured[k] == square;
        if (!found) return 1;
    }
    return 0;
}

// A full match returns at once; a capture that agrees in its squares only is remembered and used
// if it stays the only one.
DxpReceivedMove dxp_match_received_move(const Position& position, Color side, const DxpMove& move) {
    DxpReceivedMove out{DXP_MOVE_UNMATCHED, false, position};
    static thread_local MoveList list;
    static thread_local CapturePath paths[MAX_MOVES];
    // Plain moves are generated only when there is no capture, because capturing is compulsory.
    int n = gen_captures_with_paths(position, list, side, paths);
    const bool captures = n > 0;
    if (!captures) n = gen_noncaptures(position, list, side);
    // Only reported to the caller: the search below goes on and may still find the move.
    out.count_mismatch = captures ? move.num_captured == 0 : move.num_captured != 0;
    int by_squares = -1, square_matches = 0;
    for (int i = 0; i < n; ++i) {
        u64 from, to;
        move_from_to_bits(captures ? paths[i].steps : 0, i, side, position, list, paths, from, to);
        if (!from || !to || bit_to_square(from) != move.from || bit_to_square(to) != move.to) continue;
        if (!captures || !dxp_captures_mismatch(paths[i], side, move)) {
            out.match = DXP_MOVE_EXACT;
            out.after = list.moves[i];
            return out;
        }
        by_squares = i;
        ++square_matches;
    }
    // Two captures can share both squares and take different pieces; choosing one would be a
    // guess, so the move then stays unmatched.
    if (square_matches == 1) {
        out.match = DXP_MOVE_BY_SQUARES;
        out.after = list.moves[by_squares];
    }
    return out;
}

void dxp_move_message(u64 from, u64 to, const CapturePath* path, int captured, Color mover, DxpMessage* out) {
    dxp_clear_message(out);
    out->kind = DXP_MOVE;
    DxpMove& m = out->move;
    m.from = (i16)(from ? bit_to_square(from) : 0);
    m.to = (i16)(to ? bit_to_square(to) : 0);
    // Without a path there are no steps to read, so the move goes out as a plain one.
    if (!path || captured < 0) captured = 0;
    if (captured > DXP_MAX_CAPTURED) captured = DXP_MAX_CAPTURED;
    m.num_captured = (i16)captured;
    for (int j = 1; j <= captured; ++j) {
        u64 taken = opponent_word(path->step[j - 1], mover) & ~opponent_word(path->step[j], mover);
        m.captured[j - 1] = (i16)(taken ? bit_to_square(taken) : 0);
    }
}

// The reason is told from the peer's point of view, so its loss is the engine's win. The result
// gives White's points first: that win is "2-0" when the engine has White, otherwise "0-2".
DxpGameRecord dxp_received_gameend(i16 reason, Color engine_side) {
    const bool white = engine_side == WHITE;
    switch (reason) {
    case GAMEEND_UNKNOWN: return {0, DXP_COUNT_UNKNOWNS, "*", ""};
    case GAMEEND_LOSS: return {0, DXP_COUNT_WINS, white ? "2-0" : "0-2", ""};
    case GAMEEND_DRAW: return {0, DXP_COUNT_DRAWS, "1-1", ""};
    case GAMEEND_WIN: return {0, DXP_COUNT_LOSSES, white ? "0-2" : "2-0", ""};
    default: return {0, DXP_COUNT_NONE, "*", ""};
    }
}

DxpGameRecord dxp_own_gameend(u32 engine_result, Color engine_side) {
    const bool white = engine_side == WHITE;
    switch (engine_result) {
    case 0: return {GAMEEND_DRAW, DXP_COUNT_DRAWS, "1-1", "DXP_GAMEEND sent, DRAW claimed."};
    case 2: return {GAMEEND_LOSS, DXP_COUNT_LOSSES, white ? "0-2" : "2-0", "DXP_GAMEEND sent, LOSS claimed."};
    case 1: return {GAMEEND_WIN, DXP_COUNT_WINS, white ? "2-0" : "0-2", "DXP_GAMEEND sent, WIN claimed."};
    default: return {GAMEEND_UNKNOWN, DXP_COUNT_UNKNOWNS, "*", "DXP_GAMEEND sent, unknown result."};
    }
}

i16 dxp_backreq_entry(i32 move_number, char side, Color first_side, u32 history_length, u32* entry) {
    // Widened to 64 bits so that doubling a huge move number from the message cannot overflow
    // before the range check.
    const i64 n = move_number;
    i64 e;
    // Entries count from 1, one for each ply. If White began, move 3 is entry 5 for White and 6
    // for Black; if Black began, it is 4 for White and 5 for Black. White's move 1 then gives 0
    // and is refused.
    if (side == 'W')
        e = first_side == WHITE ? 2 * n - 1 : 2 * n - 2;
    else
        e = first_side == WHITE ? 2 * n : 2 * n - 1;
    if (e < 1 || e > (i64)history_length) return DXP_REFUSED_OTHER;
    *entry = (u32)e;
    return DXP_ACCEPTED;
}

// The limit itself is already too late: with 50 control moves the answer is true at 49 played and
// false at 50.
bool dxp_move_limit_ahead(u32 moves_played, bool incremental, u32 control_moves) {
    if (incremental) return moves_played < INCREMENTAL_MOVE_LIMIT;
    return control_moves == 0 || moves_played < control_moves;
}
