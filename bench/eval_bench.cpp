// Evaluations per second on positions from random games, by the PEXT path
// and by the gather path.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <vector>

#include "engine/cpu_features.h"
#include "engine/eval.h"
#include "engine/movegen.h"
#include "engine/weights.h"

namespace {

struct Sample {
    Position pos;
    Color side;
    EvalRecord er;
};

// Built once on first use, then shared by both benchmarks; the fixed seed makes rand() repeat the
// same weights and move choices.
const std::vector<Sample>& samples() {
    static std::vector<Sample> list = [] {
        init_popcount();
        init_eval_tables();
        srand(1);
        for (int t = 0; t < PATTERN_TABLES; ++t)
            for (int i = 0; i < PATTERN_ENTRIES; ++i)
                weights.pattern_weights[t][i] = {(i16)(rand() % 201 - 100), (i16)(rand() % 201 - 100)};
        for (int i = 0; i < SCALAR_WEIGHTS; ++i) weights.scalar_weights[i] = (i16)(rand() % 2001 - 1000);
        std::vector<Sample> v;
        // The size is checked between games only, so the last game may overshoot; the resize below
        // cuts the list to exactly 8192, the power of two that the index mask 8191 in run needs.
        while (v.size() < 8192) {
            Position p = start_position();
            Color side = WHITE;
            for (int ply = 0; ply < 150; ++ply) {
                Sample s{p, side, {}};
                eval_record_from_position(p, s.er);
                v.push_back(s);
                MoveList moves;
                // A position without a legal move is already in the list when its game ends here.
                if (gen_legal_moves(p, moves, side) == 0) break;
                p = moves.moves[rand() % moves.count];
                side ^= 1;
            }
        }
        v.resize(8192);
        return v;
    }();
    return list;
}

template <int (*Eval)(const Position&, Color, EvalRecord&)>
void run(benchmark::State& state) {
    // Eval takes the record by non-const reference, so each run works on its own copy and leaves
    // the shared list as built.
    std::vector<Sample> v = samples();
    size_t i = 0;
    for (auto _ : state) {
        Sample& s = v[i++ & 8191];
        benchmark::DoNotOptimize(Eval(s.pos, s.side, s.er));
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_EvaluatePext(benchmark::State& state) {
    // Bit 8 of EBX in CPUID leaf 7 reports BMI2, without which a PEXT instruction faults.
    if (!((cpu_info.leaf7_ebx >> 8) & 1)) {
        state.SkipWithError("no BMI2");
        return;
    }
    run<evaluate_pext>(state);
}
void BM_EvaluateGather(benchmark::State& state) { run<evaluate_gather>(state); }

BENCHMARK(BM_EvaluatePext);
BENCHMARK(BM_EvaluateGather);

}  // namespace
