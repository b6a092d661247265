/*
 * Turns positions into training samples, fits the evaluation weights to them and converts weights
 * between the file image and a flat float vector. resolve_captures can supply the leaf that
 * make_train_sample reduces to pattern indexes, scalars and phase; after that the fit needs only
 * the samples. fit_weights expects params at full size, as image_to_params leaves them, and runs
 * Adam on gradients from accumulate_gradient, judging progress with mean_loss. Both rest on
 * model_tapered, so a change to its formula must be matched in the gradient and in
 * active_parameters.
 */
#include "engine/train.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <thread>

#include "engine/movegen.h"
#include "engine/search.h"

// A move list holds the positions after each move, so an entry feeds the next generation directly.
// Transpositions are not merged: two move orders reaching one position give two lines.
void three_move_openings(std::vector<OpeningLine>& lines) {
    lines.clear();
    MoveList first, second, third;
    gen_legal_moves(start_position(), first, WHITE);
    for (u32 i = 0; i < first.count; ++i) {
        gen_legal_moves(first.moves[i], second, BLACK);
        for (u32 j = 0; j < second.count; ++j) {
            gen_legal_moves(second.moves[j], third, WHITE);
            for (u32 k = 0; k < third.count; ++k)
                lines.push_back(OpeningLine{{first.moves[i], second.moves[j], third.moves[k]}});
        }
    }
}

bool is_quiet(const Position& pos) {
    return pos.black && pos.white && !has_capture(pos, BLACK) && !has_capture(pos, WHITE);
}

// Capture sequences are short; the bound only guards against a pathological
// position ever recursing deeply.
constexpr int MAX_CAPTURE_PLIES = 40;

// Negamax over captures alone: the value is from the view of `side`, and each level negates its
// child's. Every return path has set leaf and leaf_side.
static int capture_line(const Position& pos, Color side, int ply, Position& leaf, Color& leaf_side) {
    const u64 own = side == BLACK ? pos.black : pos.white;
    // The side to move has lost its last piece. Adding ply makes a later loss cost less: at ply 1
    // the loser gets 1 - WIN_SCORE, at ply 3 it gets 3 - WIN_SCORE.
    if (!own) {
        leaf = pos;
        leaf_side = side;
        return ply - WIN_SCORE;
    }
    // Captures are compulsory, so the static evaluation is no alternative while one exists. Only
    // the side to move is tested; the leaf may still hold a capture for the opponent.
    if (ply >= MAX_CAPTURE_PLIES || !has_capture(pos, side)) {
        leaf = pos;
        leaf_side = side;
        EvalRecord er;
        eval_record_from_position(pos, er);
        return evaluate(pos, side, er);
    }
    MoveList moves;
    gen_captures(pos, moves, side);
    // One below the worst score, so the first move always replaces it and fills the leaf.
    int best = -WIN_SCORE - 1;
    for (u32 i = 0; i < moves.count; ++i) {
        Position l;
        Color ls;
        int v = -capture_line(moves.moves[i], side ^ 1, ply + 1, l, ls);
        // On equal values the move generated first keeps its leaf.
        if (v > best) {
            best = v;
            leaf = l;
            leaf_side = ls;
        }
    }
    return best;
}

int resolve_captures(const Position& pos, Color side, Position& leaf, Color& leaf_side) {
    return capture_line(pos, side, 0, leaf, leaf_side);
}

void make_train_sample(const Position& pos, float target, int result, TrainSample& sample) {
    EvalRecord er;
    eval_record_from_position(pos, er);
    EvalTerms terms;
    eval_terms(er, terms);
    // Even slots hold one view of a region and odd slots its mirror, whose weight model_tapered
    // subtracts.
    for (int v = 0; v < 2 * PATTERN_REGIONS; ++v) sample.index[v] = terms.index[v];
    for (int k = 0; k < EVAL_SCALAR_TERMS; ++k) sample.scalar[k] = (i16)terms.scalar[k];
    sample.phase = (u8)terms.phase;
    sample.result = (u8)result;
    sample.target = target;
}

