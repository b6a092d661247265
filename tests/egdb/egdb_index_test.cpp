/*
 * Tests the numbering that turns a position into its index within a slice, the set of positions of
 * one material, and back again. A global environment fills the tables that the numbering reads
 * before the first test runs. Small slices are checked by placing pieces by brute force, slices of
 * up to four pieces by a round trip over each index, and large ones by samples. The other tests
 * pin sizes, turning the board, the choice of the stored colour and the search for a block's
 * entry.
 */
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "egdb/egdb_index.h"
#include "tests/base/diagram.h"

namespace {

// GoogleTest runs SetUp of a registered environment once before the tests and deletes the object
// itself, so the new below needs no delete.
class IndexTables : public ::testing::Environment {
    void SetUp() override {
        init_binomial_table();
        init_slice_offset_table();
    }
};
::testing::Environment* const index_tables = ::testing::AddGlobalTestEnvironment(new IndexTables);

// Black men, black kings, white men and white kings, in the order that the index functions take
// them.
struct Material {
    int bm, bk, wm, wk;
};

// Every material of 1 to max_pieces pieces, at most 5 a side.
std::vector<Material> materials_up_to(int max_pieces) {
    std::vector<Material> out;
    for (int bm = 0; bm <= 5; ++bm)
        for (int bk = 0; bm + bk <= 5; ++bk)
            for (int wm = 0; wm <= 5; ++wm)
                for (int wk = 0; wm + wk <= 5; ++wk) {
                    // With max_pieces 4 the limit of five a side never bites: 70 combinations have
                    // a sum of at most 4, and dropping the empty one leaves 69.
                    int n = bm + bk + wm + wk;
                    if (n >= 1 && n <= max_pieces) out.push_back({bm, bk, wm, wk});
                }
    return out;
}

// A position of the material is well formed when its pieces are disjoint, on
// the board, with men off their promotion rows and the counts as asked.
void expect_well_formed(const Position& p, const Material& m, u64 index) {
    // One kings bitboard serves both sides, so men are a side's pieces outside it.
    const u64 black_men = p.black & ~p.kings, white_men = p.white & ~p.kings;
    // A failed ASSERT leaves only this helper; the caller's loop still goes on to its own check.
    ASSERT_EQ(p.black & p.white, 0u) << index;
    ASSERT_EQ((p.black | p.white) & ~BOARD_MASK, 0u) << index;
    ASSERT_EQ(p.kings & ~(p.black | p.white), 0u) << index;
    ASSERT_EQ(black_men & BLACK_PROMOTION_MASK, 0u) << index;
    ASSERT_EQ(white_men & WHITE_PROMOTION_MASK, 0u) << index;
    ASSERT_EQ(popcount64(black_men), m.bm) << index;
    ASSERT_EQ(popcount64(p.black & p.kings), m.bk) << index;
    ASSERT_EQ(popcount64(white_men), m.wm) << index;
    ASSERT_EQ(popcount64(p.white & p.kings), m.wk) << index;
}

TEST(EgdbIndex, BinomialTableIsPascalsTriangle) {
    for (int n = 0; n <= 50; ++n) {
        EXPECT_EQ(binomial_table[n][0], 1u);
        for (int k = 1; k <= 8; ++k) {
            // Row 0 has no row above it to read, so its entries beyond k = 0 must be zero. Later
            // rows build on rows already checked.
            u32 expected = n == 0 ? 0 : binomial_table[n - 1][k - 1] + binomial_table[n - 1][k];
            EXPECT_EQ(binomial_table[n][k], expected) << n << " " << k;
            EXPECT_EQ(binomial(n, k), static_cast<i64>(expected)) << n << " " << k;
        }
    }
    // A value given from outside, so that the test does not rest on the recurrence alone.
    EXPECT_EQ(binomial(50, 8), 536878650);
}

TEST(EgdbIndex, SliceSizesAndSubsliceCounts) {
    // With a man each, black has squares 1 to 45 and white 6 to 50: 45 x 45 = 2025 pairs, less the
    // 40 where both would share a square, gives 1985. Two kings each give C(50,2) x C(48,2) = 1225
    // x 1128.
    struct Case {
        Material m;
        u64 size;
        int subslices;
    } cases[] = {
        {{1, 0, 1, 0}, 1985, 1},
        {{0, 1, 0, 0}, 50, 1},
        {{0, 0, 0, 1}, 50, 1},
        {{1, 0, 0, 0}, 45, 1},
        {{0, 2, 0, 2}, 1225ULL * 1128, 1},
        {{5, 0, 4, 0}, 118459258815ULL, 56},
        {{4, 1, 4, 0}, 663686128350ULL, 310},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slice_size(c.m.bm, c.m.bk, c.m.wm, c.m.wk), c.size);
        EXPECT_EQ(subslice_count(c.m.bm, c.m.bk, c.m.wm, c.m.wk), c.subslices);
    }
    // The count rounds up, yet an empty size still has one subslice.
    EXPECT_EQ(subslices_for_size(0), 1);
    EXPECT_EQ(subslices_for_size(EGDB_SUBSLICE_SIZE), 1);
    EXPECT_EQ(subslices_for_size(EGDB_SUBSLICE_SIZE + 1), 2);
    // The value agrees with reading the four counts as base 6 digits, then doubling and adding the
    // last argument: (5 x 216 + 5 x 6) x 2 + 1 = 2221.
    EXPECT_EQ(egdb_slice_number(5, 0, 5, 0, 1), 2221);
    EXPECT_EQ(egdb_slice_number(5, 5, 5, 5, 1), EGDB_SLICE_SLOTS - 1);
    EXPECT_EQ(egdb_slice_number(0, 0, 0, 0, 0), 0);
}

