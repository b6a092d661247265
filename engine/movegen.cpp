/*
 * Generates moves with bit operations on the position's black, white and kings words, and stores
 * the Position each move leads to. Non-captures are built here, men before kings and one direction
 * at a time, while captures come from CaptureWalk. gen_legal_moves falls back to non-captures when
 * there is no capture; has_capture tests for a jump without building a list.
 */
#include "engine/movegen.h"

#include "engine/capture_walk.h"

template <Color S, int D>
static void man_steps(MoveList& list, u64 own, u64 opp, u64 kings, u64 men, u64 empty) {
    constexpr u64 promotion = S == WHITE ? WHITE_PROMOTION_MASK : BLACK_PROMOTION_MASK;
    u32 n = list.count;
    for (u64 to = shift_dir<D>(men) & empty; to; to &= to - 1) {
        // Takes the lowest set bit: of 10100 it picks 00100, and the loop step then leaves 10000.
        // Shifting back by D gives the square the man left.
        u64 t = to & (0 - to);
        u64 from = shift_dir<-D>(t);
        // XOR with both bits clears the old square and sets the new one; a target on the promotion
        // row also joins the kings.
        list.moves[n++] = position_of<S>(own ^ from ^ t, opp, kings | (t & promotion));
    }
    list.count = n;
}

// Returns false when the list is full.
template <Color S, int D>
static bool king_moves(MoveList& list, u64 own, u64 opp, u64 kings, u64 empty) {
    u32 n = list.count;
    for (u64 ks = own & kings; ks; ks &= ks - 1) {
        u64 k = ks & (0 - ks);
        // Slides outward and stops at the first square that is not empty, so each empty square
        // passed is a move.
        for (u64 to = shift_dir<D>(k) & empty; to; to = shift_dir<D>(to) & empty) {
            if (n == MAX_MOVES) {
                list.count = n;
                return false;
            }
            list.moves[n++] = position_of<S>(own ^ k ^ to, opp, kings ^ k ^ to);
        }
    }
    list.count = n;
    return true;
}

template <Color S>
static int noncaptures(const Position& pos, MoveList& list) {
    u64 own = S == WHITE ? pos.white : pos.black;
    u64 opp = S == WHITE ? pos.black : pos.white;
    u64 empty = ~(pos.black | pos.white) & BOARD_MASK;
    u64 men = own & ~pos.kings;
    list.count = 0;
    // At most 45 men (none stands on its crowning row) with two steps each:
    // men alone never fill the list.
    if constexpr (S == WHITE) {
        man_steps<S, -5>(list, own, opp, pos.kings, men, empty);
        man_steps<S, -6>(list, own, opp, pos.kings, men, empty);
    } else {
        man_steps<S, 6>(list, own, opp, pos.kings, men, empty);
        man_steps<S, 5>(list, own, opp, pos.kings, men, empty);
    }
    if (own & pos.kings) {
        king_moves<S, 6>(list, own, opp, pos.kings, empty) && king_moves<S, 5>(list, own, opp, pos.kings, empty) &&
            king_moves<S, -5>(list, own, opp, pos.kings, empty) && king_moves<S, -6>(list, own, opp, pos.kings, empty);
    }
    return (int)list.count;
}

int gen_noncaptures(const Position& pos, MoveList& list, Color side) {
    return side == WHITE ? noncaptures<WHITE>(pos, list) : noncaptures<BLACK>(pos, list);
}

int gen_captures(const Position& pos, MoveList& list, Color side) {
    return side == WHITE ? CaptureWalk<WHITE, false>::run(pos, list, nullptr)
                         : CaptureWalk<BLACK, false>::run(pos, list, nullptr);
}

template <int D>
static bool man_can_jump(u64 men, u64 opp, u64 empty) {
    // Works backwards from the landing squares: an empty square shifted back once must meet an
    // opposing piece, and shifted back again a man.
    return (men & shift_dir<-D>(opp & shift_dir<-D>(empty))) != 0;
}

template <int D>
static bool king_can_jump(u64 kings, u64 opp, u64 empty) {
    // Gathers the squares a king could jump from: its own and the empty ones ahead of it. From
    // there the next square must hold an opposing piece and the one after must be empty.
    u64 reach = kings;
    for (u64 x = shift_dir<D>(kings) & empty; x; x = shift_dir<D>(x) & empty) reach |= x;
    return (shift_dir<D>(shift_dir<D>(reach) & opp) & empty) != 0;
}

int has_capture(const Position& pos, Color side) {
    u64 own = side == WHITE ? pos.white : pos.black;
    u64 opp = side == WHITE ? pos.black : pos.white;
    u64 empty = ~(pos.black | pos.white) & BOARD_MASK;
    u64 men = own & ~pos.kings;
    // Men step only forward but capture in all four directions.
    if (man_can_jump<6>(men, opp, empty) || man_can_jump<5>(men, opp, empty) || man_can_jump<-5>(men, opp, empty) ||
        man_can_jump<-6>(men, opp, empty))
        return 1;
    u64 kings = own & pos.kings;
    if (!kings) return 0;
    return king_can_jump<6>(kings, opp, empty) || king_can_jump<5>(kings, opp, empty) ||
           king_can_jump<-5>(kings, opp, empty) || king_can_jump<-6>(kings, opp, empty);
}

int gen_legal_moves(const Position& pos, MoveList& list, Color side) {
    int n = gen_captures(pos, list, side);
    return n ? n : gen_noncaptures(pos, list, side);
}
