/*
 * Checks how an opening book is grown from a start position. Most tests replace the search with a
 * scorer that rates moves by their generation order, so the number of positions followed can be
 * worked out by hand from margin, branch limit, position limit and forced plies. The fixture tests
 * then run the real search, record its scores, write a book, load it and compare entry with score,
 * and finally start the engine with the book from the data folder. Those tests change the
 * process-wide book and book mode, which TearDown puts back for the tests that follow.
 */
#include <gtest/gtest.h>

#include <array>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "engine/book.h"
#include "base/log.h"
#include "engine/book_build.h"
#include "engine/engine_init.h"
#include "engine/getmove.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "engine/weights.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

using Key = std::array<u64, 4>;
// The side is part of the key, since the same men with the other side to move are another book
// position.
Key key_of(const Position& p, Color side) { return {p.black, p.white, p.kings, side}; }

Position from_squares(std::initializer_list<int> black_men, std::initializer_list<int> white_men) {
    Position p{0, 0, 0};
    for (int s : black_men) p.black |= square_mask(s);
    for (int s : white_men) p.white |= square_mask(s);
    return p;
}

// Move i is `step` x i worse than the first for the side to move, so the
// moves come best first in generation order.
int score_by_generation_order(const BookTask* tasks, int count, BookScore* scores, void* step) {
    for (int t = 0; t < count; ++t) {
        MoveList moves;
        scores[t].count = (int)gen_legal_moves(tasks[t].pos, moves, tasks[t].side);
        for (int i = 0; i < scores[t].count; ++i) {
            int worse = i * *(int*)step;
            // Values are in Black's view, so a worse move is higher for White and lower for Black.
            // With step 6, White's moves get 0, 6, 12 and Black's 0, -6, -12.
            scores[t].moves[i] = RootScore{i, tasks[t].side == WHITE ? worse : -worse};
        }
    }
    return 0;
}

// The index is in generation order and is not checked, so the caller must know that the move
// exists.
Position child(const Position& pos, Color side, int index) {
    MoveList moves;
    gen_legal_moves(pos, moves, side);
    return moves.moves[index];
}

// The scorer receives the address of the local step, which lives until the build returns. EXPECT
// is used because an ASSERT cannot stand in a function that returns a value.
std::vector<BookSource> build(const Position& start, Color side, BookBuildOptions o, int step) {
    std::vector<BookSource> sources;
    EXPECT_EQ(build_book_sources(start, side, o, score_by_generation_order, nullptr, &step, &sources), 0);
    return sources;
}

// A set drops repeats silently, so its size is compared with the list before the keys are used.
std::set<Key> keys(const std::vector<BookSource>& sources) {
    std::set<Key> k;
    for (const BookSource& s : sources) k.insert(key_of(s.pos, s.side));
    EXPECT_EQ(k.size(), sources.size()) << "a position was stored twice";
    return k;
}

TEST(BookBuild, FollowsMovesWithinTheMarginUpToTheBranchLimit) {
    struct Case {
        int margin, branch;
        size_t positions;  // 1 + b + b*b for b moves followed at both plies
        bool second;
    } cases[] = {
        {10, 3, 1 + 2 + 4, true},   // moves 0 and 1 lie within 10
        {20, 3, 1 + 3 + 9, true},   // moves 0 to 2
        {10, 1, 1 + 1 + 1, true},   // the branch limit
        {5, 3, 1 + 1 + 1, false},   // only the best: no second move either
    };
    const Position start = start_position();
    for (const Case& c : cases) {
        // With step 6 and margin 10, moves 0 and 1 (0 and 6) are followed and move 2 (12) is not:
        // 1 + 2 + 4 = 7 positions. With margin 20, move 3 (18) would fit as well, and the branch
        // limit of 3 stops it.
        std::vector<BookSource> sources = build(start, WHITE, BookBuildOptions{2, c.margin, c.branch, 1000, 0}, 6);
        EXPECT_EQ(keys(sources).size(), c.positions) << c.margin << " " << c.branch;
        for (const BookSource& s : sources) {
            MoveList moves;
            gen_legal_moves(s.pos, moves, s.side);
            EXPECT_EQ(s.best, 0);
            // The second move depends on the margin alone: with branch limit 1 it is not followed
            // but still stored.
            EXPECT_EQ(s.second, c.second && moves.count > 1 ? 1 : BOOK_NO_SECOND) << c.margin << " " << c.branch;
            EXPECT_EQ(s.value, 0);
        }
    }
}

