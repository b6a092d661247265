#include "app/control/search_thread.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "app/control/game_clock.h"
#include "app/hooks/ui_effects.h"
#include "app/hooks/ui_queries.h"
#include "app/res/resource.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "engine/hashtable.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "os/event.h"
#include "os/thread.h"

GetmoveFunction search_getmove = getmove;
u32 idle_wait_ms = IDLE_WAIT_MS;

// The hand-over between the two threads. The lock orders the mailbox (the
// pending request, the published result); the events only wake and report.
struct SearchHandOver {
    std::mutex lock;
    SearchRequest pending;
    bool has_pending;
    SearchResultRecord published;
    u32 tag_counter;
    bool thread_quit;
    OsEvent search_start_event;
    OsEvent search_idle_event;
    OsThread thread;
    bool thread_created;
    // The stop the engine polls: touched atomically, on a cache line of its
    // own; the engine reads it without the lock.
    alignas(64) u32 search_stop_flag;
};

// The status lines, copied under the lock for the GUI thread.
struct SearchInfoText {
    std::mutex lock;
    char shared_text[GETMOVE_TEXT_SIZE];
    // Written by the engine on the search thread only.
    char thread_text[GETMOVE_TEXT_SIZE];
    // The line of the search's last finished iteration. The engine counts an
    // iteration as finished before it writes that iteration's line, so a line
    // written while the count changes is one; the search thread alone tracks
    // it.
    char shared_iteration_text[GETMOVE_TEXT_SIZE];
    bool inside_getmove;
    i32 iterations_seen;
};

static SearchHandOver handover;
static SearchInfoText info;
static LastSearch last;

const LastSearch& last_search() { return last; }

static void store_stop(u32 v) {
    std::atomic_ref<u32>(handover.search_stop_flag).store(v, std::memory_order_release);
}

void publish_search_info_text(const char* text) {
    // The GUI thread's own short searches write lines of their own.
    if (text != info.thread_text) return;
    std::lock_guard<std::mutex> g(info.lock);
    snprintf(info.shared_text, sizeof info.shared_text, "%s", text);
    const i32 depth = completed_search_depth();
    if (info.inside_getmove && depth != info.iterations_seen) {
        info.iterations_seen = depth;
        snprintf(info.shared_iteration_text, sizeof info.shared_iteration_text, "%s", text);
    }
}

void read_search_info_text(char* buffer, size_t size) {
    std::lock_guard<std::mutex> g(info.lock);
    snprintf(buffer, size, "%s", info.shared_text);
}

void read_iteration_text(char* buffer, size_t size) {
    std::lock_guard<std::mutex> g(info.lock);
    snprintf(buffer, size, "%s", info.shared_iteration_text);
}

// Takes the pending request, or false when there is none (the thread is idle
// then, and says so under the same lock a hand-over resets it under).
static bool take_pending(SearchRequest& out, bool set_idle_when_none) {
    std::lock_guard<std::mutex> g(handover.lock);
    if (!handover.has_pending) {
        if (set_idle_when_none) os_event_set(&handover.search_idle_event);
        return false;
    }
    out = handover.pending;
    handover.has_pending = false;
    store_stop(out.stop);
    return true;
}

static void run_request(const SearchRequest& req) {
    const bool ponder_at_start = ponder_search_running.load(std::memory_order_acquire) != 0;
    if (!ponder_at_start) ui_post_toolbar_image(IDM_START_STOP, TOOLBAR_IMAGE_STOP);
    if (!ponder_at_start) note_engine_search_start(ui_now_ms());

    // The hashtable's size in use is the engine's: only this thread changes
    // it while a search may run.
    if (req.time.adapt_hashtable) adapt_hashtable_size(req.time.search_seconds, (int)req.hashtable_threads);

    char thinking[64];
    load_text(IDS_THINKING, "Thinking...", thinking, sizeof thinking);
    snprintf(info.thread_text, sizeof info.thread_text, "%s", thinking);
    {
        std::lock_guard<std::mutex> g(info.lock);
        info.shared_iteration_text[0] = 0;
        info.iterations_seen = 0;
    }
    publish_search_info_text(info.thread_text);

    Position root = req.root;
    Position result = root;
    i32 scored = 0;
    SearchLimits limits = req.time.limits;
    limits.text_written = publish_search_info_text;
    const GetmoveRequest request{limits, take_engine_options(), req.repetition_history.data(),
                                 (u32)req.repetition_history.size()};
    info.inside_getmove = true;
    i32 score = search_getmove(&root, (i32)req.side, &request, info.thread_text, &handover.search_stop_flag, &result,
                             &scored);
    info.inside_getmove = false;

    f64 seconds = engine_seconds_since_search_start(ui_now_ms());
    charge_engine_time(seconds);

    {
        std::lock_guard<std::mutex> g(handover.lock);
        // A newer start is waiting: this result is for a position nobody
        // wants any more.
        if (!handover.has_pending) {
            {
                std::lock_guard<std::mutex> t(info.lock);
                snprintf(info.shared_text, sizeof info.shared_text, "%s", info.thread_text);
            }
            handover.published = SearchResultRecord{result, score, scored, req.tag};
            search_running.store(0, std::memory_order_release);
            search_result_ready.store(1, std::memory_order_release);
        }
    }
    if (ponder_search_running.load(std::memory_order_acquire) == 0) ui_post_toolbar_image(IDM_START_STOP, TOOLBAR_IMAGE_GO);
}

