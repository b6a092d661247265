// Fitting the evaluation weights to game results: quiet training positions,
// samples made by the evaluation's own term code, a sparse logistic fit of
// every pattern entry and scalar weight by Adam on several threads, and the
// rounding of the fitted model to a weights image.
#pragma once
#include <vector>

#include "engine/eval.h"

// One position of a generated game as stored in a positions file.
struct TrainPosition {
    u64 black;
    u64 white;
    u64 kings;
    u8 side;    // to move
    u8 result;  // Black's points times two: 2 win, 1 draw, 0 loss
    i16 score;  // search score from Black's point of view, or TRAIN_NO_SCORE
    u32 game;   // game number within its file
};
static_assert(sizeof(TrainPosition) == 32, "positions files hold 32-byte records");
constexpr i16 TRAIN_NO_SCORE = -32768;

// The positions after each ply of a three-move opening: White, Black, White
// from the start position.
struct OpeningLine {
    Position ply[3];
};
// Every three-move opening in generation order (658 of them).
void three_move_openings(std::vector<OpeningLine>& lines);

// Neither side can capture, and both still have pieces.
bool is_quiet(const Position& pos);
// Plays out the captures the way the capture quiescence does (the side to
// move must take, the best line by the evaluation) and gives the leaf of the
// chosen line; a position without a capture for the side to move is its own
// leaf. Returns the leaf's value for `side`.
int resolve_captures(const Position& pos, Color side, Position& leaf, Color& leaf_side);

struct TrainSample {
    i32 index[2 * PATTERN_REGIONS];
    i16 scalar[EVAL_SCALAR_TERMS];
    u8 phase;
    u8 result;     // the game's result as in TrainPosition
    float target;  // expected score for Black, 0..1
};
static_assert(sizeof(TrainSample) == 48, "a fit holds tens of millions of samples");

void make_train_sample(const Position& pos, float target, int result, TrainSample& sample);

// The model's parameters in weights-file units, laid out as WeightsImage:
// table r entry i opening at (r * PATTERN_ENTRIES + i) * 2, ending one after,
// then the ten scalar weights.
constexpr int MODEL_PARAMETERS = PATTERN_TABLES * PATTERN_ENTRIES * 2 + SCALAR_WEIGHTS;
constexpr int MODEL_SCALAR_BASE = PATTERN_TABLES * PATTERN_ENTRIES * 2;

// T = O * phase + E * (80 - phase) of the model, Black's point of view.
double model_tapered(const std::vector<float>& params, const TrainSample& s);
// Expected score for Black at tapered value t: 1 / (1 + exp(-t / (4000 * scale))).
double expected_score(double t, double score_scale);

struct FitOptions {
    int threads = 8;
    int batches = 8;               // Adam steps per pass over the training samples
    int max_iterations = 200;      // passes
    double learning_rate = 40;     // Adam step in weights-file units
    double final_rate = 2;         // the step decays geometrically to this
    double l2 = 2;                 // pseudo-count: entries seen a few times stay near 0
    double score_scale = 150;      // evaluation units per logistic unit
    int check_every = 2;           // held-out loss period, in passes
    int patience = 10;             // checks without improvement before stopping
    bool verbose = false;
};

struct FitReport {
    int iterations;
    int best_iteration;
    double start_holdout_loss;
    double holdout_loss;
    double start_result_loss;  // held-out, against the results alone
    double result_loss;
    double train_loss;
    int active_parameters;
};

// The mean log loss against the samples' targets, or against their game
// results alone, which compares fits whose targets blend in different ways.
double mean_loss(const std::vector<float>& params, const std::vector<TrainSample>& samples, double score_scale,
                 int threads, bool against_result = false);

// The score scale at which search scores (Black's view, evaluation units)
// best predict the results (Black's points times two) by log loss, searched
// between low and high; loss gets the mean loss there.
double fit_score_scale(const std::vector<i16>& scores, const std::vector<u8>& results, double low, double high,
                       double& loss);

// Fits params (also the starting point) to the training samples, stopping on
// the held-out loss and keeping the best parameters seen. Parameters that no
// training sample touches keep their starting values. 0 on success.
int fit_weights(const std::vector<TrainSample>& train, const std::vector<TrainSample>& holdout,
                const FitOptions& options, std::vector<float>& params, FitReport& report);

void image_to_params(const WeightsImage& image, std::vector<float>& params);
// The factor (at most 1) that keeps the given fraction of the samples'
// evaluations within `limit` units.
double output_scale_for(const std::vector<float>& params, const std::vector<TrainSample>& samples, double limit,
                        double fraction);
// Rounds params * scale to the image; returns the number of values clipped to
// the 16-bit range.
int params_to_image(const std::vector<float>& params, double scale, WeightsImage& image);
