// Lookups per second of every WLD format on the same values, at 1, 2, 4
// and 8 threads: the values of one 5-piece material of our databases
// (build/egdb/raw/m1211.wld when it is there, else a stream that changes
// value every step or two), written by each format's writer as the 6-piece
// file db6-3030. Held whole in memory, with lookups anywhere and with
// lookups in the file's first blocks; read through the smallest cache with
// every lookup in those first, preloaded blocks (hits: the difference to the
// whole file's first blocks is the cost of the cache); and through the
// smallest cache with lookups anywhere (many misses, read from the system's
// page cache).
// The counters give the file's size and the share of lookups that missed.
// Run from the repository root to find the databases.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "egdb/egdb_cache.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_raw.h"

namespace {

// The WLD formats, in the rows' order.
std::vector<const EgdbFormatRow*> wld_formats() {
    std::vector<const EgdbFormatRow*> out;
    for (const EgdbFormatRow& row : egdb_formats)
        if (!row.distances) out.push_back(&row);
    return out;
}

struct Opened {
    EgdbDriver* whole;
    EgdbDriver* cached;
    u64 file_bytes;
};

std::vector<u8> values;
std::vector<Position> anywhere, preloaded;
Opened opened[EGDB_FORMATS];

int value_at(const void*, u64 i) { return values[i]; }

void put(const std::string& path, const std::string& text) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) return;
    fwrite(text.data(), 1, text.size(), f);
    fclose(f);
}

void load_values() {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    static RawStore store;
    if (raw_load_material(&store, "build/egdb/raw", 1, 2, 1, 1, 0) == 0) {
        const RawSlice& s = store.slices[egdb_slice_number(1, 2, 1, 1, BLACK)];
        const u64 n = slice_size(1, 2, 1, 1);
        values.resize(n);
        for (u64 i = 0; i < n; ++i) values[i] = (u8)raw_get_wld(s.wld.data(), i);
        raw_release_material(&store, 1, 2, 1, 1);
        return;
    }
    values.resize(100000000);
    std::mt19937 rng(9);
    for (size_t i = 0; i < values.size();) {
        const u8 v = (u8)(EGDB_WIN + rng() % 3);
        for (size_t n = rng() % 2 + 1; n-- && i < values.size();) values[i++] = v;
    }
}

const Opened& setup(int f) {
    static bool made = [] {
        load_values();
        std::mt19937_64 pick(5);
        for (int i = 0; i < 8192; ++i) {
            Position p;
            index_to_position(pick() % values.size(), 3, 0, 3, 0, &p);
            anywhere.push_back(p);
            index_to_position(pick() % (values.size() / 200), 3, 0, 3, 0, &p);  // within the first blocks
            preloaded.push_back(p);
        }
        const std::vector<const EgdbFormatRow*> formats = wld_formats();
        for (size_t k = 0; k < formats.size(); ++k) {
            const EgdbFormatRow& fm = *formats[k];
            const std::string dir =
                (std::filesystem::temp_directory_path() / ("velmora_egdb_formats_" + std::string(fm.name))).generic_string() + "/";
            std::filesystem::create_directories(dir);
            for (int n = 2; n <= fm.whole_pieces; ++n) {
                put(dir + "db" + std::to_string(n) + fm.index_suffix, "");
                put(dir + "db" + std::to_string(n) + fm.block_suffix, "");
            }
            DbWriter w;
            if (db_writer_open(&w, (dir + "db6-3030" + fm.index_suffix).c_str(),
                               (dir + "db6-3030" + fm.block_suffix).c_str()))
                continue;
            fm.write(&w, 3, 0, 3, 0, 0, BLACK, value_at, nullptr, values.size());
            opened[k].file_bytes = w.offset;
            db_writer_close(&w);
            // A cache size below zero leaves room for no whole file but db2 to db4.
            opened[k].whole = fm.open(6, -1, 4000, dir.c_str(), nullptr, EgdbKnownCrcs{});
            opened[k].cached = fm.open(6, -1, -100, dir.c_str(), nullptr, EgdbKnownCrcs{});
        }
        std::atexit([] {
            for (const EgdbFormatRow* g : wld_formats()) {
                std::error_code ec;
                std::filesystem::remove_all(
                    std::filesystem::temp_directory_path() / ("velmora_egdb_formats_" + std::string(g->name)), ec);
            }
        });
        return true;
    }();
    (void)made;
    return opened[f];
}

void run(benchmark::State& state, EgdbDriver* d, const std::vector<Position>& positions, u64 bytes) {
    if (!d) {
        state.SkipWithError("no database");
        return;
    }
    EgdbStats* st = d->egdb_get_stats(d);
    const u32 loads = st->lru_cache_loads, requests = st->db_requests;
    size_t i = (size_t)state.thread_index() * 997;
    for (auto _ : state) {
        const Position& p = positions[i++ & 8191];
        benchmark::DoNotOptimize(d->egdb_lookup(d, &p, BLACK, 0));
    }
    state.SetItemsProcessed(state.iterations());
    if (state.thread_index() == 0) {
        state.counters["file_MB"] = (double)bytes / 1e6;
        const u32 asked = st->db_requests - requests;
        state.counters["missed"] = asked ? (double)(st->lru_cache_loads - loads) / asked : 0.0;
    }
}

// Each WLD format's four benchmarks, named after its row.
int register_benchmarks() {
    const std::vector<const EgdbFormatRow*> formats = wld_formats();
    for (size_t k = 0; k < formats.size(); ++k) {
        const std::string name = formats[k]->name;
        const int f = (int)k;
        benchmark::RegisterBenchmark(("EgdbWhole/" + name).c_str(), [f](benchmark::State& s) {
            const Opened& o = setup(f);
            run(s, o.whole, anywhere, o.file_bytes);
        })->ThreadRange(1, 8)->UseRealTime();
        benchmark::RegisterBenchmark(("EgdbWholeFirstBlocks/" + name).c_str(), [f](benchmark::State& s) {
            const Opened& o = setup(f);
            run(s, o.whole, preloaded, o.file_bytes);
        })->ThreadRange(1, 8)->UseRealTime();
        benchmark::RegisterBenchmark(("EgdbCacheHits/" + name).c_str(), [f](benchmark::State& s) {
            const Opened& o = setup(f);
            run(s, o.cached, preloaded, o.file_bytes);
        })->ThreadRange(1, 8)->UseRealTime();
        benchmark::RegisterBenchmark(("EgdbCacheMostlyMisses/" + name).c_str(), [f](benchmark::State& s) {
            const Opened& o = setup(f);
            run(s, o.cached, anywhere, o.file_bytes);
        })->ThreadRange(1, 8)->UseRealTime();
    }
    return 0;
}
const int registered = register_benchmarks();

}  // namespace
