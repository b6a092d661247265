// A guard for tests of opens that must not wait on a named pipe: a plain open
// of a pipe waits for a writer for ever, which would hang the test run.
#pragma once
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <string>
#include <thread>

// Runs the call on a thread of its own; when it has not returned after ten
// seconds it is waiting on the pipe: a writer is opened to let it go, and
// the result says it waited.
template <class Call>
bool returns_without_waiting(const std::string& pipe, Call call) {
    std::atomic<bool> done{false};
    std::thread t([&] {
        call();
        done = true;
    });
    for (int ms = 0; ms < 10000 && !done; ms += 10) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    const bool waited = !done;
    while (!done) {
        int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    t.join();
    return !waited;
}
#endif