// The values fit an order where black men on squares 1 to 5 come first. They block none of white's
// 45 squares, so they take 5 x 45 = 225 indexes and square 6 starts at 225. The last pair, 45 and
// 6, ends the slice at 1985 - 1.
TEST(EgdbIndex, IndexExamples) {
    struct Case {
        int black_man, white_man;
        u64 index;
    } cases[] = {{1, 50, 0}, {1, 6, 220}, {6, 50, 225}, {45, 6, 1984}};
    for (const Case& c : cases) {
        Position p = from_squares({c.black_man}, {c.white_man});
        EXPECT_EQ(egdb_position_index(&p, 1, 0, 1, 0), c.index) << c.black_man << " " << c.white_man;
    }
}

// Every position of a small slice, placed by brute force, gets a distinct
// index below the slice size, so the index has neither gaps nor repeats.
TEST(EgdbIndex, SmallSlicesAreNumberedWithoutGaps) {
    const Material cases[] = {{1, 0, 1, 0}, {2, 0, 1, 0}, {1, 1, 0, 1}, {0, 1, 2, 0}, {0, 2, 0, 1}};
    for (const Material& m : cases) {
        const u64 size = slice_size(m.bm, m.bk, m.wm, m.wk);
        std::vector<bool> seen(size, false);
        u64 count = 0;
        // Pieces placed in order: black men, white men, black kings, white kings.
        int kinds[4] = {m.bm, m.wm, m.bk, m.wk};
        // One entry for each piece, holding its kind: {2, 0, 1, 0} gives 0, 0, 1. Equal kinds
        // stand side by side, which the ascending rule below relies on.
        std::vector<int> order;
        for (int kind = 0; kind < 4; ++kind)
            for (int i = 0; i < kinds[kind]; ++i) order.push_back(kind);
        std::vector<int> sq(order.size(), -1);
        // A lambda with a deduced type cannot call itself by name, so it receives itself as an
        // argument.
        auto place = [&](auto&& self, size_t at) -> void {
            if (at == order.size()) {
                Position p{0, 0, 0};
                for (size_t i = 0; i < order.size(); ++i) {
                    u64 b = 1ULL << square_to_bit(sq[i]);
                    if (order[i] == 0 || order[i] == 2) p.black |= b;
                    if (order[i] == 1 || order[i] == 3) p.white |= b;
                    if (order[i] >= 2) p.kings |= b;
                }
                u64 idx = egdb_position_index(&p, m.bm, m.bk, m.wm, m.wk);
                ASSERT_LT(idx, size);
                ASSERT_FALSE(seen[idx]) << idx;
                seen[idx] = true;
                ++count;
                return;
            }
            // Pieces of one kind in ascending squares, so each set is placed once.
            int from = (at > 0 && order[at - 1] == order[at]) ? sq[at - 1] + 1 : 0;
            for (int s = from; s < NUM_SQUARES; ++s) {
                // Squares count from 0 here, so 45 to 49 are the row where black men promote and 0
                // to 4 the row where white men do.
                if (order[at] == 0 && s >= 45) continue;
                if (order[at] == 1 && s < 5) continue;
                bool used = false;
                for (size_t i = 0; i < at; ++i) used |= sq[i] == s;
                if (used) continue;
                sq[at] = s;
                self(self, at + 1);
            }
        };
        place(place, 0);
        // Distinct indexes below size, as many as size, leave no index unused.
        EXPECT_EQ(count, size);
    }
}