// Gives the opening weight's place; the ending weight follows it. Region 1, index 5 gives (531441
// + 5) * 2 = 1062892, with the ending at 1062893.
static inline int pattern_param(int region, int index) { return (region * PATTERN_ENTRIES + index) * 2; }

// Linear in the parameters, which is what keeps the gradient simple. With an opening sum of 20, an
// ending sum of 5 and phase 60 it returns 20 * 60 + 5 * 20 = 1300; the sum is not divided by 80.
double model_tapered(const std::vector<float>& p, const TrainSample& s) {
    double o = 0, e = 0;
    for (int r = 0; r < PATTERN_REGIONS; ++r) {
        int own = pattern_param(r, s.index[2 * r]), mir = pattern_param(r, s.index[2 * r + 1]);
        o += (double)p[own] - p[mir];
        e += (double)p[own + 1] - p[mir + 1];
    }
    for (int k = 0; k < EVAL_SCALAR_TERMS; ++k) {
        o += (double)p[MODEL_SCALAR_BASE + 2 * k] * s.scalar[k];
        e += (double)p[MODEL_SCALAR_BASE + 2 * k + 1] * s.scalar[k];
    }
    return o * s.phase + e * (80 - s.phase);
}

double expected_score(double t, double score_scale) { return 1.0 / (1.0 + exp(-t / (4000.0 * score_scale))); }

// Cross-entropy that also accepts targets between 0 and 1, such as 0.5 for a draw.
static double sample_loss(double t, double target, double score_scale) {
    // log(1 + exp(-z)) written to stay finite for large |z|
    double z = t / (4000.0 * score_scale);
    // Each branch takes exp of a non-positive number. At z = -1000 the first form would overflow
    // to infinity, while the second gives -1000.
    double log_p = z >= 0 ? -log1p(exp(-z)) : z - log1p(exp(z));
    double log_q = log_p - z;  // log(1 - p)
    return -(target * log_p + (1 - target) * log_q);
}

// Splits [0, n) into one contiguous range per thread and joins them all before returning, so work
// may capture the caller's locals by reference.
template <typename F>
static void run_threads(int threads, size_t n, F work) {
    if (threads < 1) threads = 1;
    std::vector<std::thread> pool;
    for (int t = 0; t < threads; ++t) {
        // Multiplying before dividing makes the ranges meet exactly: n = 10 on 4 threads cuts at
        // 0, 2, 5, 7 and 10. With n below the thread count some ranges are empty, but work still
        // runs for them.
        size_t from = n * t / threads, to = n * (t + 1) / threads;
        pool.emplace_back([=, &work] { work(t, from, to); });
    }
    for (std::thread& th : pool) th.join();
}

double mean_loss(const std::vector<float>& params, const std::vector<TrainSample>& samples, double score_scale,
                 int threads, bool against_result) {
    if (samples.empty()) return 0;
    // Must follow the same clamp as run_threads, which calls work with t = 0 even when threads is
    // 0.
    std::vector<double> sums(threads < 1 ? 1 : threads, 0.0);
    run_threads(threads, samples.size(), [&](int t, size_t from, size_t to) {
        double sum = 0;
        for (size_t i = from; i < to; ++i) {
            const double target = against_result ? samples[i].result / 2.0 : samples[i].target;
            sum += sample_loss(model_tapered(params, samples[i]), target, score_scale);
        }
        sums[t] = sum;
    });
    double total = 0;
    for (double s : sums) total += s;
    return total / samples.size();
}

static double score_scale_loss(const std::vector<i16>& scores, const std::vector<u8>& results, double scale) {
    double sum = 0;
    // The factor 4000 cancels the one in sample_loss, leaving z = score / scale: a score of 150 at
    // scale 150 gives z = 1. Every score counts as real, so callers must leave out TRAIN_NO_SCORE;
    // results must be at least as long as scores.
    for (size_t i = 0; i < scores.size(); ++i) sum += sample_loss(scores[i] * 4000.0, results[i] / 2.0, scale);
    return scores.empty() ? 0 : sum / scores.size();
}