static void search_thread_proc(void*) {
    for (;;) {
        SearchRequest req;
        if (!take_pending(req, true)) {
            os_event_wait(&handover.search_start_event, OS_WAIT_INFINITE);
            {
                std::lock_guard<std::mutex> g(handover.lock);
                if (handover.thread_quit) return;
            }
            if (!take_pending(req, false)) continue;
        }
        run_request(req);
    }
}

int create_search_thread() {
    if (handover.thread_created) return 0;
    handover.thread_quit = false;
    handover.has_pending = false;
    if (os_event_create(&handover.search_start_event, false, false) != OS_EVENT_OK ||
        os_event_create(&handover.search_idle_event, true, false) != OS_EVENT_OK ||
        os_thread_create(&handover.thread, search_thread_proc, nullptr, SEARCH_THREAD_STACK_BYTES) != OS_THREAD_OK) {
        os_event_destroy(&handover.search_start_event);
        os_event_destroy(&handover.search_idle_event);
        ui_message_box("Cannot create search thread", "Error", MESSAGE_ERROR);
        return 1;
    }
    handover.thread_created = true;
    return 0;
}

bool search_thread_exists() { return handover.thread_created; }

void destroy_search_thread() {
    if (!handover.thread_created) return;
    stop_search();
    {
        std::lock_guard<std::mutex> g(handover.lock);
        handover.thread_quit = true;
        handover.has_pending = false;
    }
    os_event_set(&handover.search_start_event);
    os_thread_join(&handover.thread);
    os_event_destroy(&handover.search_start_event);
    os_event_destroy(&handover.search_idle_event);
    handover.thread_created = false;
    search_running.store(0);
    search_result_ready.store(0);
}

int hand_over_search(const SearchRequest& request) {
    if (!handover.thread_created) return 1;
    last.search_root = request.root;
    last.search_root_side = request.side;
    std::lock_guard<std::mutex> g(handover.lock);
    handover.pending = request;
    handover.pending.stop = 0;
    handover.pending.tag = ++handover.tag_counter;
    handover.has_pending = true;
    os_event_reset(&handover.search_idle_event);
    search_running.store(1, std::memory_order_release);
    os_event_set(&handover.search_start_event);
    return 0;
}

u32 last_search_tag() {
    std::lock_guard<std::mutex> g(handover.lock);
    return handover.tag_counter;
}

void stop_search() {
    // The engine clears the flag when its search ends; a stop for a start
    // that still waits is kept with it. The flag is set under the lock that
    // taking a start holds, or the thread could take the waiting start
    // between the two and clear the flag with that start's own word.
    std::lock_guard<std::mutex> g(handover.lock);
    store_stop(1);
    if (handover.has_pending) handover.pending.stop = 1;
}

void stop_and_discard_search(bool clear_ponder) {
    stop_search();
    this_search_aborted.store(1, std::memory_order_release);
    if (clear_ponder) ponder_result_ready.store(0, std::memory_order_release);
}

bool wait_search_idle() {
    if (!handover.thread_created) return true;
    return os_event_wait(&handover.search_idle_event, idle_wait_ms);
}

bool search_thread_idle() {
    if (!handover.thread_created) return true;
    return os_event_wait(&handover.search_idle_event, 0);
}

bool take_search_result() {
    std::lock_guard<std::mutex> g(handover.lock);
    last.search_result = handover.published.result;
    last.search_score = handover.published.score;
    last.search_scored = handover.published.scored;
    return handover.published.tag == handover.tag_counter;
}
