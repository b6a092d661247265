#include "engine/search_job.h"

#include <mutex>

#include "engine/parallel_search.h"
#include "os/event.h"
#include "os/thread.h"

// One thread serves every job of the process: a game of the tools is
// thousands of short searches, and a thread with a search stack of its own
// for each of them cost as much processor time as the searches themselves.
static std::mutex job_lock;
static OsEvent job_start, job_done;
static SearchJob* pending_job;
static bool job_thread_ready;

static void search_job_thread(void*) {
    for (;;) {
        os_event_wait(&job_start, OS_WAIT_INFINITE);
        SearchJob* job = pending_job;
        const GetmoveRequest request{job->limits, job->options, job->repetition_history.data(),
                                     (u32)job->repetition_history.size()};
        job->value =
            getmove(&job->root, (i32)job->side, &request, job->text, &job->stop, &job->result, &job->scored);
        os_event_set(&job_done);
    }
}

static bool start_job_thread() {
    if (job_thread_ready) return true;
    if (!job_start.impl && os_event_create(&job_start, false, false) != OS_EVENT_OK) return false;
    if (!job_done.impl && os_event_create(&job_done, false, false) != OS_EVENT_OK) return false;
    OsThread thread;
    if (os_thread_create(&thread, search_job_thread, nullptr, SEARCH_THREAD_STACK_BYTES) != OS_THREAD_OK)
        return false;
    os_thread_detach(&thread);
    job_thread_ready = true;
    return true;
}

int run_search_job(SearchJob& job, const EngineOptions& options) {
    std::lock_guard<std::mutex> hold(job_lock);
    if (!start_job_thread()) return 1;
    job.stop = 0;
    job.options = options;
    pending_job = &job;
    os_event_set(&job_start);
    os_event_wait(&job_done, OS_WAIT_INFINITE);
    return 0;
}
