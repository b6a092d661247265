#include "engine/perft.h"

#include "engine/capture_walk.h"

template <int D>
__attribute__((always_inline)) inline int ray_count(u64 from, u64 empty) {
    int n = 0;
    for (u64 x = shift_dir<D>(from) & empty; x; x = shift_dir<D>(x) & empty) n += __builtin_popcountll(x);
    return n;
}

template <Color S>
__attribute__((always_inline)) inline int count_noncaptures(const Position& pos) {
    u64 own = S == WHITE ? pos.white : pos.black;
    u64 empty = ~(pos.black | pos.white) & BOARD_MASK;
    u64 men = own & ~pos.kings;
    u64 kings = own & pos.kings;
    int n;
    if constexpr (S == WHITE)
        n = __builtin_popcountll((men >> 5) & empty) + __builtin_popcountll((men >> 6) & empty);
    else
        n = __builtin_popcountll((men << 6) & empty) + __builtin_popcountll((men << 5) & empty);
    // Two kings on one line in one direction never share a target: the nearer
    // one blocks the farther one's ray, so counting whole fronts is exact.
    if (kings) n += ray_count<6>(kings, empty) + ray_count<5>(kings, empty) + ray_count<-5>(kings, empty) + ray_count<-6>(kings, empty);
    return n < MAX_MOVES ? n : MAX_MOVES;
}

template <Color S>
__attribute__((always_inline)) inline int count_moves(const Position& pos) {
    if (has_capture(pos, S)) {
        MoveList list;
        return CaptureWalk<S, false>::run(pos, list, nullptr);
    }
    return count_noncaptures<S>(pos);
}

// Counting at the last ply runs millions of times; the POPCNT variant is
// chosen at run time because the build does not assume the instruction.
__attribute__((target("popcnt"))) static int count_moves_popcnt(const Position& pos, Color side) {
    return side == WHITE ? count_moves<WHITE>(pos) : count_moves<BLACK>(pos);
}

static int count_moves_plain(const Position& pos, Color side) {
    return side == WHITE ? count_moves<WHITE>(pos) : count_moves<BLACK>(pos);
}

int count_legal_moves(const Position& pos, Color side) {
    return has_popcnt ? count_moves_popcnt(pos, side) : count_moves_plain(pos, side);
}

template <bool POPCNT>
static u64 perft_below(const Position& pos, Color side, int depth) {
    if (depth == 1) return POPCNT ? count_moves_popcnt(pos, side) : count_moves_plain(pos, side);
    MoveList list;
    gen_legal_moves(pos, list, side);
    u64 n = 0;
    for (u32 i = 0; i < list.count; ++i) n += perft_below<POPCNT>(list.moves[i], 1 - side, depth - 1);
    return n;
}

u64 perft(const Position& pos, Color side, int depth) {
    if (depth <= 0) return 1;
    return has_popcnt ? perft_below<true>(pos, side, depth) : perft_below<false>(pos, side, depth);
}
