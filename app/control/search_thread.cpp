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

u32 search_stop_flag;

Position search_root;
Color search_root_side;
Position search_result;
i32 search_score;
i32 search_scored;

GetmoveFunction search_getmove = getmove;
u32 idle_wait_ms = IDLE_WAIT_MS;

// The lock orders the mailbox (pending request, published result) between the
// two threads; the events only wake and report.
static std::mutex handover_lock;
static SearchRequest pending;
static bool has_pending;
static SearchResultRecord published;
static u32 tag_counter;
static bool thread_quit;

static std::mutex text_lock;
static char shared_text[GETMOVE_TEXT_SIZE];
// Written by the engine on the search thread only.
static char thread_text[GETMOVE_TEXT_SIZE];
// The line of the search's last finished iteration. The engine counts an
// iteration as finished before it writes that iteration's line, so a line
// written while the count changes is one; the search thread alone tracks it.
static char shared_iteration_text[GETMOVE_TEXT_SIZE];
static bool inside_getmove;
static i32 iterations_seen;

static OsEvent search_start_event;
static OsEvent search_idle_event;
static OsThread search_thread;
static bool thread_created;

static void store_stop(u32 v) { std::atomic_ref<u32>(search_stop_flag).store(v, std::memory_order_release); }

void publish_search_info_text(const char* text) {
    // The GUI thread's own short searches write lines of their own.
    if (text != thread_text) return;
    std::lock_guard<std::mutex> g(text_lock);
    snprintf(shared_text, sizeof shared_text, "%s", text);
    if (inside_getmove && last_search_depth != iterations_seen) {
        iterations_seen = last_search_depth;
        snprintf(shared_iteration_text, sizeof shared_iteration_text, "%s", text);
    }
}

void read_search_info_text(char* buffer, size_t size) {
    std::lock_guard<std::mutex> g(text_lock);
    snprintf(buffer, size, "%s", shared_text);
}

void read_iteration_text(char* buffer, size_t size) {
    std::lock_guard<std::mutex> g(text_lock);
    snprintf(buffer, size, "%s", shared_iteration_text);
}

// Takes the pending request, or false when there is none (the thread is idle
// then, and says so under the same lock a hand-over resets it under).
static bool take_pending(SearchRequest& out, bool set_idle_when_none) {
    std::lock_guard<std::mutex> g(handover_lock);
    if (!has_pending) {
        if (set_idle_when_none) os_event_set(&search_idle_event);
        return false;
    }
    out = pending;
    has_pending = false;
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
    snprintf(thread_text, sizeof thread_text, "%s", thinking);
    {
        std::lock_guard<std::mutex> g(text_lock);
        shared_iteration_text[0] = 0;
        iterations_seen = 0;
    }
    publish_search_info_text(thread_text);

    Position root = req.root;
    Position result = root;
    i32 scored = 0;
    SearchLimits limits = req.time.limits;
    limits.text_written = publish_search_info_text;
    const GetmoveRequest request{limits, take_engine_options(), req.repetition_history.data(),
                                 (u32)req.repetition_history.size()};
    inside_getmove = true;
    i32 score = search_getmove(&root, (i32)req.side, &request, thread_text, &search_stop_flag, &result, &scored);
    inside_getmove = false;

    f64 seconds = engine_seconds_since_search_start(ui_now_ms());
    charge_engine_time(seconds);

    {
        std::lock_guard<std::mutex> g(handover_lock);
        // A newer start is waiting: this result is for a position nobody
        // wants any more.
        if (!has_pending) {
            {
                std::lock_guard<std::mutex> t(text_lock);
                snprintf(shared_text, sizeof shared_text, "%s", thread_text);
            }
            published = SearchResultRecord{result, score, scored, req.tag};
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
            os_event_wait(&search_start_event, OS_WAIT_INFINITE);
            {
                std::lock_guard<std::mutex> g(handover_lock);
                if (thread_quit) return;
            }
            if (!take_pending(req, false)) continue;
        }
        run_request(req);
    }
}

int create_search_thread() {
    if (thread_created) return 0;
    thread_quit = false;
    has_pending = false;
    if (os_event_create(&search_start_event, false, false) != OS_EVENT_OK ||
        os_event_create(&search_idle_event, true, false) != OS_EVENT_OK ||
        os_thread_create(&search_thread, search_thread_proc, nullptr, SEARCH_THREAD_STACK_BYTES) != OS_THREAD_OK) {
        os_event_destroy(&search_start_event);
        os_event_destroy(&search_idle_event);
        ui_message_box("Cannot create search thread", "Error", MESSAGE_ERROR);
        return 1;
    }
    thread_created = true;
    return 0;
}

bool search_thread_exists() { return thread_created; }

void destroy_search_thread() {
    if (!thread_created) return;
    stop_search();
    {
        std::lock_guard<std::mutex> g(handover_lock);
        thread_quit = true;
        has_pending = false;
    }
    os_event_set(&search_start_event);
    os_thread_join(&search_thread);
    os_event_destroy(&search_start_event);
    os_event_destroy(&search_idle_event);
    thread_created = false;
    search_running.store(0);
    search_result_ready.store(0);
}

int hand_over_search(const SearchRequest& request) {
    if (!thread_created) return 1;
    search_root = request.root;
    search_root_side = request.side;
    std::lock_guard<std::mutex> g(handover_lock);
    pending = request;
    pending.stop = 0;
    pending.tag = ++tag_counter;
    has_pending = true;
    os_event_reset(&search_idle_event);
    search_running.store(1, std::memory_order_release);
    os_event_set(&search_start_event);
    return 0;
}

u32 last_search_tag() {
    std::lock_guard<std::mutex> g(handover_lock);
    return tag_counter;
}

void stop_search() {
    store_stop(1);
    // The engine clears the flag when its search ends; a stop for a start
    // that still waits is kept with it.
    std::lock_guard<std::mutex> g(handover_lock);
    if (has_pending) pending.stop = 1;
}

void stop_and_discard_search(bool clear_ponder) {
    stop_search();
    this_search_aborted.store(1, std::memory_order_release);
    if (clear_ponder) ponder_result_ready.store(0, std::memory_order_release);
}

bool wait_search_idle() {
    if (!thread_created) return true;
    return os_event_wait(&search_idle_event, idle_wait_ms);
}

bool search_thread_idle() {
    if (!thread_created) return true;
    return os_event_wait(&search_idle_event, 0);
}

bool take_search_result() {
    std::lock_guard<std::mutex> g(handover_lock);
    search_result = published.result;
    search_score = published.score;
    search_scored = published.scored;
    return published.tag == tag_counter;
}
