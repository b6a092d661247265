/*
 * Times move generation in two ways: perft counts leaves from the start position, while the other
 * benchmarks sweep a list of positions from random play. One iteration of a sweep covers the whole
 * list, so its items per second are positions, not moves. The list is built before the timed loop
 * starts.
 */
#include <benchmark/benchmark.h>

#include "engine/capture_path.h"
#include "engine/perft.h"

#include <cstdlib>
#include <utility>
#include <vector>


static void BM_PerftStart(benchmark::State& state) {
    init_popcount();
    u64 leaves = 0;
    for (auto _ : state) leaves += perft(start_position(), WHITE, (int)state.range(0));
    // The sum covers all iterations and kIsRate divides it by the elapsed time, so the two depths
    // can be compared directly.
    state.counters["leaves/s"] = benchmark::Counter((double)leaves, benchmark::Counter::kIsRate);
}
BENCHMARK(BM_PerftStart)->Arg(7)->Arg(9)->Unit(benchmark::kMillisecond);

// A spread of positions from random play with kings, so the figures cover
// king rays and long captures rather than the opening alone.
static std::vector<std::pair<Position, Color>> sample_positions() {
    std::vector<std::pair<Position, Color>> out;
    // Reseeding at each call restarts rand(), so the piece counts (8 to 37) and move choices drawn
    // here do not depend on which benchmarks ran before.
    srand(17);
    for (int g = 0; g < 200; ++g) {
        Position pos = random_position(8 + rand() % 30);
        Color side = WHITE;
        for (int ply = 0; ply < 40; ++ply) {
            // Recorded before the move test, so positions without a legal move are sampled too;
            // 200 games of 40 plies give at most 8000 entries.
            out.push_back({pos, side});
            MoveList list;
            if (!gen_legal_moves(pos, list, side)) break;
            pos = list.moves[rand() % list.count];
            side = 1 - side;
        }
    }
    return out;
}

static void BM_GenLegalMoves(benchmark::State& state) {
    auto positions = sample_positions();
    MoveList list;
    for (auto _ : state)
        for (auto& [pos, side] : positions) benchmark::DoNotOptimize(gen_legal_moves(pos, list, side));
    state.SetItemsProcessed(state.iterations() * positions.size());
}
BENCHMARK(BM_GenLegalMoves);

static void BM_GenCapturesWithPaths(benchmark::State& state) {
    auto positions = sample_positions();
    MoveList list;
    static CapturePath paths[MAX_MOVES];
    for (auto _ : state)
        for (auto& [pos, side] : positions) benchmark::DoNotOptimize(gen_captures_with_paths(pos, list, side, paths));
    state.SetItemsProcessed(state.iterations() * positions.size());
}
BENCHMARK(BM_GenCapturesWithPaths);

static void BM_HasCapture(benchmark::State& state) {
    auto positions = sample_positions();
    for (auto _ : state)
        for (auto& [pos, side] : positions) benchmark::DoNotOptimize(has_capture(pos, side));
    state.SetItemsProcessed(state.iterations() * positions.size());
}
BENCHMARK(BM_HasCapture);
