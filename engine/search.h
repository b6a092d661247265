// Alpha-beta search below the root, depth in eighths of a ply, and the two
// quiescence searches that end every line. Scores are for the side to move;
// a loss at ply p is p - 4000, a repetition -7.
#pragma once
#include "base/board.h"

constexpr int PLY = 8;
constexpr int MAX_PLY = 60;  // a node at ply 61 or more returns its evaluation
constexpr int WIN_SCORE = 4000;
constexpr int REPETITION_SCORE = -7;
// A stop, and the hard time limit, take effect from this root iteration on.
constexpr int FIRST_STOPPABLE_DEPTH = 5;

// Move order: the hash move first, then the history value about its neutral
// point, the ply's killer move with a bonus.
constexpr i32 HASH_MOVE_KEY = 2000000000;
constexpr int HISTORY_NEUTRAL = 4096;
constexpr int HISTORY_MAX = 8192;
constexpr int HISTORY_STEPS = 128;  // a bump moves an entry 1/128 of the way to its bound
constexpr int KILLER_BONUS = 120;

struct SearchNode {
    Position pos;
    i32 side;
    i32 reversible_count;  // consecutive king moves without capture before this node
    SearchNode* parent;
};

// What one search may spend, set by whoever starts it and handed to getmove.
// Times are seconds from the start of the search.
struct SearchLimits {
    f64 mintime;   // while the time used is at most this, the next iteration is two plies deeper
    f64 maxtime;   // no iteration starts after this
    f64 hardtime;  // the running search is stopped here (from iteration 5 on)
    i32 depth;     // the deepest iteration (0: no limit)
    u64 nodes;     // stop once thread 0 has searched this many nodes (0: no limit)
    u32 flags;     // GETMOVE_ flags
    // Called after each rewrite of the status line, so that the caller can
    // copy it for another thread without reading a half-written line.
    void (*text_written)(const char* text);
};

// What every search thread shares: the history, the stop flag, the clock
// and the limits of the search in progress (getmove copies the caller's
// limits here before anything reads them, and nothing else writes them).
// The history, max_ply_reached and thread 0's node count are written often,
// by all threads without locks (relaxed atomics, a lost update is
// tolerated): each lies on cache lines of its own, so that the values every
// thread reads at every node stay in every core's cache.
struct alignas(64) SearchState {
    i16 history_table[54][54];
    alignas(64) i32 nodes_since_time_check;  // thread 0's, counted at each of its nodes
    alignas(64) SearchLimits search_limits;
    u32* stop_flag_ptr;  // written by other threads: read and set atomically
    u32 no_stop_flag;    // read in its place while no caller's flag is set
    i32 root_depth;
    i32 time_check_interval = 2000;
    u32 search_start_ms;
    alignas(64) i32 max_ply_reached;
};
extern SearchState search_state;

// A search that ends at `depth` plies (or `nodes`), whatever the time.
SearchLimits depth_limits(i32 depth, u64 nodes = 0, u32 flags = 0);

int search(SearchNode* node, i32 ply, i32 depth, i32 alpha, i32 beta, u8 prune, i32* best_index, i32 thread);
int quiescence(SearchNode* node, i32 ply, i32 depth, i32 alpha, i32 beta, i32 thread);
int capture_quiescence(const Position* pos, i32 ply, i32 alpha, i32 beta, i32 side, i32 thread);

void make_child_node(SearchNode* parent, SearchNode* child, const Position* move, i32 capture);
int lmr_reduction(const SearchNode* child, i32 depth, i32 move_number, i32 pv, i32 capture);
bool is_promotion(const Position& parent, const Position& child, Color side);

// From-bit and to-bit of a move for ordering (history, killers).
void move_from_to(const Position& before, const Position& after, Color side, int& from, int& to);

void history_bump_up(int from, int to);
void history_bump_down(int from, int to);
void history_clear();
inline int history_value(int from, int to) {
    return __atomic_load_n(&search_state.history_table[from][to], __ATOMIC_RELAXED);
}
// The order key of a move other than the hash move; `killer` is the ply's.
inline i32 move_order_key(int from, int to, const u8* killer) {
    return history_value(from, to) - HISTORY_NEUTRAL + ((from == killer[0] && to == killer[1]) ? KILLER_BONUS : 0);
}
void sort_moves_by_score(const i32* keys, i8* order, i32 n);

u32 elapsed_ms();
// Thread 0's test of the hard time limit (from iteration 5 on): raises the
// caller's stop flag once it has passed; true when the search must stop.
bool search_check_hard_time();
// The caller's stop flag, obeyed from iteration 5 on.
bool search_stopped();
