// Search on up to 8 threads: thread 0 calls getmove, the helpers are created
// once at start-up and parked between searches. A node deep enough offers its
// remaining moves at a split point, which its master and one helper share.
#pragma once
#include "base/spinlock.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/search.h"
#include "os/event.h"

constexpr int MAX_SPLIT_POINTS = 16;  // per thread
constexpr int KILLER_PLIES = 63;
constexpr int SPLIT_MIN_DEPTH = 4 * PLY;
constexpr size_t SEARCH_THREAD_STACK_BYTES = 64u << 20;

struct SplitPoint;

// Fields that other threads read while they spin (split_point, stop,
// available, work_assigned, parked) are accessed with the atomic helpers
// below only.
struct alignas(64) ThreadBlock {
    SplitPoint* split_point;
    u32 active_splits;  // split points owned as master, 0..16
    u32 thread_id;
    u8 stop;
    u8 available;
    u8 work_assigned;
    u8 parked;
    // Other threads poll the flags above at every move of a deep node; the
    // counters written at every node live on another cache line.
    alignas(64) u64 nodes;
    u64 leaf_count;
    u64 leaf_ply_sum;
    u8 killers[KILLER_PLIES][2];  // from-bit, to-bit
};

struct SplitPoint {
    SplitPoint* parent;  // where the master itself worked when it split
    SearchNode* node;
    MoveList* moves;  // the node's move list, order and keys: in the master's frame
    i8* order;
    i32* keys;
    i32 next;  // next position in `order` to hand out
    i32 ply;
    i32 depth;
    u8 prune;
    i32 capture;
    i32 pv;
    i32 alpha;  // rises as moves improve it; read unlocked for a child's window
    i32 beta;
    i32 best;
    i32 best_move;
    i32 master;
    u8 works_here[MAX_SEARCH_THREADS];  // helpers only; the master's entry stays 0
    SpinLock lock;  // next, best, best_move, alpha, cutoff, working, works_here
    i32 working;    // threads still busy here, the master included
    u8 cutoff;
};

// The search threads, written by this module (and each thread's block by
// its thread): the per-thread blocks and split points, the lock that hands
// out split points, and how many threads there are. The lock and the counts
// that every thread reads at every deep node lie on cache lines of their own.
struct alignas(64) ThreadPoolState {
    ThreadBlock thread_blocks[MAX_SEARCH_THREADS];
    SplitPoint split_points[MAX_SEARCH_THREADS][MAX_SPLIT_POINTS];
    SpinLock split_lock;
    alignas(64) i32 threads_in_use;  // threads of the current search
    i32 max_threads;                 // threads that exist: thread 0 and the helpers created
    i32 num_processors;              // the processors the process may run on
    i32 helpers_created = -1;  // -1 until the first start-up
    // Apart from the thread blocks, which tests clear wholesale.
    OsEvent thread_events[MAX_SEARCH_THREADS];
};
extern ThreadPoolState thread_pool_state;

inline i32 processor_count() { return thread_pool_state.num_processors; }
inline i32 search_threads_available() { return thread_pool_state.max_threads; }
// The threads of the search that starts: at most search_threads_available().
inline void set_threads_in_use(i32 threads) { thread_pool_state.threads_in_use = threads; }

template <class T>
inline T load_acquire(const T* p) {
    return __atomic_load_n(p, __ATOMIC_ACQUIRE);
}
template <class T>
inline void store_release(T* p, T v) {
    __atomic_store_n(p, v, __ATOMIC_RELEASE);
}

// Counts the processors and, on the first call, creates every helper the
// processors allow and waits until each is parked. Later calls keep them.
void init_search_threads();
void start_helper_threads();
void stop_helper_threads();

void clear_thread_node_counts();
void reset_depth_stats();
u64 sum_thread_nodes();
u64 sum_thread_depth_samples();
u64 sum_thread_depth_total();

// True when the node's remaining moves (from order position `next`) were
// searched at a new split point, with best and best_move updated.
bool try_split(SearchNode* node, i32 next, i8* order, i32* keys, MoveList* moves, i32 ply, i32 depth, u8 prune,
               i32 alpha, i32 beta, i32* best, i32* best_move, i32 capture, i32 pv, i32 thread);
bool any_thread_available(i32 master);
bool thread_can_help(i32 thread, i32 master);
// Spins for work; with `sp` it returns once nobody works at sp any more.
void thread_idle_loop(i32 thread, SplitPoint* sp);
void search_split_point(SplitPoint* sp, i32 thread);
// The thread's own stop, or (with three threads or more) a cutoff at a split
// point on its chain, which then also sets its stop.
bool thread_should_stop(i32 thread);
// Helpers that reported themselves parked and have not been woken since;
// for tests of the start-up and parking.
int parked_helper_count();
