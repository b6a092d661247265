// The depth-first capture walk behind gen_captures and gen_captures_with_paths:
// one template, instantiated with and without path recording, so the two can
// never disagree on the list or its order.
#pragma once
#include "engine/capture_path_record.h"
#include "engine/move_list.h"

// Captures are bounded one below the list capacity: the path being built lives
// in the slot after the last entry, so 127 entries fill the 128 path slots.
constexpr u32 MAX_CAPTURE_ENTRIES = MAX_MOVES - 1;

struct CaptureContext {
    MoveList* list;
    CapturePath* paths;  // null when no paths are recorded
    u64 empty;           // empty squares plus the capturing piece's origin
    u64 own;             // the side's pieces without the capturing piece
    u64 opp;             // captured pieces stay here until the capture ends
    u64 kings;           // without the capturing piece when it is a king
    int best;
};

template <int D>
inline u64 shift_dir(u64 m) {
    if constexpr (D > 0)
        return m << D;
    else
        return m >> -D;
}

template <Color S>
inline Position position_of(u64 own, u64 opp, u64 kings) {
    if constexpr (S == WHITE)
        return Position{opp, own, kings};
    else
        return Position{own, opp, kings};
}

template <Color S, bool PATHS>
struct CaptureWalk {
    static constexpr u64 PROMOTION = S == WHITE ? WHITE_PROMOTION_MASK : BLACK_PROMOTION_MASK;

    // A capture of more than MAX_CAPTURE_STEPS pieces (possible only in set-up
    // positions) keeps its last position in the last slot.
    static int slot(int n) { return n <= MAX_CAPTURE_STEPS ? n : MAX_CAPTURE_STEPS; }

    static CapturePath& working(CaptureContext& c) { return c.paths[c.list->count]; }

    template <bool KING>
    static void record(CaptureContext& c, u64 to, u64 taken, int n) {
        if (n < c.best) return;
        MoveList& list = *c.list;
        if (n > c.best) {
            if (PATHS && list.count) c.paths[0] = c.paths[list.count];
            list.count = 0;
            c.best = n;
        }
        if (list.count >= MAX_CAPTURE_ENTRIES) return;
        u64 kings = c.kings & ~taken;
        if (KING || (to & PROMOTION)) kings |= to;
        Position result = position_of<S>(c.own | to, c.opp & ~taken, kings);
        // Shorter captures cannot reach one result by two routes; from four
        // pieces on a circle can be taken either way round.
        if (n >= 4)
            for (u32 i = 0; i < list.count; ++i)
                if (list.moves[i] == result) return;
        u32 at = list.count;
        list.moves[at] = result;
        if constexpr (PATHS) {
            CapturePath& path = c.paths[at];
            CapturePath& next = c.paths[at + 1];
            int last = slot(n);
            path.steps = (u8)last;
            for (int k = 0; k <= last; ++k) next.step[k] = path.step[k];
            if (!KING) path.step[last].kings |= to & PROMOTION;
        }
        list.count = at + 1;
    }

    template <int D>
    static void man_jump(CaptureContext& c, u64 taken, u64 from, int n) {
        u64 over = shift_dir<D>(from);
        if (!(over & c.opp & ~taken)) return;
        u64 to = shift_dir<D>(over);
        if (to & c.empty) man_step(c, taken | over, to, n + 1);
    }

    static void man_step(CaptureContext& c, u64 taken, u64 at, int n) {
        if constexpr (PATHS) working(c).step[slot(n)] = position_of<S>(c.own | at, c.opp & ~taken, c.kings & ~taken);
        man_jump<6>(c, taken, at, n);
        man_jump<5>(c, taken, at, n);
        man_jump<-5>(c, taken, at, n);
        man_jump<-6>(c, taken, at, n);
        record<false>(c, at, taken, n);
    }

    // Looks from `at` along D for the nearest occupied square and, when it is
    // an opponent piece not yet taken with a free square behind it, captures it.
    template <int D>
    static void king_look(CaptureContext& c, u64 taken, u64 at, int n) {
        u64 x = shift_dir<D>(at);
        while (x & c.empty) x = shift_dir<D>(x);
        if (!(x & c.opp & ~taken)) return;
        u64 behind = shift_dir<D>(x);
        if (behind & c.empty) king_step<D>(c, taken | x, behind, n + 1);
    }

    template <int D>
    static void king_step(CaptureContext& c, u64 taken, u64 first, int n) {
        constexpr int P1 = (D == 6 || D == -6) ? 5 : 6;
        for (;;) {
            u64 at = first;
            do {
                if constexpr (PATHS)
                    working(c).step[slot(n)] = position_of<S>(c.own | at, c.opp & ~taken, (c.kings & ~taken) | at);
                king_look<P1>(c, taken, at, n);
                king_look<-P1>(c, taken, at, n);
                if (n >= c.best) record<true>(c, at, taken, n);
                at = shift_dir<D>(at);
            } while (at & c.empty);
            if (!(at & c.opp & ~taken)) return;
            u64 behind = shift_dir<D>(at);
            if (!(behind & c.empty)) return;
            // Going on straight: the first jump of the line is shown on the
            // first free square behind the piece.
            if constexpr (PATHS)
                working(c).step[slot(n)] = position_of<S>(c.own | first, c.opp & ~taken, (c.kings & ~taken) | first);
            taken |= at;
            ++n;
            first = behind;
        }
    }

    template <int D>
    static void man_first_jumps(CaptureContext& c, const Position& pos, u64 own, u64 men, u64 empty) {
        u64 from = men & shift_dir<-D>(c.opp & shift_dir<-D>(empty));
        for (; from; from &= from - 1) {
            u64 m = from & (0 - from);
            c.own = own & ~m;
            c.empty = empty | m;
            if constexpr (PATHS) working(c).step[0] = pos;
            u64 over = shift_dir<D>(m);
            man_step(c, over, shift_dir<D>(over), 1);
        }
    }

    static int run(const Position& pos, MoveList& list, CapturePath* paths) {
        u64 own = S == WHITE ? pos.white : pos.black;
        u64 opp = S == WHITE ? pos.black : pos.white;
        u64 empty = ~(pos.black | pos.white) & BOARD_MASK;
        u64 men = own & ~pos.kings;
        CaptureContext c{&list, paths, empty, own, opp, pos.kings, 0};
        list.count = 0;
        man_first_jumps<6>(c, pos, own, men, empty);
        man_first_jumps<5>(c, pos, own, men, empty);
        man_first_jumps<-5>(c, pos, own, men, empty);
        man_first_jumps<-6>(c, pos, own, men, empty);
        for (u64 ks = own & pos.kings; ks; ks &= ks - 1) {
            u64 k = ks & (0 - ks);
            c.own = own & ~k;
            c.kings = pos.kings & ~k;
            c.empty = empty | k;
            if constexpr (PATHS) working(c).step[0] = pos;
            king_look<6>(c, 0, k, 0);
            king_look<5>(c, 0, k, 0);
            king_look<-5>(c, 0, k, 0);
            king_look<-6>(c, 0, k, 0);
        }
        return (int)list.count;
    }
};
