#include "engine/search_job.h"

#include <mutex>

#include "engine/parallel_search.h"
#include "os/event.h"
#include "os/thread.h"

// One thread serves every job of the process: a game of the tools is
// thousands of short searches, and a thread with a search stack of its own
// for each of them cost as much processor time as the searches themselves.
// Its callers take turns under job_lock; the job handed over is pending_job.
struct SearchJobState {
    std::mutex job_lock;
    OsEvent job_start, job_done;
    SearchJob* pending_job;
    bool job_thread_ready;
};
static SearchJobState search_job_state;

static void search_job_thread(void*) {
    for (;;) {
        os_event_wait(&search_job_state.job_start, OS_WAIT_INFINITE);
        SearchJob* job = search_job_state.pending_job;
        const GetmoveRequest request{job->limits, job->options, job->repetition_history.data(),
                                     (u32)job->repetition_history.size()};
        job->value =
            getmove(&job->root, (i32)job->side, &request, job->text, &job->stop, &job->result, &job->scored);
        os_event_set(&search_job_state.job_done);
    }
}

static bool start_job_thread() {
    SearchJobState& s = search_job_state;
    if (s.job_thread_ready) return true;
    if (!s.job_start.impl && os_event_create(&s.job_start, false, false) != OS_EVENT_OK) return false;
    if (!s.job_done.impl && os_event_create(&s.job_done, false, false) != OS_EVENT_OK) return false;
    OsThread thread;
    if (os_thread_create(&thread, search_job_thread, nullptr, SEARCH_THREAD_STACK_BYTES) != OS_THREAD_OK)
        return false;
    os_thread_detach(&thread);
    s.job_thread_ready = true;
    return true;
}

int run_search_job(SearchJob& job, const EngineOptions& options) {
    SearchJobState& s = search_job_state;
    std::lock_guard<std::mutex> hold(s.job_lock);
    if (!start_job_thread()) return 1;
    job.stop = 0;
    job.options = options;
    s.pending_job = &job;
    os_event_set(&s.job_start);
    os_event_wait(&s.job_done, OS_WAIT_INFINITE);
    return 0;
}