double fit_score_scale(const std::vector<i16>& scores, const std::vector<u8>& results, double low, double high,
                       double& loss) {
    // The loss is convex in 1 / scale, so it has one minimum in the scale too,
    // which a golden-section search finds.
    const double g = (sqrt(5.0) - 1) / 2;
    double a = low, b = high;
    double c = b - g * (b - a), d = a + g * (b - a);
    double fc = score_scale_loss(scores, results, c), fd = score_scale_loss(scores, results, d);
    // Keeps a < c < d < b and drops the end beyond the worse inner point. Because g * g = 1 - g,
    // the surviving inner point lands where the next round needs it, so each round costs one new
    // loss. From 100 to 200 the points are 138.2 and 161.8; if 138.2 is better, b becomes 161.8, d
    // 138.2 and c 123.6.
    while (b - a > 0.5) {
        if (fc < fd) {
            b = d, d = c, fd = fc;
            c = b - g * (b - a);
            fc = score_scale_loss(scores, results, c);
        } else {
            a = c, c = d, fc = fd;
            d = a + g * (b - a);
            fd = score_scale_loss(scores, results, d);
        }
    }
    const double best = (a + b) / 2;
    loss = score_scale_loss(scores, results, best);
    return best;
}

// The parameters that some training sample moves; only they are updated, so
// a pass costs the touched entries, not the 4.25 million of the tables.
static std::vector<int> active_parameters(const std::vector<TrainSample>& train) {
    std::vector<u8> seen(MODEL_PARAMETERS, 0);
    for (const TrainSample& s : train) {
        for (int r = 0; r < PATTERN_REGIONS; ++r) {
            for (int view = 0; view < 2; ++view) {
                int p = pattern_param(r, s.index[2 * r + view]);
                // Both views of a symmetric pattern cancel: such an entry never
                // changes an evaluation.
                if (s.index[2 * r] == s.index[2 * r + 1]) continue;
                // At phase 0 the opening weight is multiplied by 0, and at phase 80 the ending
                // weight is, so the sample gives them no gradient.
                if (s.phase > 0) seen[p] = 1;
                if (s.phase < 80) seen[p + 1] = 1;
            }
        }
        for (int k = 0; k < EVAL_SCALAR_TERMS; ++k) {
            if (!s.scalar[k]) continue;
            if (s.phase > 0) seen[MODEL_SCALAR_BASE + 2 * k] = 1;
            if (s.phase < 80) seen[MODEL_SCALAR_BASE + 2 * k + 1] = 1;
        }
    }
    std::vector<int> active;
    for (int p = 0; p < MODEL_PARAMETERS; ++p)
        if (seen[p]) active.push_back(p);
    return active;
}

// Adds the gradient of the summed loss over [from, to), scaled by 4000 * scale
// so its size does not depend on the score scale, into grad; returns the loss.
static double accumulate_gradient(const std::vector<float>& p, const std::vector<TrainSample>& train, size_t from,
                                  size_t to, double score_scale, float* grad) {
    double loss = 0;
    for (size_t i = from; i < to; ++i) {
        const TrainSample& s = train[i];
        double t = model_tapered(p, s);
        loss += sample_loss(t, s.target, score_scale);
        // The loss has slope p - target in z, and each weight's slope in t is its phase factor. An
        // expected score of 0.75 against 0.5 at phase 60 gives d = 0.25, dop = 15 and den = 5.
        float d = (float)(expected_score(t, score_scale) - s.target);
        float dop = d * s.phase, den = d * (80 - s.phase);
        for (int r = 0; r < PATTERN_REGIONS; ++r) {
            int own = pattern_param(r, s.index[2 * r]), mir = pattern_param(r, s.index[2 * r + 1]);
            grad[own] += dop;
            grad[own + 1] += den;
            grad[mir] -= dop;
            grad[mir + 1] -= den;
        }
        for (int k = 0; k < EVAL_SCALAR_TERMS; ++k) {
            grad[MODEL_SCALAR_BASE + 2 * k] += dop * s.scalar[k];
            grad[MODEL_SCALAR_BASE + 2 * k + 1] += den * s.scalar[k];
        }
    }
    return loss;
}