TEST(BookBuild, DecidedValuesAreCutToTheEntrysRange) {
    // The list is ordered best first and carries move indices, so best is 1, the index in the
    // first element, not 0, its place in the list. The runner-up is 5 away, inside the margin of
    // 10.
    BookScore score{2, {RootScore{1, 3990}, RootScore{0, 3985}}};
    BookSource s = book_source_from_score(start_position(), BLACK, score, 10);
    EXPECT_EQ(s.best, 1);
    EXPECT_EQ(s.second, 0);
    EXPECT_EQ(s.value, BOOK_VALUE_MAX);
    score = BookScore{1, {RootScore{0, -3999}}};
    EXPECT_EQ(book_source_from_score(start_position(), WHITE, score, 10).value, BOOK_VALUE_MIN);
}

TEST(BookBuild, PositionLimitKeepsEveryBestMoveBeforeSecondChoices) {
    const Position start = start_position();
    // Two moves at each of two plies would give 1 + 2 + 4 = 7 positions. The limit of 5 must drop
    // the two second replies and keep both best replies.
    std::vector<BookSource> sources = build(start, WHITE, BookBuildOptions{2, 10, 2, 5, 0}, 6);
    Position a = child(start, WHITE, 0), b = child(start, WHITE, 1);
    std::set<Key> expected{key_of(start, WHITE), key_of(a, BLACK), key_of(b, BLACK),
                           key_of(child(a, BLACK, 0), WHITE), key_of(child(b, BLACK, 0), WHITE)};
    EXPECT_EQ(keys(sources), expected);
}

TEST(BookBuild, ForcedCaptureIsFollowedPastThePlyLimit) {
    // White's man on 32 must take the black man on 28; after it Black moves quietly.
    Position forced = from_squares({3, 28}, {32, 48});
    Position quiet = from_squares({3}, {48});
    // If either check failed, the counts below would no longer measure forced plies.
    ASSERT_TRUE(has_capture(forced, WHITE));
    ASSERT_FALSE(has_capture(child(forced, WHITE, 0), BLACK));
    struct Case {
        Position start;
        int forced_plies;
        size_t positions;
    } cases[] = {{forced, 2, 2}, {forced, 0, 1}, {quiet, 2, 1}};
    // The ply limit is 0, so only a forced capture can add to the start position. From the
    // capture, two forced plies still give 2 positions, because Black's reply is quiet and the
    // line stops there.
    for (const Case& c : cases)
        EXPECT_EQ(build(c.start, WHITE, BookBuildOptions{0, 10, 3, 100, c.forced_plies}, 6).size(), c.positions);
}

// The real search writes every position's moves, best first, into a book that
// reads back entry for entry.
class BookBuildSearch : public ::testing::Test {
protected:
    // Must stay above dir, which is initialised from it in declaration order.
    TemporaryFolder temp{"velmora_book_build"};
    fs::path dir = temp.path;
    void SetUp() override {
        init_popcount();
        init_search_threads();
        ASSERT_EQ(load_weights_file(VELMORA_SOURCE_DIR "/data/weights.bin"), 0);
        set_hashtable_mb(8);
        set_log_file(nullptr);
        saved_mode = take_engine_options().book_mode;
    }
    void TearDown() override {
        set_book_mode(saved_mode);
        free_opening_book();
    }
    // TearDown runs even when SetUp stops at the weights, so this needs a usable value before the
    // real mode is read.
    u32 saved_mode = BOOK_BEST;
};

// The argument handed through the builder to the scorer: the search depth going in, and the scores
// by position coming out.
struct Recorder {
    int depth;
    std::map<Key, BookScore> scores;
};

int score_and_record(const BookTask* tasks, int count, BookScore* scores, void* arg) {
    Recorder* r = (Recorder*)arg;
    // The real scorer expects a pointer to the depth as its argument, not the recorder. A failed
    // batch is passed on to the builder and nothing of it is recorded.
    int failed = score_book_positions_here(tasks, count, scores, &r->depth);
    for (int i = 0; i < count && !failed; ++i) r->scores[key_of(tasks[i].pos, tasks[i].side)] = scores[i];
    return failed;
}

