// Notes which tests run code on several threads, so that the ThreadSanitizer
// run takes its tests from what they do rather than from a list kept by hand.
// Linked into the native test programs. A test counts when another thread is
// alive as it starts (the engine's parked helpers, a server its suite set up)
// or when it starts one: every thread goes through pthread_create, which this
// file stands in for, whether std::thread, the platform layer or a library
// starts it. Threads that a suite's set-up started and joined again do not
// count. ctest runs one test per process; after such a run the test's file in
// the census folder (VELMORA_THREAD_CENSUS, by default the build's) exists
// when it counted and is removed when it did not. A run of many tests in one
// process leaves the census alone.
#include <dirent.h>
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/stat.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

std::atomic<long> threads_started{0};

using CreateFunction = int (*)(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*);

int threads_alive() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

// The folder the build names, unless VELMORA_THREAD_CENSUS names another.
const char* census_folder() {
    const char* folder = std::getenv("VELMORA_THREAD_CENSUS");
    return folder && *folder ? folder : VELMORA_THREAD_CENSUS;
}

// A test's file: its full name with "/" (parameterised suites) as "%".
std::string census_file(const testing::TestInfo& info) {
    std::string name = std::string(info.test_suite_name()) + "." + info.name();
    for (char& c : name)
        if (c == '/') c = '%';
    return std::string(census_folder()) + "/" + name;
}

class Census : public testing::EmptyTestEventListener {
    long started_before = 0;
    bool others_alive = false;

    void OnTestStart(const testing::TestInfo&) override {
        started_before = threads_started.load();
        others_alive = threads_alive() > 1;
    }
    void OnTestEnd(const testing::TestInfo& info) override {
        if (testing::UnitTest::GetInstance()->test_to_run_count() != 1) return;
        const bool threaded = others_alive || threads_started.load() != started_before;
        const std::string file = census_file(info);
        mkdir(census_folder(), 0777);
        if (!threaded) {
            std::remove(file.c_str());
        } else if (FILE* f = std::fopen(file.c_str(), "w")) {
            std::fclose(f);
        }
    }
};

const bool census_listening = [] {
    testing::UnitTest::GetInstance()->listeners().Append(new Census);
    return true;
}();

}  // namespace

extern "C" int pthread_create(pthread_t* thread, const pthread_attr_t* attr, void* (*start)(void*), void* arg) {
    static const CreateFunction create = reinterpret_cast<CreateFunction>(dlsym(RTLD_NEXT, "pthread_create"));
    threads_started.fetch_add(1);
    return create(thread, attr, start, arg);
}
