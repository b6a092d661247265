// The search threads' records: per-thread node and leaf counters, killers and
// the stop flag. Thread 0 is the thread that calls getmove; the helper
// threads and their split points join these records later.
#pragma once
#include "engine/board.h"

constexpr int MAX_SEARCH_THREADS = 8;
constexpr int KILLER_PLIES = 63;

struct SplitPoint;

struct ThreadBlock {
    SplitPoint* split_point;
    u32 active_splits;
    u32 thread_id;
    u8 stop;
    u8 available;
    u8 work_assigned;
    u8 parked;
    void* event;
    u64 nodes;
    u64 leaf_count;
    u64 leaf_ply_sum;
    u8 killers[KILLER_PLIES][2];  // from-bit, to-bit
};

extern ThreadBlock thread_blocks[MAX_SEARCH_THREADS];
extern i32 num_processors;
extern i32 max_threads;
extern i32 threads_in_use;

// Counts the processors; no helper threads are created yet, so one thread searches.
void init_search_threads();
void start_helper_threads();
void stop_helper_threads();

void clear_thread_node_counts();
void reset_depth_stats();
u64 sum_thread_nodes();
u64 sum_thread_depth_samples();
u64 sum_thread_depth_total();
