// Runs the start-up's instance claim and reports it as "instance N" and
// "log NAME" lines, on stdout and, when given, in the file argv[1] (written
// whole, then renamed, so a reader never sees half of it). It then keeps its
// instance until its stdin closes, or for ten minutes at most should the test
// that started it be gone without closing it.
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>

#include "app/paths/paths.h"

int main(int argc, char** argv) {
    init_paths_and_titles();
    char report[PATH_NAME_SIZE + 64];
    snprintf(report, sizeof report, "instance %u\nlog %s\n", instance_number, log_file_name);
    fputs(report, stdout);
    fflush(stdout);
    if (argc > 1) {
        std::string partial = std::string(argv[1]) + ".part";
        FILE* f = fopen(partial.c_str(), "w");
        if (f) {
            fputs(report, f);
            fclose(f);
            rename(partial.c_str(), argv[1]);
        }
    }
    static std::mutex lock;
    static std::condition_variable closed;
    static bool stdin_closed = false;
    std::thread([] {
        while (fgetc(stdin) != EOF) {
        }
        std::lock_guard<std::mutex> hold(lock);
        stdin_closed = true;
        closed.notify_all();
    }).detach();
    {
        std::unique_lock<std::mutex> hold(lock);
        closed.wait_for(hold, std::chrono::minutes(10), [] { return stdin_closed; });
    }
    // The reader thread may still block in fgetc; end without the exit-time
    // stream clean-up that would wait for it.
    std::_Exit(0);
}
