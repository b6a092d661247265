/*
 * Shares the moves of one node between threads. try_split fills a SplitPoint, recruits at most one
 * helper and enters thread_idle_loop, where master and helper alike pick up the work and draw
 * moves in search_split_point. When nobody works there any more, the master copies the result out.
 * split_lock guards recruiting and each thread's stack of split points, while the lock in a split
 * point guards its next move and best result. init_search_threads must run before helpers are
 * started.
 */
#include "engine/parallel_search.h"

#include <cstdint>
#include <cstring>
#include <thread>

#include "os/clock.h"
#include "os/cpu.h"
#include "os/event.h"
#include "os/thread.h"

ThreadPoolState thread_pool_state;

// How long start-up waits for a new helper to report itself parked.
constexpr u32 PARK_WAIT_MS = 10000;
// An idle thread that has found no work in this many spins yields the
// processor at each further look: on a machine with more runnable threads
// than cores, the threads that search get the cores. With cores to spare a
// yield returns at once, so a split is still joined within microseconds.
constexpr u32 SPINS_BEFORE_YIELD = 1000;

static inline void cpu_relax() {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

static void helper_thread_proc(void* arg) {
    // The number arrives by value: the creator's loop variable moves on.
    const int i = (int)(intptr_t)arg;
    // Raised before the loop is entered, so the helper sleeps on its event until
    // start_helper_threads. With a null split point the loop does not return.
    store_release(&thread_pool_state.thread_blocks[i].parked, (u8)1);
    thread_idle_loop(i, nullptr);
}

static void clear_split_points() {
    for (auto& row : thread_pool_state.split_points)
        for (SplitPoint& sp : row) sp.parent = nullptr;
}

// A helper that cannot be created, or never reports itself parked, ends the
// creation: the engine has only the helpers before it.
static void create_search_threads() {
    ThreadPoolState& pool = thread_pool_state;
    for (ThreadBlock& tb : pool.thread_blocks) tb.active_splits = 0;
    clear_split_points();
    for (int i = 0; i < pool.max_threads; ++i) os_event_create(&pool.thread_events[i], false, false);
    for (int i = 1; i < pool.threads_in_use; ++i) {
        store_release(&pool.thread_blocks[i].parked, (u8)0);
        store_release(&pool.thread_blocks[i].stop, (u8)0);
        store_release(&pool.thread_blocks[i].work_assigned, (u8)0);
        store_release(&pool.thread_blocks[i].available, (u8)1);
    }
    pool.helpers_created = 0;
    for (int i = 1; i < pool.max_threads; ++i) {
        if (!pool.thread_events[i].impl) break;
        OsThread thread;
        if (os_thread_create(&thread, helper_thread_proc, (void*)(intptr_t)i, SEARCH_THREAD_STACK_BYTES) !=
            OS_THREAD_OK)
            break;
        pool.thread_blocks[i].thread_id = thread.id;
        os_thread_detach(&thread);
        u32 start = os_tick_ms();
        while (!load_acquire(&pool.thread_blocks[i].parked) && os_tick_ms() - start < PARK_WAIT_MS) os_sleep_ms(0);
        if (!load_acquire(&pool.thread_blocks[i].parked)) break;
        // Counts only helpers that reported in, so those numbered 1 to this value are usable
        // without a gap.
        pool.helpers_created = i;
    }
}

void init_search_threads() {
    ThreadPoolState& pool = thread_pool_state;
    // The processors the process may run on (its affinity), not the machine's:
    // a helper beyond them would only take turns on a core with another
    // thread of the search.
    pool.num_processors = os_usable_processor_count();
    if (pool.num_processors < 1) pool.num_processors = 1;
    pool.max_threads = pool.num_processors < MAX_SEARCH_THREADS ? pool.num_processors : MAX_SEARCH_THREADS;
    // Helpers are created once, and a later call cannot add any. With 16 processors and a limit of
    // 8, a failure at helper 5 leaves four helpers, so max_threads stays 5.
    if (pool.helpers_created >= 0 && pool.max_threads > pool.helpers_created + 1)
        pool.max_threads = pool.helpers_created + 1;
    pool.threads_in_use =
        pool.threads_in_use == 0 || pool.threads_in_use > pool.max_threads ? pool.max_threads : pool.threads_in_use;
    if (pool.helpers_created < 0) {
        create_search_threads();
        if (pool.max_threads > pool.helpers_created + 1) pool.max_threads = pool.helpers_created + 1;
        if (pool.threads_in_use > pool.max_threads) pool.threads_in_use = pool.max_threads;
    }
}

void start_helper_threads() {
    for (int i = 1; i < thread_pool_state.threads_in_use; ++i) {
        ThreadBlock& tb = thread_pool_state.thread_blocks[i];
        // The old flags are reset while the helper is still parked; only then does parked drop and
        // the event wake it.
        store_release(&tb.available, (u8)1);
        store_release(&tb.work_assigned, (u8)0);
        store_release(&tb.parked, (u8)0);
        os_event_set(&thread_pool_state.thread_events[i]);
    }
}

// Only raises flags and does not wait: a helper inside search_split_point parks after it is back
// in the idle loop.
void stop_helper_threads() {
    for (int i = 1; i < thread_pool_state.threads_in_use; ++i)
        store_release(&thread_pool_state.thread_blocks[i].parked, (u8)1);
}

int parked_helper_count() {
    int n = 0;
    for (int i = 1; i <= thread_pool_state.helpers_created; ++i)
        n += load_acquire(&thread_pool_state.thread_blocks[i].parked);
    return n;
}

void clear_thread_node_counts() {
    for (int i = 0; i < thread_pool_state.threads_in_use; ++i) thread_pool_state.thread_blocks[i].nodes = 0;
}

void reset_depth_stats() {
    __atomic_store_n(&search_state.max_ply_reached, 0, __ATOMIC_RELAXED);
    for (int i = 0; i < thread_pool_state.threads_in_use; ++i) {
        thread_pool_state.thread_blocks[i].leaf_count = 0;
        thread_pool_state.thread_blocks[i].leaf_ply_sum = 0;
    }
}

u64 sum_thread_nodes() {
    u64 n = 0;
    for (int i = 0; i < thread_pool_state.threads_in_use; ++i) n += thread_pool_state.thread_blocks[i].nodes;
    return n;
}

u64 sum_thread_depth_samples() {
    u64 n = 0;
    for (int i = 0; i < thread_pool_state.threads_in_use; ++i) n += thread_pool_state.thread_blocks[i].leaf_count;
    return n;
}

u64 sum_thread_depth_total() {
    u64 n = 0;
    for (int i = 0; i < thread_pool_state.threads_in_use; ++i) n += thread_pool_state.thread_blocks[i].leaf_ply_sum;
    return n;
}

// Tells whether thread i may take work from thread m. A master waiting at its own split point may,
// but with three or more threads only for a thread still working there: if 1 waits for 2, it can
// help 2 but not 3. With two threads m is the only other one, so the check is skipped.
bool thread_can_help(i32 i, i32 m) {
    if (i == m) return false;
    ThreadBlock& tb = thread_pool_state.thread_blocks[i];
    if (!load_acquire(&tb.available)) return false;
    u32 splits = load_acquire(&tb.active_splits);
    if (splits == 0 || thread_pool_state.threads_in_use == 2) return true;
    // A thread with split points of its own helps only a thread that works for it.
    return load_acquire(&thread_pool_state.split_points[i][splits - 1].works_here[m]) != 0;
}

bool any_thread_available(i32 m) {
    for (int i = 0; i < thread_pool_state.threads_in_use; ++i)
        if (thread_can_help(i, m)) return true;
    return false;
}

bool thread_should_stop(i32 t) {
    ThreadBlock& tb = thread_pool_state.thread_blocks[t];
    if (load_acquire(&tb.stop)) return true;
    if (thread_pool_state.threads_in_use < 3) return false;
    // A cutoff higher up is found through the parents: if thread 2 helps thread 1 and then
    // recruits 3, a cutoff at 1's split point reaches the stop flag of 2 but not that of 3.
    // Setting stop here spares the next check the walk.
    for (SplitPoint* sp = load_acquire(&tb.split_point); sp; sp = sp->parent) {
        if (load_acquire(&sp->cutoff)) {
            store_release(&tb.stop, (u8)1);
            return true;
        }
    }
    return false;
}

// Returns false, with nothing searched, when the master has used up its split points or nobody can
// help. Otherwise the moves from next on are searched before it returns; best and best_move bring
// in the values so far and carry the result out.
bool try_split(SearchNode* node, i32 next, i8* order, i32* keys, MoveList* moves, i32 ply, i32 depth, u8 prune,
               i32 alpha, i32 beta, i32* best, i32* best_move, i32 capture, i32 pv, i32 m) {
    ThreadBlock& mt = thread_pool_state.thread_blocks[m];
    spin_lock(&thread_pool_state.split_lock);
    if (mt.active_splits >= (u32)MAX_SPLIT_POINTS || !any_thread_available(m)) {
        spin_unlock(&thread_pool_state.split_lock);
        return false;
    }
    SplitPoint* sp = &thread_pool_state.split_points[m][mt.active_splits];
    store_release(&mt.active_splits, mt.active_splits + 1);

    // Links the enclosing split point, so that cutoffs above can be found and the link restored at
    // the end.
    sp->parent = mt.split_point;
    sp->node = node;
    sp->moves = moves;
    sp->order = order;
    sp->keys = keys;
    sp->ply = ply;
    sp->depth = depth;
    sp->prune = prune;
    sp->capture = capture;
    sp->pv = pv;
    sp->beta = beta;
    sp->next = next;
    sp->master = m;
    __atomic_store_n(&sp->alpha, alpha, __ATOMIC_RELAXED);
    __atomic_store_n(&sp->best, *best, __ATOMIC_RELAXED);
    sp->best_move = *best_move;
    store_release(&sp->cutoff, (u8)0);
    for (u8& w : sp->works_here) store_release(&w, (u8)0);
    store_release(&sp->working, 1);
    store_release(&mt.split_point, sp);

    int recruited[MAX_SEARCH_THREADS];
    int helpers = 0;
    const int left = (int)moves->count - next;
    // Takes at most one helper, and none when a single move is left: the master alone already
    // makes working equal to 1.
    for (int i = 0; i < thread_pool_state.threads_in_use && sp->working < 2 && sp->working < left; ++i) {
        if (!thread_can_help(i, m)) continue;
        ThreadBlock& tb = thread_pool_state.thread_blocks[i];
        store_release(&tb.split_point, sp);
        store_release(&sp->works_here[i], (u8)1);
        store_release(&sp->working, sp->working + 1);
        memcpy(tb.killers, mt.killers, sizeof tb.killers);
        recruited[helpers++] = i;
    }
    // The master gets its work by the same flag, so the idle loop sends it to its own split point
    // first.
    recruited[helpers++] = m;
    for (int k = 0; k < helpers; ++k) {
        ThreadBlock& tb = thread_pool_state.thread_blocks[recruited[k]];
        store_release(&tb.available, (u8)0);
        store_release(&tb.stop, (u8)0);
        // Last: a helper that sees its work sees the split point filled.
        store_release(&tb.work_assigned, (u8)1);
    }
    spin_unlock(&thread_pool_state.split_lock);

    thread_idle_loop(m, sp);

    spin_lock(&thread_pool_state.split_lock);
    *best_move = sp->best_move;
    *best = __atomic_load_n(&sp->best, __ATOMIC_RELAXED);
    store_release(&mt.active_splits, mt.active_splits - 1);
    // A cutoff found by the helper may have stopped the master. That stop belongs to the finished
    // split point and must not end the search above it.
    store_release(&mt.stop, (u8)0);
    store_release(&mt.split_point, sp->parent);
    store_release(&mt.available, (u8)0);
    spin_unlock(&thread_pool_state.split_lock);
    return true;
}

// Helpers spend their lives here, and a master waits here for its own split point: with sp given,
// the loop returns once working is 0 and no work is pending. Until then the master can be
// recruited to help.
void thread_idle_loop(i32 t, SplitPoint* sp) {
    ThreadBlock& tb = thread_pool_state.thread_blocks[t];
    u32 spins = 0;
    for (;;) {
        if (t != 0)
            while (load_acquire(&tb.parked)) os_event_wait(&thread_pool_state.thread_events[t], OS_WAIT_INFINITE);
        if (load_acquire(&tb.work_assigned)) {
            store_release(&tb.work_assigned, (u8)0);
            search_split_point(load_acquire(&tb.split_point), t);
            store_release(&tb.available, (u8)1);
            spins = 0;
        }
        if (sp && load_acquire(&sp->working) == 0) {
            // With two threads the other one may recruit this master at any
            // moment: leave only with no work pending and nobody able to
            // hand out more.
            spin_lock(&thread_pool_state.split_lock);
            bool pending = load_acquire(&tb.work_assigned) != 0;
            if (!pending) store_release(&tb.available, (u8)0);
            spin_unlock(&thread_pool_state.split_lock);
            if (!pending) return;
            continue;
        }
        if (spins < SPINS_BEFORE_YIELD) {
            ++spins;
            cpu_relax();
            continue;
        }
        // The helper may search on for long: the hard time limit is still
        // watched while thread 0 waits for it.
        if (t == 0 && sp) search_check_hard_time();
        std::this_thread::yield();
    }
}

// Runs in master and helper at once, until no move is left, best reaches beta or the thread must
// stop. The lock keeps draws apart: with next at 3, one thread gets place 3 in the order and the
// other place 4.
void search_split_point(SplitPoint* sp, i32 t) {
    const int count = (int)sp->moves->count;
    while (__atomic_load_n(&sp->best, __ATOMIC_RELAXED) < sp->beta) {
        if (thread_should_stop(t)) break;
        int n = -1, move = 0;
        spin_lock(&sp->lock);
        if (sp->next < count) {
            n = sp->next;
            move = sp->order[n];
            sp->next += 1;
        }
        spin_unlock(&sp->lock);
        if (n < 0) break;

        SearchNode child;
        make_child_node(sp->node, &child, &sp->moves->moves[move], sp->capture);
        int r = lmr_reduction(&child, sp->depth, n, sp->pv, sp->capture);
        // A snapshot: another thread may raise alpha meanwhile, which only leaves this search with
        // a wider window than needed.
        int alpha = __atomic_load_n(&sp->alpha, __ATOMIC_RELAXED);
        i32 x;
        int v = -search(&child, sp->ply + 1, sp->depth - r - PLY, -sp->beta, -alpha, sp->prune, &x, t);
        // A search that was broken off has no usable value, so it is dropped before it can reach
        // best.
        if (thread_should_stop(t)) break;
        // A reduced search that beats alpha is repeated at full depth. The test reads the current
        // alpha, so a value that another thread has already matched or beaten costs no second
        // search.
        if (r > 0 && v > __atomic_load_n(&sp->alpha, __ATOMIC_RELAXED))
            v = -search(&child, sp->ply + 1, sp->depth - PLY, -sp->beta, -alpha, sp->prune, &x, t);

        spin_lock(&sp->lock);
        if (v > sp->best && !thread_should_stop(t)) {
            __atomic_store_n(&sp->best, v, __ATOMIC_RELAXED);
            sp->best_move = move;
            if (v > sp->alpha) __atomic_store_n(&sp->alpha, v, __ATOMIC_RELAXED);
            if (v >= sp->beta) {
                // works_here is not set for the master, hence its separate test. Thread t needs no
                // flag, as best has reached beta and ends its loop.
                for (int i = 0; i < thread_pool_state.threads_in_use; ++i)
                    if (i != t && (i == sp->master || load_acquire(&sp->works_here[i])))
                        store_release(&thread_pool_state.thread_blocks[i].stop, (u8)1);
                store_release(&sp->cutoff, (u8)1);
            }
        }
        spin_unlock(&sp->lock);
    }

    spin_lock(&sp->lock);
    // A stopped master also stops the threads still at its split point, because it has to wait for
    // them before it can return.
    if (t == sp->master && thread_should_stop(t))
        for (int i = 0; i < thread_pool_state.threads_in_use; ++i)
            if (load_acquire(&sp->works_here[i])) store_release(&thread_pool_state.thread_blocks[i].stop, (u8)1);
    store_release(&sp->works_here[t], (u8)0);
    // Goes down after the other updates: at 0 the master may copy the result and later reuse the
    // split point.
    store_release(&sp->working, sp->working - 1);
    spin_unlock(&sp->lock);
}
