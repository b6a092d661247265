#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/repetition.h"
#include "engine/root_allscores.h"
#include "engine/search.h"
#include "engine/weights.h"
#include "getmove_fixture.h"
#include "os/thread.h"

namespace {

Position from_squares(std::initializer_list<int> black_men, std::initializer_list<int> white_men) {
    Position p{0, 0, 0};
    for (int s : black_men) p.black |= square_mask(s);
    for (int s : white_men) p.white |= square_mask(s);
    return p;
}

struct ListedMove {
    std::string move;
    int value;
};

// The info text: "depth D,  T sec,  m,v  m,v  ...pv ...".
struct AllScoresText {
    int depth = -1;
    std::vector<ListedMove> moves;
    std::string pv;
};

AllScoresText parse(const std::string& text) {
    AllScoresText t;
    if (text.rfind("depth ", 0) != 0) return t;
    t.depth = atoi(text.c_str() + 6);
    size_t at = text.find("sec,  ");
    if (at == std::string::npos) return t;
    std::string rest = text.substr(at + 6);
    size_t pv = rest.find("pv ");
    if (pv != std::string::npos) {
        t.pv = rest.substr(pv);
        rest = rest.substr(0, pv);
    }
    for (size_t start = 0; start < rest.size();) {
        size_t end = rest.find("  ", start);
        if (end == std::string::npos) end = rest.size();
        std::string item = rest.substr(start, end - start);
        size_t comma = item.rfind(',');
        if (comma != std::string::npos) t.moves.push_back({item.substr(0, comma), atoi(item.c_str() + comma + 1)});
        start = end + 2;
    }
    return t;
}

std::string text_of(const Position& before, const Position& after) {
    char move[MOVE_TEXT_SIZE];
    return move_text_from_positions(move, before, after);
}

class AllScores : public GetmoveFixture {
protected:
    void SetUp() override {
        GetmoveFixture::SetUp();
        set_search_threads(1);
        set_book_mode(BOOK_OFF);
    }
    int run(Position p, Color side, u32 stop_at_start = 0) {
        return run_getmove(p, side, GETMOVE_ALLSCORES | GETMOVE_NO_LOG, stop_at_start);
    }
};

// Every legal move is listed once, sorted best first for the side to move;
// the driver plays the first and returns its value.
TEST_F(AllScores, EveryMoveIsListedBestFirstForEitherSide) {
    limits.depth = 6;
    Position start = start_position();
    MoveList white_moves;
    gen_legal_moves(start, white_moves, WHITE);
    Position after_white = white_moves.moves[4];
    struct Case {
        Position pos;
        Color side;
    } cases[] = {{start, WHITE}, {after_white, BLACK}};
    for (const Case& c : cases) {
        int v = run(c.pos, c.side);
        AllScoresText t = parse(text);
        MoveList legal;
        gen_legal_moves(c.pos, legal, c.side);
        ASSERT_EQ(t.moves.size(), legal.count) << text;
        EXPECT_EQ(t.depth, 6);
        for (u32 i = 0; i < legal.count; ++i) {
            int listed = 0;
            for (const ListedMove& m : t.moves) listed += m.move == text_of(c.pos, legal.moves[i]);
            EXPECT_EQ(listed, 1) << text_of(c.pos, legal.moves[i]);
        }
        for (size_t i = 1; i < t.moves.size(); ++i) {
            if (c.side == WHITE)
                EXPECT_LE(t.moves[i - 1].value, t.moves[i].value) << text;
            else
                EXPECT_GE(t.moves[i - 1].value, t.moves[i].value) << text;
        }
        EXPECT_EQ(v, t.moves[0].value);
        EXPECT_EQ(text_of(c.pos, result), t.moves[0].move);
        EXPECT_EQ(t.pv.rfind("pv " + t.moves[0].move, 0), 0u) << text;
    }
}

// Past depth 8 each move's line is saved and restored around its searches,
// between the searches that the helper threads share.
TEST_F(AllScores, DeepListOnAllThreads) {
    set_search_threads((u32)search_threads_available());
    limits.depth = 9;
    Position p = start_position();
    int v = run(p, WHITE);
    AllScoresText t = parse(text);
    EXPECT_EQ(t.depth, 9) << text;
    ASSERT_EQ(t.moves.size(), 9u) << text;
    EXPECT_EQ(v, t.moves[0].value);
    EXPECT_EQ(text_of(p, result), t.moves[0].move);
    EXPECT_EQ(scored, 1);
    EXPECT_EQ(parked_helper_count(), search_threads_available() - 1);
}

std::vector<std::string> written_texts;
void note_written(const char* text) { written_texts.push_back(text); }

// The caller is told of each iteration's list as it is written, so that the
// program can show it while the search goes on.
TEST_F(AllScores, EachIterationsListIsHandedToTheCaller) {
    written_texts.clear();
    limits.depth = 6;
    limits.text_written = note_written;
    run(start_position(), WHITE);
    ASSERT_EQ(written_texts.size(), 6u);
    for (int d = 1; d <= 6; ++d) {
        AllScoresText t = parse(written_texts[d - 1]);
        EXPECT_EQ(t.depth, d) << written_texts[d - 1];
        EXPECT_EQ(t.moves.size(), 9u) << written_texts[d - 1];
        EXPECT_TRUE(t.pv.empty()) << written_texts[d - 1];
    }
    // The final text is the last list with the line of the chosen move.
    EXPECT_EQ(std::string(text).rfind(written_texts.back(), 0), 0u) << text;
}

TEST_F(AllScores, OneLegalMoveIsStillSearchedToTheLimit) {
    // White's 46 can only step to 41.
    Position p = from_squares({3, 4}, {46});
    MoveList legal;
    gen_legal_moves(p, legal, WHITE);
    ASSERT_EQ(legal.count, 1u);
    limits.depth = 7;
    run(p, WHITE);
    AllScoresText t = parse(text);
    ASSERT_EQ(t.moves.size(), 1u) << text;
    EXPECT_EQ(t.depth, 7);
    EXPECT_EQ(result, legal.moves[0]);
}

// The depth reached decides the scored flag; a forced capture still runs to
// the first iteration deeper than 5, one or two plies at a time by the time.
TEST_F(AllScores, DepthReachedDecidesTheScoredFlag) {
    Position forced = from_squares({27, 3}, {32, 48});  // 32 must take 27
    ASSERT_TRUE(is_forced_capture(&forced, WHITE));
    struct Case {
        Position pos;
        int depth_limit;
        double mintime;
        int depth;
        int scored;
    } cases[] = {
        {start_position(), 7, 0, 7, 0},
        {start_position(), 8, 0, 8, 1},
        {forced, 0, 0, 6, 0},
        {forced, 0, 1000, 7, 0},  // depths 1, 3, 5, 7
    };
    for (const Case& c : cases) {
        limits.depth = c.depth_limit;
        limits.mintime = c.mintime;
        limits.maxtime = 2000;
        run(c.pos, WHITE);
        EXPECT_EQ(parse(text).depth, c.depth) << text;
        EXPECT_EQ(scored, c.scored) << text;
    }
}

// A stop counts from depth 5: iteration 5 is abandoned and depth 4's list
// stands; the stop flag is cleared for the next search.
TEST_F(AllScores, StopReportsTheLastCompletedIteration) {
    int v = run(start_position(), WHITE, 1);
    AllScoresText t = parse(text);
    EXPECT_EQ(t.depth, 4) << text;
    ASSERT_EQ(t.moves.size(), 9u);
    EXPECT_EQ(v, t.moves[0].value);
    EXPECT_EQ(text_of(start_position(), result), t.moves[0].move);
    EXPECT_EQ(scored, 0);
    EXPECT_EQ(stop, 0u);
}

TEST_F(AllScores, NoMovesIsALossWithoutSearch) {
    Position blocked = from_squares({1, 2}, {7});
    EXPECT_EQ(run(blocked, WHITE), 4000);
    EXPECT_STREQ(text, "no moves");
    EXPECT_EQ(result, blocked);
    EXPECT_EQ(scored, 1);
}

// Saving takes the move's line out of the table's pv marks; restoring puts
// back every slot collected, each once.
TEST_F(AllScores, SavedLineLeavesTheTableAndComesBack) {
    ASSERT_EQ(alloc_hashtable(8), 0);
    Position root = start_position();
    MoveList moves;
    gen_legal_moves(root, moves, WHITE);
    Position line[3] = {moves.moves[0]};
    MoveList next;
    gen_legal_moves(line[0], next, BLACK);
    line[1] = next.moves[2];
    gen_legal_moves(line[1], next, WHITE);
    line[2] = next.moves[1];
    Color sides[3] = {BLACK, WHITE, BLACK};
    int best[3] = {2, 1, 0};
    for (int i = 0; i < 3; ++i) hash_store(hash_key(line[i], sides[i]), 10 * i, 33, HASH_EXACT, best[i]);
    hashtable_mark_pv(WHITE, line[0], 10);

    auto pv_flags = [&]() {
        int n = 0;
        for (int i = 0; i < 3; ++i) {
            HashEntry copy;
            HashKey key;
            EXPECT_NE(hashtable_probe(line[i], sides[i], copy, key), nullptr);
            n += hash_entry_pv(copy.data);
        }
        return n;
    };
    ASSERT_EQ(pv_flags(), 3);
    RootMove rm{line[0], 0, 0, 0, {}};
    save_root_move_pv(rm, WHITE, 10);
    EXPECT_EQ(pv_flags(), 0);
    ASSERT_EQ(rm.saved.size(), 3u);
    for (const SavedHashEntry& s : rm.saved) {
        EXPECT_TRUE(hash_entry_pv(s.data));
        EXPECT_EQ(s.lock ^ s.data, s.key_high);
    }
    restore_root_move_pv(rm);
    EXPECT_EQ(pv_flags(), 3);
    save_root_move_pv(rm, WHITE, 10);  // the same slots again: no new records
    EXPECT_EQ(rm.saved.size(), 3u);
    RootMove shorter{line[0], 0, 0, 0, {}};
    save_root_move_pv(shorter, WHITE, 2);
    EXPECT_EQ(shorter.saved.size(), 2u);
}

}  // namespace
