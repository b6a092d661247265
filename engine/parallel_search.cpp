#include "engine/parallel_search.h"

#include "engine/search.h"
#include "os/cpu.h"

ThreadBlock thread_blocks[MAX_SEARCH_THREADS];
i32 num_processors;
i32 max_threads;
i32 threads_in_use;

void init_search_threads() {
    num_processors = os_logical_processor_count();
    if (num_processors < 1) num_processors = 1;
    max_threads = num_processors < MAX_SEARCH_THREADS ? num_processors : MAX_SEARCH_THREADS;
    // Without helper threads only thread 0 can search.
    threads_in_use = 1;
}

void start_helper_threads() {
    for (int i = 1; i < threads_in_use; ++i) {
        thread_blocks[i].parked = 0;
        thread_blocks[i].available = 1;
        thread_blocks[i].work_assigned = 0;
    }
}

void stop_helper_threads() {
    for (int i = 1; i < threads_in_use; ++i) thread_blocks[i].parked = 1;
}

void clear_thread_node_counts() {
    for (int i = 0; i < threads_in_use; ++i) thread_blocks[i].nodes = 0;
}

void reset_depth_stats() {
    max_ply_reached = 0;
    for (int i = 0; i < threads_in_use; ++i) {
        thread_blocks[i].leaf_count = 0;
        thread_blocks[i].leaf_ply_sum = 0;
    }
}

u64 sum_thread_nodes() {
    u64 n = 0;
    for (int i = 0; i < threads_in_use; ++i) n += thread_blocks[i].nodes;
    return n;
}

u64 sum_thread_depth_samples() {
    u64 n = 0;
    for (int i = 0; i < threads_in_use; ++i) n += thread_blocks[i].leaf_count;
    return n;
}

u64 sum_thread_depth_total() {
    u64 n = 0;
    for (int i = 0; i < threads_in_use; ++i) n += thread_blocks[i].leaf_ply_sum;
    return n;
}