int fit_weights(const std::vector<TrainSample>& train, const std::vector<TrainSample>& holdout,
                const FitOptions& opt, std::vector<float>& params, FitReport& report) {
    report = FitReport{};
    // A refused call leaves params as they were and the report zeroed.
    if ((int)params.size() != MODEL_PARAMETERS || train.empty()) return 1;
    const int threads = opt.threads < 1 ? 1 : opt.threads;
    const std::vector<int> active = active_parameters(train);
    report.active_parameters = (int)active.size();
    const std::vector<TrainSample>& check = holdout.empty() ? train : holdout;

    std::vector<std::vector<float>> grads(threads);
    // A full gradient per thread avoids locking, at about 17 MB each.
    for (auto& g : grads) g.assign(MODEL_PARAMETERS, 0.0f);
    // Adam's running means of the gradient and of its square, indexed by place in `active`, not by
    // parameter number.
    std::vector<float> m(active.size(), 0.0f), v(active.size(), 0.0f);
    std::vector<float> best = params;
    std::vector<double> losses(threads);

    // The prior's gradient in the scaled units of accumulate_gradient: an
    // entry worth one logistic unit at full phase costs l2 / 2.
    const double unit = 50.0 * opt.score_scale;  // weights-file value of one logistic unit
    // With l2 = 2 and scale 150, unit is 7500 and a weight of 7500 is pulled back by 160, as much
    // as two samples wrong by a full point at phase 80.
    const double l2_grad = opt.l2 * 4000.0 * opt.score_scale / (unit * unit);
    const double b1 = 0.9, b2 = 0.999, eps = 1e-8;
    // The defaults go from 40 to 2 in 199 steps, a factor of about 0.985 per pass. A single pass
    // has no steps to divide by.
    const double decay =
        opt.max_iterations > 1 ? pow(opt.final_rate / opt.learning_rate, 1.0 / (opt.max_iterations - 1)) : 1.0;

    // The starting parameters are the first best, so a fit that never improves returns them with
    // best_iteration 0.
    double best_loss = mean_loss(params, check, opt.score_scale, threads);
    report.start_holdout_loss = best_loss;
    report.start_result_loss = mean_loss(params, check, opt.score_scale, threads, true);
    const auto started = std::chrono::steady_clock::now();
    int since_best = 0;
    double rate = opt.learning_rate, b1t = 1, b2t = 1;
    const int batches = opt.batches < 1 ? 1 : opt.batches;
    for (int it = 1; it <= opt.max_iterations; ++it) {
        double loss = 0;
        for (int batch = 0; batch < batches; ++batch) {
            // Each step sees a slice of the samples; the slices together make one pass.
            const size_t first = train.size() * batch / batches, last = train.size() * (batch + 1) / batches;
            run_threads(threads, last - first, [&](int t, size_t from, size_t to) {
                losses[t] = accumulate_gradient(params, train, first + from, first + to, opt.score_scale,
                                                grads[t].data());
            });
            for (double l : losses) loss += l;
            // The prior weighs a slice's share of the whole.
            const double prior = l2_grad * (double)(last - first) / train.size();
            // Corrects for m and v starting at zero. On the first step the factor is sqrt(0.001) /
            // 0.1 = 0.316 and m / sqrt(v) is 3.16 in size, so a weight moves by about the full
            // rate.
            b1t *= b1;
            b2t *= b2;
            const double step = rate * sqrt(1 - b2t) / (1 - b1t);
            // Starts only after the gradient threads have joined, since those read params. Entries
            // of `active` are distinct, so no two threads touch the same parameter.
            run_threads(threads, active.size(), [&](int, size_t from, size_t to) {
                for (size_t a = from; a < to; ++a) {
                    const int p = active[a];
                    double g = prior * params[p];
                    for (int t = 0; t < threads; ++t) {
                        g += grads[t][p];
                        // Readies the entry for the next batch, as accumulate_gradient only adds.
                        grads[t][p] = 0;
                    }
                    m[a] = (float)(b1 * m[a] + (1 - b1) * g);
                    v[a] = (float)(b2 * v[a] + (1 - b2) * g * g);
                    params[p] -= (float)(step * m[a] / (sqrt((double)v[a]) + eps));
                }
            });
        }
        // Summed while the parameters moved from batch to batch, so it is not the loss of the
        // parameters the pass ended with.
        report.train_loss = loss / train.size();
        rate *= decay;
        report.iterations = it;
        // The last pass is always checked, or its parameters could not become the best.
        // check_every must not be 0.
        if (it % opt.check_every == 0 || it == opt.max_iterations) {
            double h = mean_loss(params, check, opt.score_scale, threads);
            if (opt.verbose) {
                const std::chrono::duration<double> spent = std::chrono::steady_clock::now() - started;
                printf("iteration %4d  train %.6f  held-out %.6f  %.0f s\n", it, report.train_loss, h, spent.count());
                fflush(stdout);
            }
            if (h < best_loss) {
                best_loss = h;
                best = params;
                report.best_iteration = it;
                since_best = 0;
            } else if (++since_best >= opt.patience) {
                break;
            }
        }
    }
    params = best;
    report.holdout_loss = best_loss;
    report.result_loss = mean_loss(params, check, opt.score_scale, threads, true);
    return 0;
}

