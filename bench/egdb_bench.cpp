// Run-length WLD lookups per second on a 21 MiB file, at 1 and 8 threads:
// held whole in memory, read through a cache that holds every block asked
// for, and through one that holds half the file (misses read the block file,
// which the system's page cache then serves).
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "egdb/egdb_index.h"
#include "egdb/egdb_rle.h"

namespace {

std::string folder;
std::vector<Position> all_positions, early_positions;

void put(const std::string& name, const std::vector<u8>& bytes) {
    FILE* f = fopen((folder + name).c_str(), "wb");
    if (!f) return;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

void make_folder() {
    if (!folder.empty()) return;
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    init_decompress_tables();
    folder = (std::filesystem::temp_directory_path() / "velmora_egdb_bench").generic_string() + "/";
    std::filesystem::create_directories(folder);
    for (const char* n : {"db2", "db3", "db4"}) {
        put(std::string(n) + ".idx", {});
        put(std::string(n) + ".cpr", {});
    }
    const size_t bytes = 21u << 20;
    std::vector<u8> data(bytes);
    std::mt19937 rng(3);
    for (u8& b : data) b = (u8)(rng() % 81);  // four positions a byte
    std::string index = "BASE3,0,3,0,0,b:0/0\n";
    for (size_t unit = 1; unit < bytes / 1024; ++unit) index += std::to_string(unit * 1024 * 4) + "\n";
    put("db6-3030.cpr", data);
    put("db6-3030.idx", std::vector<u8>(index.begin(), index.end()));
    std::mt19937_64 pick(5);
    for (int i = 0; i < 8192; ++i) {
        Position p;
        index_to_position(pick() % (bytes * 4), 3, 0, 3, 0, &p);
        all_positions.push_back(p);
        index_to_position(pick() % (2000 * 4096 * 4), 3, 0, 3, 0, &p);  // within the preloaded blocks
        early_positions.push_back(p);
    }
    std::atexit([] {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    });
}

struct Setup {
    EgdbDriver* whole;   // the file held in memory
    EgdbDriver* cached;  // the smallest cache: 2560 of the file's 5376 blocks
};

// Built once, whichever benchmark thread asks first.
const Setup& setup() {
    static Setup s = [] {
        make_folder();
        Setup r;
        r.whole = rle_open(6, -1, 100, folder.c_str(), nullptr, EgdbKnownCrcs{rle_crc_table, 5});
        r.cached = rle_open(6, -1, 0, folder.c_str(), nullptr, EgdbKnownCrcs{rle_crc_table, 5});
        return r;
    }();
    return s;
}

void run(benchmark::State& state, EgdbDriver* d, const std::vector<Position>& positions) {
    size_t i = (size_t)state.thread_index() * 997;
    for (auto _ : state) {
        const Position& p = positions[i++ & 8191];
        benchmark::DoNotOptimize(d->egdb_lookup(d, &p, BLACK, 0));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_RleLookupWholeFile(benchmark::State& s) { run(s, setup().whole, all_positions); }
void BM_RleLookupCached(benchmark::State& s) { run(s, setup().cached, early_positions); }
void BM_RleLookupHalfCached(benchmark::State& s) { run(s, setup().cached, all_positions); }

BENCHMARK(BM_RleLookupWholeFile)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_RleLookupCached)->Threads(1)->Threads(8)->UseRealTime();
BENCHMARK(BM_RleLookupHalfCached)->Threads(1)->Threads(8)->UseRealTime();

}  // namespace
