// train_weights --out FILE [--init WEIGHTS] [--threads T] [--blend B] [--blend-scale S] [--holdout H]
//               [--iterations N] [--batches K] [--check-every N] [--patience N]
//               [--rate R] [--final-rate R] [--l2 L] [--scale S]
//               [--range V] [--fraction F] POSITIONS...
// Fits the pattern tables and scalar weights to the positions files written
// by gen_positions: the target of a position is its game result, blended by
// B with the expected score of its search score at scale S (by default the
// scale at which the search scores predict the results best); whole games
// are held out for the early stop. Each pass over the samples takes K Adam steps on
// slices of the shuffled samples. The fitted model is scaled so that the
// given fraction of the positions evaluate within +-V and written as a
// weights file; the figures of the fit (held-out losses against the targets
// and against the results alone, which compare fits of different blends), of
// the search scores as predictors and of the written file (evaluated by the
// engine) are printed.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "engine/train.h"
#include "engine/weights.h"
#include "os/clock.h"

struct Options {
    std::string out;
    std::string init;
    std::vector<std::string> inputs;
    // Measured by matches: a target of mostly the search score plays far
    // better than the result alone, although the result alone fits the
    // held-out results best.
    double blend = 0.75;
    double blend_scale = 0;  // 0: fitted to the search scores and results
    double holdout = 0.05;
    double range = 1500;
    double fraction = 0.999;
    FitOptions fit;
};

static Options opts;

static int usage() {
    fprintf(stderr,
            "usage: train_weights --out FILE [--init WEIGHTS] [--threads T] [--blend B] [--blend-scale S] [--holdout H]\n"
            "                     [--iterations N] [--batches K] [--check-every N] [--patience N]\n"
            "                     [--rate R] [--final-rate R] [--l2 L] [--scale S]\n"
            "                     [--range V] [--fraction F] POSITIONS...\n");
    return 2;
}

static bool parse_args(int argc, char** argv) {
    opts.fit.verbose = true;
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (strncmp(a, "--", 2) != 0) {
            opts.inputs.push_back(a);
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (!strcmp(a, "--out")) opts.out = v;
        else if (!strcmp(a, "--init")) opts.init = v;
        else if (!strcmp(a, "--threads")) opts.fit.threads = atoi(v);
        else if (!strcmp(a, "--blend")) opts.blend = atof(v);
        else if (!strcmp(a, "--blend-scale")) opts.blend_scale = atof(v);
        else if (!strcmp(a, "--holdout")) opts.holdout = atof(v);
        else if (!strcmp(a, "--iterations")) opts.fit.max_iterations = atoi(v);
        else if (!strcmp(a, "--batches")) opts.fit.batches = atoi(v);
        else if (!strcmp(a, "--check-every")) opts.fit.check_every = atoi(v);
        else if (!strcmp(a, "--patience")) opts.fit.patience = atoi(v);
        else if (!strcmp(a, "--rate")) opts.fit.learning_rate = atof(v);
        else if (!strcmp(a, "--final-rate")) opts.fit.final_rate = atof(v);
        else if (!strcmp(a, "--l2")) opts.fit.l2 = atof(v);
        else if (!strcmp(a, "--scale")) opts.fit.score_scale = atof(v);
        else if (!strcmp(a, "--range")) opts.range = atof(v);
        else if (!strcmp(a, "--fraction")) opts.fraction = atof(v);
        else return false;
    }
    return !opts.out.empty() && !opts.inputs.empty() && opts.fit.threads >= 1 && opts.fit.threads <= 64 &&
           opts.fit.batches >= 1 && opts.fit.check_every >= 1 && opts.fit.max_iterations >= 1;
}

// Whole games go to one side, so the held-out loss is not flattered by
// neighbouring positions of a training game.
static bool held_out(u32 file, u32 game) {
    u64 h = ((u64)file << 32 | game) * 0x9e3779b97f4a7c15ULL;
    return (double)(h >> 40) / (double)(1ULL << 24) < opts.holdout;
}

// The search scores of the training positions that have one, with their
// results, for the scale report.
struct ScoredResults {
    std::vector<i16> scores;
    std::vector<u8> results;
};

static long records_in(const std::string& path) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return -1;
    fseek(f, 0, SEEK_END);
    long size = ftell(f);
    fclose(f);
    return size / (long)sizeof(TrainPosition);
}

static bool read_positions(std::vector<TrainSample>& train, std::vector<TrainSample>& holdout, ScoredResults& scored,
                           long& games) {
    long total = 0;
    for (const std::string& path : opts.inputs) {
        long n = records_in(path);
        if (n < 0) {
            fprintf(stderr, "train_weights: cannot read %s\n", path.c_str());
            return false;
        }
        total += n;
    }
    // Reserved whole: growing tens of millions of samples would hold two copies at once.
    train.reserve((size_t)(total * (1 - opts.holdout) * 1.01) + 1024);
    holdout.reserve((size_t)(total * opts.holdout * 1.2) + 1024);
    scored.scores.reserve(total);
    scored.results.reserve(total);
    std::vector<TrainPosition> buffer(1 << 16);
    for (size_t f = 0; f < opts.inputs.size(); ++f) {
        FILE* in = fopen(opts.inputs[f].c_str(), "rb");
        if (!in) {
            fprintf(stderr, "train_weights: cannot read %s\n", opts.inputs[f].c_str());
            return false;
        }
        u32 last_game = ~0u;
        size_t got;
        while ((got = fread(buffer.data(), sizeof(TrainPosition), buffer.size(), in)) > 0) {
            for (size_t i = 0; i < got; ++i) {
                const TrainPosition& p = buffer[i];
                if (p.game != last_game) ++games, last_game = p.game;
                // The target holds the search score until the blend scale is known.
                TrainSample s;
                make_train_sample(Position{p.black, p.white, p.kings}, (float)p.score, p.result, s);
                const bool out = held_out((u32)f, p.game);
                (out ? holdout : train).push_back(s);
                if (!out && p.score != TRAIN_NO_SCORE) {
                    scored.scores.push_back(p.score);
                    scored.results.push_back(p.result);
                }
            }
        }
        fclose(in);
    }
    return !train.empty();
}