TEST_F(BookBuildSearch, TinyBuildReadsBackAsTheSearchScoredIt) {
    Recorder recorder{4, {}};
    std::vector<BookSource> sources;
    // Every move counts as close, so the shape does not hang on the weights.
    const BookBuildOptions o{2, 2 * WIN_SCORE, 2, 6, 0};
    ASSERT_EQ(build_book_sources(start_position(), WHITE, o, score_and_record, nullptr, &recorder, &sources), 0);
    // Two moves at two plies could reach 7 positions, so this also shows the limit of 6 at work.
    ASSERT_EQ(sources.size(), 6u);
    // One recorded score for each stored position; the at() below throws if a stored one was never
    // scored.
    ASSERT_EQ(recorder.scores.size(), sources.size());

    std::string file = (dir / "Velmora.odb").string();
    ASSERT_EQ(write_opening_book(file.c_str(), sources.data(), (int)sources.size(), 0), BOOK_WRITE_OK);
    ASSERT_EQ(load_opening_book_file(file.c_str()), 0);
    for (const BookSource& s : sources) {
        const BookScore& score = recorder.scores.at(key_of(s.pos, s.side));
        MoveList moves;
        ASSERT_EQ(score.count, (int)gen_legal_moves(s.pos, moves, s.side));
        std::set<int> listed;
        for (int i = 0; i < score.count; ++i) {
            listed.insert(score.moves[i].move_index);
            // Black's view: the side to move's best comes first.
            if (i > 0 && s.side == WHITE) {
                EXPECT_LE(score.moves[i - 1].value, score.moves[i].value);
            }
            if (i > 0 && s.side == BLACK) {
                EXPECT_GE(score.moves[i - 1].value, score.moves[i].value);
            }
        }
        EXPECT_EQ(listed.size(), moves.count) << "every move listed once";

        const BookEntry* e = book_probe(s.pos, s.side);
        ASSERT_NE(e, nullptr);
        // No man can reach the far side within two plies of the start, so the entries are decoded
        // as positions without kings.
        BookMoveInfo m = book_decode_entry(*e, false);
        EXPECT_EQ(m.best, score.moves[0].move_index);
        EXPECT_EQ(m.value, score.moves[0].value);
        // The margin is inclusive, and the gap is taken without sign because White's values rise
        // and Black's fall along the list.
        bool close = score.count > 1 && abs(score.moves[1].value - score.moves[0].value) <= o.margin;
        EXPECT_EQ(m.second, close ? score.moves[1].move_index : BOOK_NO_SECOND);
    }

    MoveList moves;
    gen_legal_moves(start_position(), moves, WHITE);
    int index = -1, value = 0;
    char text[GETMOVE_TEXT_SIZE];
    ASSERT_EQ(book_choose_move(start_position(), WHITE, moves, BOOK_BEST, &index, &value, text, sizeof text), 1);
    BookMoveInfo root = book_decode_entry(*book_probe(start_position(), WHITE), false);
    // The choice between the stored best and second move is random, so either one is right.
    EXPECT_TRUE(index == root.best || index == root.second) << text;
}

// The committed book is what the engine start reads beside the weights, and
// it has a move for the start position that follows a book line.
TEST_F(BookBuildSearch, CommittedBookLoadsAtEngineStartAndPlaysFromTheStart) {
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "data" / "weights.bin", dir / "weights.bin");
    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "data" / "Velmora.odb", dir / "Velmora.odb");
    fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    EXPECT_EQ(init_engine(), 0);
    // Restored before the first ASSERT, which could otherwise leave the test with the process
    // still in the temporary folder.
    fs::current_path(old_cwd);
    ASSERT_EQ(book_state.book_loaded, 1u);
    EXPECT_GE(book_state.book_header.positions, 1000);

    const Position start = start_position();
    MoveList moves;
    gen_legal_moves(start, moves, WHITE);
    for (u32 mode : {BOOK_ALL_KINDS, BOOK_GOOD, BOOK_BEST}) {
        int index = -1, value = 0;
        char text[GETMOVE_TEXT_SIZE];
        ASSERT_EQ(book_choose_move(start, WHITE, moves, mode, &index, &value, text, sizeof text), 1);
        ASSERT_GE(index, 0);
        ASSERT_LT(index, (int)moves.count);
        // Black is to move after the choice, and finding that position shows that the move leads
        // on inside the book.
        EXPECT_NE(book_probe(moves.moves[index], BLACK), nullptr) << text;
    }
}

}  // namespace
