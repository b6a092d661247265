// A guard for tests of opens that must not wait on a named pipe: a plain open
// of a pipe waits for a writer for ever, which would hang the test run.
#pragma once
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

// Runs the call on a thread of its own; when it has not returned after two
// minutes (a loaded machine may take seconds to run it) it is waiting on the
// pipe: a writer is opened to let it go, and the result says it waited.
template <class Call>
bool returns_without_waiting(const std::string& pipe, Call call) {
    std::mutex lock;
    std::condition_variable returned;
    bool done = false;
    std::thread t([&] {
        call();
        std::lock_guard<std::mutex> hold(lock);
        done = true;
        returned.notify_all();
    });
    std::unique_lock<std::mutex> hold(lock);
    const bool waited = !returned.wait_for(hold, std::chrono::minutes(2), [&] { return done; });
    while (!done) {
        hold.unlock();
        int fd = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
        if (fd >= 0) close(fd);
        hold.lock();
        returned.wait_for(hold, std::chrono::milliseconds(10), [&] { return done; });
    }
    hold.unlock();
    t.join();
    return !waited;
}
#endif
