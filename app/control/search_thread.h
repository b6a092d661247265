// The search thread and its hand-over with the GUI thread. The GUI hands a
// request over under a lock; the thread takes it when it is idle, so a start
// made while an old search still runs waits for it and never rewrites the
// input in use. Each hand-over carries a tag: the result of a superseded
// start is dropped. The flags shared by the two threads are in search_flags;
// the info text is copied under a lock.
#pragma once
#include <vector>

#include "app/control/search_flags.h"
#include "app/control/time_allocation.h"
#include "engine/getmove.h"
#include "engine/repetition.h"

using GetmoveFunction = int (*)(Position* pos, i32 side, const GetmoveRequest* request, char* text, u32* stop,
                                Position* result, i32* scored);

// What a search is started with: everything the thread needs, copied.
struct SearchRequest {
    Position root;
    Color side;
    SearchTime time;  // the limits carry the mode's getmove flags
    u32 hashtable_threads;  // the thread setting for the hashtable's adaptation
    u32 ponder;             // started as a ponder search
    u32 stop;               // a stop arrived before the thread took it
    u32 tag;
    std::vector<RepetitionRecord> repetition_history;  // record 0 is the root
};

struct SearchResultRecord {
    Position result;
    i32 score;
    i32 scored;
    u32 tag;
};

constexpr u32 IDLE_WAIT_MS = 10000;

// GUI thread: the root of the last request handed over (hand_over_search)
// and the result taken for search_done (take_search_result), which alone
// write it.
struct LastSearch {
    Position search_root;
    Color search_root_side;
    Position search_result;
    i32 search_score;
    i32 search_scored;
};
const LastSearch& last_search();

// The engine the thread calls; tests put a fake here.
extern GetmoveFunction search_getmove;
// How long the commands wait for the idle thread; tests shorten it.
extern u32 idle_wait_ms;

// 0, or 1 after "Cannot create search thread" (the program then runs without
// searches).
int create_search_thread();
bool search_thread_exists();
// Ends the thread (tests only; the program never ends it).
void destroy_search_thread();

// 0 handed over (search_root and search_root_side are then its root); 1 when
// there is no search thread.
int hand_over_search(const SearchRequest& request);
u32 last_search_tag();

void stop_search();
// A stop whose result is dropped; `clear_ponder` also drops a held ponder
// result (every discarding command except navigation).
void stop_and_discard_search(bool clear_ponder);
// True when the thread became idle within the wait.
bool wait_search_idle();
bool search_thread_idle();

// Copies the latest status line, never half-written.
void read_search_info_text(char* buffer, size_t size);
// Copies the line of the running (or last) search's latest finished
// iteration; empty until one has finished.
void read_iteration_text(char* buffer, size_t size);
// The search thread's engine calls this after every rewrite of its line.
void publish_search_info_text(const char* text);

// GUI thread: moves the finished search's result into last_search(). False
// when the result belongs to a superseded start.
bool take_search_result();
