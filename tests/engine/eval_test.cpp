/*
 * Tests the evaluation by properties that must hold for random weights and by scores computed by
 * hand. Helpers fill the global weights at random or with a men weight alone, and eval_of then
 * scores a position from a new record. The weights stay in place from one test to the next, so a
 * test that checks scores sets them first. For the pattern indices a slow loop is the reference
 * for the gather and PEXT versions.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>

#include "engine/cpu_features.h"
#include "engine/eval.h"
#include "engine/movegen.h"
#include "engine/weights.h"
#include "tests/base/diagram.h"

namespace {

int eval_of(const Position& p, Color side) {
    EvalRecord er;
    eval_record_from_position(p, er);
    return evaluate(p, side, er);
}

void fill_random_weights(unsigned seed, int range) {
    srand(seed);
    // Taking 2 * range + 1 remainders and subtracting range gives both ends inclusive: 3000 yields
    // -3000 to 3000. The fixed seed makes a failure repeatable.
    for (int t = 0; t < PATTERN_TABLES; ++t)
        for (int i = 0; i < PATTERN_ENTRIES; ++i)
            weights.pattern_weights[t][i] = {(i16)(rand() % (2 * range + 1) - range),
                                             (i16)(rand() % (2 * range + 1) - range)};
    for (int i = 0; i < SCALAR_WEIGHTS; ++i) weights.scalar_weights[i] = (i16)(rand() % 401 - 200);
}

// Only the men weight, so the tapered value is men difference * w / 50.
void men_only_weights(int w) {
    memset(&weights, 0, sizeof weights);
    // With equal opening and ending weights the game phase drops out: one man ahead at w 5000
    // gives 100 in either.
    weights.scalar_weights[MEN_OPENING] = (i16)w;
    weights.scalar_weights[MEN_ENDING] = (i16)w;
}

// Bit 8 of EBX in CPUID leaf 7 reports BMI2, the extension that contains PEXT.
bool cpu_has_bmi2() { return (cpu_info.leaf7_ebx >> 8) & 1; }

class Eval : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_popcount();
        init_eval_tables();
    }
};

TEST_F(Eval, StartPositionIsZeroForAnyWeights) {
    for (unsigned seed = 1; seed <= 3; ++seed) {
        fill_random_weights(seed, 3000);
        EXPECT_EQ(eval_of(start_position(), BLACK), 0);
        EXPECT_EQ(eval_of(start_position(), WHITE), 0);
    }
}

TEST_F(Eval, MirroredPositionGivesTheSameScoreToTheOtherSide) {
    fill_random_weights(7, 2000);
    srand(11);
    for (int i = 0; i < 20000; ++i) {
        Position p = random_position(2 + rand() % 39);
        Position m = mirror_position(p);
        // Mirroring swaps the colours too, so Black's score for p must equal White's for m; a
        // mismatch means some term treats the sides differently.
        EXPECT_EQ(eval_of(p, BLACK), eval_of(m, WHITE));
        EXPECT_EQ(eval_of(p, WHITE), eval_of(m, BLACK));
    }
}

TEST_F(Eval, ScoreChangesSignWithTheSideToMove) {
    men_only_weights(5000);
    Position p = from_squares({12, 13, 14}, {}, {40, 41}, {});
    EXPECT_EQ(eval_of(p, BLACK), 100);
    EXPECT_EQ(eval_of(p, WHITE), -100);
}

TEST_F(Eval, KingsNeverEnterAPatternIndex) {
    Position only_kings = from_squares({}, {1, 2, 3, 12}, {}, {6, 7, 17, 18});
    for (int r = 0; r < PATTERN_REGIONS; ++r) {
        EXPECT_EQ(pattern_index_by_loop(only_kings, r, 0), PATTERN_INDEX_OFFSET);
        EXPECT_EQ(pattern_index_gather(only_kings, r, 0), PATTERN_INDEX_OFFSET);
    }
}

TEST_F(Eval, FastIndicesMatchTheLoopOverSquares) {
    srand(5);
    for (int i = 0; i < 20000; ++i) {
        Position p = random_position(2 + rand() % 39);
        for (int r = 0; r < PATTERN_REGIONS; ++r)
            for (int view = 0; view < 2; ++view) {
                int expected = pattern_index_by_loop(p, r, view);
                ASSERT_EQ(pattern_index_gather(p, r, view), expected) << "region " << r << " view " << view;
                // Without BMI2 the PEXT instruction would end the test program, hence the guard.
                if (cpu_has_bmi2()) {
                    ASSERT_EQ(pattern_index_pext(p, r, view), expected);
                }
            }
    }
}

TEST_F(Eval, PextAndGatherPathsAgreeOnPositionsFromRandomGames) {
    if (!cpu_has_bmi2()) GTEST_SKIP() << "no BMI2 on this processor";
    fill_random_weights(3, 3000);
    srand(9);
    int checked = 0;
    while (checked < 2000000) {
        Position p = start_position();
        Color side = WHITE;
        for (int ply = 0; ply < 200; ++ply) {
            EvalRecord a, b;
            // Separate records keep one path from seeing anything the other may store in its own.
            eval_record_from_position(p, a);
            eval_record_from_position(p, b);
            ASSERT_EQ(evaluate_pext(p, side, a), evaluate_gather(p, side, b));
            ++checked;
            MoveList moves;
            if (gen_legal_moves(p, moves, side) == 0) break;
            p = moves.moves[rand() % moves.count];
            side ^= 1;
        }
    }
}

// Black five men ahead: the tapered value is 5 * 80 * w / 4000, rounded.
TEST_F(Eval, LargeValuesAreCompressedAbove1500) {
    Position five_up = from_squares({1, 2, 3, 4, 5, 6, 7}, {}, {46, 47}, {});
    struct Case {
        int w;
        Color side;
        int expected;
    } cases[] = {
        {15000, BLACK, 1500},   // 1500 stays
        {15010, BLACK, 1686},   // 1501 becomes 1687, made even
        {15010, WHITE, -1686},  // -1501 becomes -1687
        {32000, BLACK, 1900},   // 3200 becomes 1500 + 400
    };
    for (const Case& c : cases) {
        // Five men ahead at w 15010 is 400 * 15010 / 4000 = 1501. The expected values past 1500
        // fit 1500 + v / 8 in whole numbers, so 1501 gives 1687 and the score jumps at that point.
        men_only_weights(c.w);
        EXPECT_EQ(eval_of(five_up, c.side), c.expected) << "w " << c.w;
    }
}

TEST_F(Eval, ResultIsClampedBelowTheDecidedGameRange) {
    memset(&weights, 0, sizeof weights);
    for (int t = 0; t < PATTERN_TABLES; ++t)
        for (int i = 0; i < PATTERN_ENTRIES; ++i) weights.pattern_weights[t][i] = {32767, 32767};
    for (int i = 0; i < SCALAR_WEIGHTS; ++i) weights.scalar_weights[i] = 32767;
    // White has all men on the bottom rows, Black none: every term is extreme.
    Position p = from_squares({}, {1}, {31, 32, 33, 34, 35, 36, 37, 38, 39, 40}, {});
    int v = eval_of(p, WHITE);
    EXPECT_LE(v, EVAL_LIMIT);
    EXPECT_GE(v, -EVAL_LIMIT);
    // Only the size is compared for both sides to move, so the test leaves open who is ahead.
    EXPECT_EQ(abs(eval_of(p, BLACK)), EVAL_LIMIT);
    EXPECT_EQ(abs(v), EVAL_LIMIT);
}

TEST_F(Eval, SmallKingEndingsScoreOneForTheSideNotBehind) {
    // Random weights show that the 1 comes from the material and not from the weights.
    fill_random_weights(2, 3000);
    Position one_each = from_squares({}, {23}, {}, {28});
    EXPECT_EQ(eval_of(one_each, BLACK), 1);
    EXPECT_EQ(eval_of(one_each, WHITE), 1);
    Position two_against_one = from_squares({}, {23, 5}, {}, {28});
    EXPECT_EQ(eval_of(two_against_one, BLACK), 1);
    EXPECT_EQ(eval_of(two_against_one, WHITE), -1);
}

TEST_F(Eval, KingEndingScalingDependsOnKingsAndMaterial) {
    men_only_weights(20000);  // one man ahead gives 400
    // Black 2 men + 2 kings against White 1 man + 2 kings: 3/5, then /16.
    Position p = from_squares({12, 13}, {1, 2}, {38}, {49, 50});
    // 3 * 400 / 5 is 240, a sixteenth of that is 15, and halving then doubling in whole numbers
    // makes it the even 14.
    EXPECT_EQ(eval_of(p, BLACK), 2 * ((3 * 400 / 5 / 16) / 2));
    EXPECT_EQ(eval_of(p, WHITE), -2 * ((3 * 400 / 5 / 16) / 2));
}

TEST_F(Eval, NoKingScalingWhileManyMenAreAtHome) {
    men_only_weights(20000);
    // Black 17 men at home + a king, White 16 men at home + a king: phase 66.
    Position p = from_squares({1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17}, {30},
                              {35, 36, 37, 38, 39, 40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50}, {21});
    // The one-man lead keeps its full 400 although both sides have a king; the ending in the test
    // above cuts the same lead to 14.
    EXPECT_EQ(eval_of(p, BLACK), 400);
}

}  // namespace
