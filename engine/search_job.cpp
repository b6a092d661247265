#include "engine/search_job.h"

#include "engine/parallel_search.h"
#include "os/thread.h"

static void search_job_thread(void* arg) {
    SearchJob* job = (SearchJob*)arg;
    job->value = getmove(&job->root, (i32)job->side, &job->limits, job->text, &job->stop, &job->result, &job->scored);
}

int run_search_job(SearchJob& job) {
    job.stop = 0;
    OsThread thread;
    if (os_thread_create(&thread, search_job_thread, &job, SEARCH_THREAD_STACK_BYTES) != OS_THREAD_OK) return 1;
    os_thread_join(&thread);
    return 0;
}
