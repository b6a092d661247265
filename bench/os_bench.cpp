// Costs of the platform calls that sit on hot or start-up paths: waking a
// parked thread, creating a search thread, and reading a database block.
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "os/event.h"
#include "os/file.h"
#include "os/memory.h"
#include "os/thread.h"

namespace {

struct PingPong {
    OsEvent ping, pong;
    std::atomic<bool> quit{false};
};

void pong_proc(void* arg) {
    PingPong* p = (PingPong*)arg;
    for (;;) {
        // The quit flag is read only after a wake, so stopping this thread takes both the flag and
        // one more ping.
        os_event_wait(&p->ping, OS_WAIT_INFINITE);
        if (p->quit.load()) return;
        os_event_set(&p->pong);
    }
}

void noop(void*) {}

}  // namespace

static void BM_EventRoundTrip(benchmark::State& state) {
    PingPong p;
    os_event_create(&p.ping, false, false);
    os_event_create(&p.pong, false, false);
    OsThread t;
    os_thread_create(&t, pong_proc, &p, 0);
    // Each iteration is two wakes, one in each direction.
    for (auto _ : state) {
        os_event_set(&p.ping);
        os_event_wait(&p.pong, OS_WAIT_INFINITE);
    }
    // The flag must be set before the ping, or the thread could answer once more and then wait
    // forever. The join comes before the events are destroyed because the thread uses them until
    // it returns.
    p.quit = true;
    os_event_set(&p.ping);
    os_thread_join(&t);
    os_event_destroy(&p.ping);
    os_event_destroy(&p.pong);
}
BENCHMARK(BM_EventRoundTrip);

static void BM_ThreadCreateJoin16MB(benchmark::State& state) {
    for (auto _ : state) {
        OsThread t;
        os_thread_create(&t, noop, nullptr, 16u << 20);
        os_thread_join(&t);
    }
}
BENCHMARK(BM_ThreadCreateJoin16MB);

static void BM_ReadAt4K(benchmark::State& state) {
    std::string path = (std::filesystem::temp_directory_path() / "velmora_os_bench.bin").string();
    constexpr size_t SIZE = 16u << 20;
    {
        // The inner block closes the stream, which flushes the data before the file is opened for
        // reading.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        std::string chunk(1 << 20, 'x');
        for (size_t i = 0; i < SIZE; i += chunk.size()) out.write(chunk.data(), chunk.size());
    }
    OsFile f;
    os_file_open_read(path.c_str(), &f);
    char buf[4096];
    uint64_t block = 0;
    for (auto _ : state) {
        // Steps through the 4096 blocks in scattered order: 0 leads to 1, then 2482, then 1555.
        // With this multiplier and an odd increment, every block is read once before any repeats.
        block = (block * 2654435761u + 1) % (SIZE / 4096);
        benchmark::DoNotOptimize(os_file_read_at(&f, block * 4096, buf, sizeof buf));
    }
    state.SetBytesProcessed(state.iterations() * 4096);
    os_file_close(&f);
    std::remove(path.c_str());
}
BENCHMARK(BM_ReadAt4K);

static void BM_AllocTouchFree64MB(benchmark::State& state) {
    size_t bytes = 64u << 20, page = os_page_size();
    for (auto _ : state) {
        char* p = (char*)os_alloc_pages(bytes);
        // One write per page makes the system back it with real memory; without it the loop could
        // time little more than reserving addresses.
        for (size_t i = 0; i < bytes; i += page) p[i] = 1;
        os_free_pages(p, bytes);
    }
    state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_AllocTouchFree64MB);