// The result blended with the expected score of the search score, which the
// target holds until now.
static void set_targets(std::vector<TrainSample>& samples, double score_scale) {
    for (TrainSample& s : samples) {
        double target = s.result / 2.0;
        if (s.target != TRAIN_NO_SCORE)
            target = (1 - opts.blend) * target + opts.blend * expected_score(s.target * 4000.0, score_scale);
        s.target = (float)target;
    }
}

// The written file as the engine sees it: evaluations of every position and
// the held-out losses of the rounded weights.
static void report_engine_view(const std::vector<TrainSample>& train, const std::vector<TrainSample>& holdout,
                               double scale) {
    long beyond = 0, at_clamp = 0;
    double largest = 0;
    for (const std::vector<TrainSample>* part : {&train, &holdout}) {
        for (const TrainSample& s : *part) {
            EvalTerms t{};
            t.phase = s.phase;
            for (int v = 0; v < 2 * PATTERN_REGIONS; ++v) t.index[v] = s.index[v];
            for (int k = 0; k < EVAL_SCALAR_TERMS; ++k) t.scalar[k] = s.scalar[k];
            double v = fabs(tapered_eval(t, weights) / 4000.0);
            if (v > largest) largest = v;
            if (v > opts.range) ++beyond;
            // Above 1500 a value v is compressed to 1500 + v / 8, which meets the
            // clamp at EVAL_LIMIT from v = 8 * (EVAL_LIMIT - 1500) on.
            if (v >= 8.0 * (EVAL_LIMIT - 1500)) ++at_clamp;
        }
    }
    std::vector<float> rounded;
    image_to_params(weights, rounded);
    printf("written file: %ld of %zu positions beyond +-%.0f, %ld at the clamp, largest |value| %.0f\n", beyond,
           train.size() + holdout.size(), opts.range, at_clamp, largest);
    const double s = opts.fit.score_scale * scale;
    printf("written file: held-out loss %.6f, against the results %.6f\n",
           mean_loss(rounded, holdout, s, opts.fit.threads), mean_loss(rounded, holdout, s, opts.fit.threads, true));
}

int main(int argc, char** argv) {
    if (!parse_args(argc, argv)) return usage();
    init_popcount();
    u32 start = os_tick_ms();
    auto image = std::make_unique<WeightsImage>();
    if (!opts.init.empty()) {
        if (load_weights_file(opts.init.c_str()) != 0) {
            fprintf(stderr, "train_weights: cannot load %s\n", opts.init.c_str());
            return 1;
        }
    } else {
        init_eval_tables();
        memset(&weights, 0, sizeof weights);
    }
    std::vector<float> params;
    image_to_params(weights, params);

    std::vector<TrainSample> train, holdout;
    ScoredResults scored;
    long games = 0;
    if (!read_positions(train, holdout, scored, games)) return 1;
    printf("%ld games, %zu training and %zu held-out positions, read in %.1f s\n", games, train.size(),
           holdout.size(), (os_tick_ms() - start) / 1000.0);
    double score_loss = 0;
    double best_scale = fit_score_scale(scored.scores, scored.results, 20, 2000, score_loss);
    printf("search scores: %zu positions, best scale %.1f (result loss %.6f)\n", scored.scores.size(), best_scale,
           score_loss);
    scored = ScoredResults{};
    set_targets(train, opts.blend_scale > 0 ? opts.blend_scale : best_scale);
    set_targets(holdout, opts.blend_scale > 0 ? opts.blend_scale : best_scale);
    // Slices of the samples in file order would each hold the games of a few
    // files only; shuffled, every slice is like the whole.
    std::shuffle(train.begin(), train.end(), std::mt19937_64(12345));
    fflush(stdout);

    FitReport report;
    if (fit_weights(train, holdout, opts.fit, params, report) != 0) {
        fprintf(stderr, "train_weights: nothing to fit\n");
        return 1;
    }
    printf("fit: %d iterations, best at %d, %d active parameters, train loss %.6f, held-out loss %.6f -> %.6f, "
           "against the results %.6f -> %.6f\n",
           report.iterations, report.best_iteration, report.active_parameters, report.train_loss,
           report.start_holdout_loss, report.holdout_loss, report.start_result_loss, report.result_loss);

    double scale = output_scale_for(params, train, opts.range, opts.fraction);
    int clipped = params_to_image(params, scale, *image);
    printf("output scale %.4f, %d values clipped to 16 bits\n", scale, clipped);
    const i16* s = image->scalar_weights;
    printf("scalars: balance %d/%d tempo %d/%d men %d/%d extra kings %d/%d has king %d/%d\n", s[0], s[1], s[2], s[3],
           s[4], s[5], s[6], s[7], s[8], s[9]);
    if (save_weights_file(opts.out.c_str(), *image) != 0) {
        fprintf(stderr, "train_weights: cannot write %s\n", opts.out.c_str());
        return 1;
    }
    memcpy(&weights, image.get(), sizeof(WeightsImage));
    report_engine_view(train, holdout, scale);
    printf("wrote %s in %.1f s\n", opts.out.c_str(), (os_tick_ms() - start) / 1000.0);
    return 0;
}