void image_to_params(const WeightsImage& image, std::vector<float>& params) {
    params.assign(MODEL_PARAMETERS, 0.0f);
    for (int r = 0; r < PATTERN_TABLES; ++r)
        for (int i = 0; i < PATTERN_ENTRIES; ++i) {
            params[pattern_param(r, i)] = image.pattern_weights[r][i].opening;
            params[pattern_param(r, i) + 1] = image.pattern_weights[r][i].ending;
        }
    // Scalars already alternate opening and ending in the image, so they copy straight across.
    for (int k = 0; k < SCALAR_WEIGHTS; ++k) params[MODEL_SCALAR_BASE + k] = image.scalar_weights[k];
}

double output_scale_for(const std::vector<float>& params, const std::vector<TrainSample>& samples, double limit,
                        double fraction) {
    if (samples.empty()) return 1;
    std::vector<double> values(samples.size());
    for (size_t i = 0; i < samples.size(); ++i) values[i] = fabs(model_tapered(params, samples[i]) / 4000.0);
    // The rank of the wanted value: 101 samples at fraction 0.5 give k = 50, the median. The
    // fraction must lie in 0..1 to stay inside the array.
    size_t k = (size_t)(fraction * (values.size() - 1));
    std::nth_element(values.begin(), values.begin() + k, values.end());
    double at = values[k];
    // A value of 2500 against a limit of 2000 gives 0.8; smaller evaluations are never enlarged.
    return at > limit ? limit / at : 1.0;
}

static i16 round_to_i16(double x, int& clipped) {
    long r = lround(x);
    // The range is symmetric, so -32768 is clipped and counted too.
    if (r > 32767 || r < -32767) {
        ++clipped;
        r = r > 0 ? 32767 : -32767;
    }
    return (i16)r;
}

int params_to_image(const std::vector<float>& params, double scale, WeightsImage& image) {
    int clipped = 0;
    for (int r = 0; r < PATTERN_TABLES; ++r)
        for (int i = 0; i < PATTERN_ENTRIES; ++i) {
            image.pattern_weights[r][i].opening = round_to_i16(params[pattern_param(r, i)] * scale, clipped);
            image.pattern_weights[r][i].ending = round_to_i16(params[pattern_param(r, i) + 1] * scale, clipped);
        }
    for (int k = 0; k < SCALAR_WEIGHTS; ++k)
        image.scalar_weights[k] = round_to_i16(params[MODEL_SCALAR_BASE + k] * scale, clipped);
    return clipped;
}
