/*
 * Tests the weight trainer against the engine it trains for. Seeded random games supply positions,
 * which become samples: their model value is compared with evaluate, or their targets come from
 * known weights that a fit has to match. A further fit must recover a known score scale from drawn
 * results. Other tests follow captures to their last position and check the opening list and the
 * quiet test. The engine evaluates with the global weights, so tests that compare with it first
 * copy an image there.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <random>

#include "engine/cpu_features.h"
#include "engine/movegen.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "engine/train.h"
#include "engine/weights.h"
#include "tests/engine/move_texts.h"

namespace {

// Positions of random games, kings and lopsided material included.
std::vector<Position> random_game_positions(unsigned seed, size_t count) {
    // A fixed seed gives the same games on every run. A game stops when the side to move has no
    // legal move or after 200 plies, and new ones start until count positions are there. The start
    // position is not stored, nor is whose turn it is.
    std::mt19937 rng(seed);
    std::vector<Position> out;
    while (out.size() < count) {
        Position pos = start_position();
        Color side = WHITE;
        for (int ply = 0; ply < 200 && out.size() < count; ++ply) {
            MoveList moves;
            if (gen_legal_moves(pos, moves, side) == 0) break;
            pos = moves.moves[rng() % moves.count];
            side ^= 1;
            out.push_back(pos);
        }
    }
    return out;
}

void fill_random_image(WeightsImage& image, unsigned seed, int range) {
    std::mt19937 rng(seed);
    // range bounds the pattern weights alone; scalar weights are drawn from -3000 to 3000 whatever
    // it is.
    std::uniform_int_distribution<int> pattern(-range, range), scalar(-3000, 3000);
    for (int t = 0; t < PATTERN_TABLES; ++t)
        for (int i = 0; i < PATTERN_ENTRIES; ++i)
            image.pattern_weights[t][i] = {(i16)pattern(rng), (i16)pattern(rng)};
    for (int k = 0; k < SCALAR_WEIGHTS; ++k) image.scalar_weights[k] = (i16)scalar(rng);
}

class Train : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_popcount();
        detect_fast_bmi2();
        init_eval_tables();
        init_search_threads();
    }
    // The weights are global: values copied in by one test would otherwise still be there in the
    // next.
    void TearDown() override { memset(&weights, 0, sizeof weights); }
};

TEST_F(Train, ModelTaperedValueEqualsTheEngines) {
    auto image = std::make_unique<WeightsImage>();
    std::vector<float> params;
    for (unsigned seed = 1; seed <= 2; ++seed) {
        fill_random_image(*image, seed, 20000);
        memcpy(&weights, image.get(), sizeof weights);
        image_to_params(*image, params);
        int checked_against_evaluate = 0;
        for (const Position& pos : random_game_positions(seed, 4000)) {
            EvalRecord er;
            eval_record_from_position(pos, er);
            const i32 t = evaluate_tapered(er);
            TrainSample s;
            make_train_sample(pos, 0.5f, 1, s);
            // Exact equality without a tolerance: the float parameters must add up to the very
            // integer that evaluate_tapered returns.
            ASSERT_EQ(model_tapered(params, s), (double)t);
            // Where no compression, clamp or king scaling applies, evaluate
            // is this value rounded: the trainer fits what the search sees.
            const int v = t >= 0 ? (t + 2000) / 4000 : (t - 2000) / 4000;
            // v is t / 4000 rounded half away from zero: 5999 gives 1, 6000 gives 2 and -6000
            // gives -2.
            if (pos.kings || std::abs(v) > 1500) continue;
            // An even result is expected, cut toward zero: v = 7 becomes 6 and -7 becomes -6.
            ASSERT_EQ(evaluate(pos, BLACK, er), 2 * (v / 2));
            ++checked_against_evaluate;
        }
        // Guards against a run in which the filter above skips nearly every position and the
        // comparison proves little.
        EXPECT_GT(checked_against_evaluate, 500);
    }
}

TEST_F(Train, FitReproducesTheEvaluationsOfKnownWeights) {
    auto truth = std::make_unique<WeightsImage>();
    fill_random_image(*truth, 7, 400);
    std::vector<float> truth_params;
    image_to_params(*truth, truth_params);

    const double scale = 150;
    std::vector<TrainSample> train, holdout;
    for (const Position& pos : random_game_positions(3, 2000)) {
        TrainSample s;
        make_train_sample(pos, 0, 1, s);
        // The target comes from the true weights, so a fit that evaluates as they do can reach it.
        s.target = (float)expected_score(model_tapered(truth_params, s), scale);
        train.push_back(s);
    }
    // One full step per pass, and several steps on slices of the samples.
    for (int batches : {1, 4}) {
        SCOPED_TRACE(batches);
        FitOptions opt;
        opt.threads = 2;
        opt.batches = batches;
        // Fewer passes for more batches keep the number of steps equal: 1 x 200 or 4 x 50.
        opt.max_iterations = 200 / batches;
        opt.learning_rate = 200;
        opt.final_rate = 5;
        opt.l2 = 0.001;
        opt.score_scale = scale;
        std::vector<float> params(MODEL_PARAMETERS, 0.0f);
        FitReport report;
        ASSERT_EQ(fit_weights(train, holdout, opt, params, report), 0);

        double error = 0, spread = 0;
        for (const TrainSample& s : train) {
            // Evaluations are compared, not the parameters themselves; dividing by 4000 turns
            // model units into search score units.
            double want = model_tapered(truth_params, s) / 4000, got = model_tapered(params, s) / 4000;
            error += std::fabs(got - want);
            spread += std::fabs(want);
        }
        error /= train.size();
        spread /= train.size();
        EXPECT_GT(spread, 100);  // the labels say something
        EXPECT_LT(error, 0.05 * spread) << "mean error " << error << " of mean |value| " << spread;
        EXPECT_LT(report.holdout_loss, report.start_holdout_loss);
    }
}

TEST_F(Train, ScoreScaleIsTheOneTheResultsFollow) {
    // Results drawn as a win, draw or loss with the expected score of each
    // search score at a known scale; the fit finds that scale again.
    std::mt19937 rng(21);
    std::uniform_int_distribution<int> score(-600, 600);
    std::uniform_real_distribution<double> unit(0, 1);
    for (double truth : {60.0, 250.0}) {
        std::vector<i16> scores;
        std::vector<u8> results;
        for (int i = 0; i < 40000; ++i) {
            const int s = score(rng);
            // The factor 4000 puts the search score into the units that model_tapered returns.
            const double p = expected_score(s * 4000.0, truth);
            const double u = unit(rng);
            // Draws as well as wins make up the expected score.
            const double draw = std::min(p, 1 - p), win = p - draw / 2;
            // With p = 0.7, draw is 0.3 and win 0.55: u below 0.55 is a win (2), below 0.85 a draw
            // (1), the rest a loss (0). The mean score 0.55 + 0.3 / 2 is p again.
            const int result = u < win ? 2 : u < win + draw ? 1 : 0;
            scores.push_back((i16)s);
            results.push_back((u8)result);
        }
        double loss = 0;
        const double found = fit_score_scale(scores, results, 20, 2000, loss);
        EXPECT_NEAR(found, truth, 0.1 * truth);
        double worse = 0;
        // Raising 20 to twice the true scale, 120 or 500, keeps the true one out of reach, so this
        // fit must end with the greater loss.
        fit_score_scale(scores, results, 2 * truth, 2000, worse);
        EXPECT_LT(loss, worse);
    }
}

TEST_F(Train, UntouchedParametersKeepTheirStartingValues) {
    std::vector<TrainSample> train;
    for (const Position& pos : random_game_positions(5, 200)) {
        TrainSample s;
        make_train_sample(pos, 1.0f, 2, s);
        train.push_back(s);
    }
    std::vector<float> params(MODEL_PARAMETERS, 0.0f);
    // Region 0 (squares 1-18) full of white men never occurs in these games.
    const int untouched = 0;
    // Unlike the zeros around it, 123 would also show a pull toward zero.
    params[untouched] = 123;
    FitOptions opt;
    opt.threads = 3;
    opt.max_iterations = 20;
    FitReport report;
    ASSERT_EQ(fit_weights(train, {}, opt, params, report), 0);
    EXPECT_EQ(params[untouched], 123);
    int nonzero = 0;
    for (int p = 0; p < MODEL_PARAMETERS; ++p) nonzero += p != untouched && params[p] != 0;
    // At most, not equal: an active parameter may still end at zero. The untouched one is not
    // counted, since it starts nonzero.
    EXPECT_LE(nonzero, report.active_parameters);
    EXPECT_GT(report.active_parameters, 0);
}

TEST_F(Train, CaptureLinesEndInTheLeafTheCaptureQuiescenceScores) {
    auto image = std::make_unique<WeightsImage>();
    fill_random_image(*image, 11, 3000);
    memcpy(&weights, image.get(), sizeof weights);
    int resolved = 0;
    std::mt19937 rng(9);
    for (const Position& pos : random_game_positions(13, 3000)) {
        // The side is drawn at random rather than taken from the game, so either colour may be the
        // one to capture.
        const Color side = rng() % 2;
        if (!has_capture(pos, side) || !pos.black || !pos.white) continue;
        Position leaf;
        Color leaf_side;
        const int v = resolve_captures(pos, side, leaf, leaf_side);
        // The window reaches one past WIN_SCORE on both sides, so a won or lost result still lies
        // inside it.
        ASSERT_EQ(v, capture_quiescence(&pos, 0, -WIN_SCORE - 1, WIN_SCORE + 1, side, 0));
        ASSERT_FALSE(has_capture(leaf, leaf_side));
        EvalRecord er;
        eval_record_from_position(leaf, er);
        const u64 leaf_own = leaf_side == BLACK ? leaf.black : leaf.white;
        // A side to move without pieces has lost, so there is no evaluation to compare.
        if (leaf_own) {
            // v is seen from side, evaluate from leaf_side: where the two differ, as after a
            // single capture, the sign is turned.
            ASSERT_EQ(v * (((leaf_side ^ side) & 1) ? -1 : 1), evaluate(leaf, leaf_side, er));
        }
        ++resolved;
    }
    EXPECT_GT(resolved, 100);
}

TEST_F(Train, ThreeMoveOpeningsAreEveryLineOfThreeLegalPlies) {
    std::vector<OpeningLine> lines;
    three_move_openings(lines);
    ASSERT_EQ(lines.size(), 658u);
    int ending_in_capture = 0;
    for (const OpeningLine& line : lines) {
        Position before = start_position();
        Color side = WHITE;
        for (const Position& p : line.ply) {
            // Each ply holds the position after its move, so before trails one step behind while
            // the side alternates from White.
            ASSERT_TRUE(is_legal_move(before, side, p));
            before = p;
            side ^= 1;
        }
        // Black starts with 20 men and White's first move cannot capture, so fewer than 20 means
        // the third ply took one.
        ending_in_capture += popcount64(line.ply[2].black) < 20;
    }
    // A line that ends in White's capture is played as it stands.
    EXPECT_GT(ending_in_capture, 0);
}

TEST_F(Train, QuietMeansNoCaptureForEitherSide) {
    struct Case {
        Position pos;
        bool quiet;
    };
    const Position start = start_position();
    // White 32 and black 28 touch diagonally with 23 empty: White can take.
    const Position touching{square_mask(28), square_mask(32), 0};
    const Position apart{square_mask(3), square_mask(48), 0};
    // Nothing can be captured here, yet a position in which one side has no pieces must not count
    // as quiet.
    const Position no_black{0, square_mask(48), 0};
    const Case cases[] = {{start, true}, {touching, false}, {apart, true}, {no_black, false}};
    for (const Case& c : cases) EXPECT_EQ(is_quiet(c.pos), c.quiet);
}

}  // namespace