TEST(EgdbIndex, RoundTripEverySliceUpToFourPieces) {
    for (const Material& m : materials_up_to(4)) {
        const u64 size = slice_size(m.bm, m.bk, m.wm, m.wk);
        // Coming back to i also proves that two indexes never give the same position.
        for (u64 i = 0; i < size; ++i) {
            Position p;
            index_to_position(i, m.bm, m.bk, m.wm, m.wk, &p);
            expect_well_formed(p, m, i);
            ASSERT_EQ(egdb_position_index(&p, m.bm, m.bk, m.wm, m.wk), i)
                << m.bm << m.bk << m.wm << m.wk << " at " << i;
        }
    }
}

TEST(EgdbIndex, RoundTripSampledOnLargeSlices) {
    // A fixed seed gives the same stream of random numbers on each run, so a failure can be
    // repeated.
    std::mt19937_64 rng(12345);
    const Material cases[] = {{5, 0, 4, 0}, {4, 1, 4, 0}, {5, 0, 5, 0}, {0, 5, 0, 4}, {2, 3, 3, 1},
                              {5, 0, 0, 4}, {3, 2, 2, 2}, {1, 4, 4, 1}};
    for (const Material& m : cases) {
        const u64 size = slice_size(m.bm, m.bk, m.wm, m.wk);
        std::uniform_int_distribution<u64> pick(0, size - 1);
        for (int n = 0; n < 20000; ++n) {
            // The first two samples are the ends of the slice, where an error of one would show;
            // the rest are random, since {5, 0, 4, 0} alone has over 118 billion positions.
            u64 i = n == 0 ? 0 : n == 1 ? size - 1 : pick(rng);
            Position p;
            index_to_position(i, m.bm, m.bk, m.wm, m.wk, &p);
            expect_well_formed(p, m, i);
            ASSERT_EQ(egdb_position_index(&p, m.bm, m.bk, m.wm, m.wk), i) << m.bm << m.bk << m.wm << m.wk;
        }
    }
}

TEST(EgdbIndex, ReverseTurnsTheBoard) {
    for (int n = 1; n <= 50; ++n) EXPECT_EQ(reverse_bitboard(square_mask(n)), square_mask(51 - n)) << n;
    EXPECT_EQ(reverse_bitboard(BOARD_MASK), BOARD_MASK);
    // Square n becomes 51 - n and the sides swap, so the first list moves to the third and the
    // second to the fourth: 7 and 12 become 44 and 39, 33 becomes 18, and 44 becomes 7.
    Position p = from_squares({7, 12}, {33}, {44}, {});
    Position r;
    reverse_position(&r, &p);
    EXPECT_EQ(r, from_squares({7}, {}, {44, 39}, {18}));
    Position back;
    reverse_position(&back, &r);
    EXPECT_EQ(back, p);
}

TEST(EgdbIndex, ColourNormalisation) {
    // The side to move decides only when both sides have identical material: {1, 1, 1, 1} is
    // turned for WHITE alone, {4, 0, 3, 1} for both colours.
    struct Case {
        Material m;
        int color;
        int reversed;
    } cases[] = {
        {{1, 1, 1, 1}, WHITE, 1}, {{1, 1, 1, 1}, BLACK, 0},  // identical material: black to move stored
        {{3, 0, 4, 0}, BLACK, 1}, {{1, 2, 2, 2}, WHITE, 1},  // fewer black pieces
        {{4, 0, 3, 1}, BLACK, 1}, {{4, 0, 3, 1}, WHITE, 1},  // equal totals, more white kings
        {{3, 1, 4, 0}, WHITE, 0}, {{2, 0, 1, 0}, WHITE, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(egdb_reverse_colors_needed(c.m.bm, c.m.bk, c.m.wm, c.m.wk, c.color), c.reversed)
            << c.m.bm << c.m.bk << c.m.wm << c.m.wk << " " << c.color;
}

TEST(EgdbIndex, FindIndexIsLastEntryNotAboveKey) {
    const u32 a[] = {0, 10, 20, 30};
    // With a single entry the answer must come without reading the array, which is null here.
    EXPECT_EQ(egdb_find_index(0, 1, nullptr, 5), 0);
    EXPECT_EQ(egdb_find_index(0, 4, a, 25), 2);
    EXPECT_EQ(egdb_find_index(0, 4, a, 30), 3);
    EXPECT_EQ(egdb_find_index(0, 4, a, 10), 1);
    EXPECT_EQ(egdb_find_index(0, 4, a, 9), 0);
    // Entries above 0x7fffffff need an unsigned comparison; as signed numbers they would sort
    // below the leading 0.
    const u32 high[] = {0, 0x80000000u, 0xfffffff0u};
    EXPECT_EQ(egdb_find_index(0, 3, high, 0x90000000u), 1);
}

}  // namespace
