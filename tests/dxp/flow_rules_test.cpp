/*
 * Checks the rules that turn DXP messages into game state and back: setting up a requested game,
 * matching a received move to a legal one, writing own moves, recording results, finding the entry
 * for a take-back and applying the move limit. The helpers build requests, positions and moves
 * from short texts, and most tests then run a table of cases through one rule. No connection is
 * opened: each rule is called directly and judged by its return value and what it fills in.
 */
#include "dxp/flow_rules.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/game/fen_read.h"

namespace {

// Builds a request that gives this side White. The think time follows the kind: 5, read back as
// minutes, for a plain request, and 60, read back as seconds, for a Fischer one. Null squares
// leave the field as cleared, and a short text replaces only its first letters, which the
// cut-short case relies on.
DxpMessage request(i32 kind, char side, const char* squares) {
    DxpMessage m;
    dxp_clear_message(&m);
    m.kind = kind;
    strcpy(m.gamereq.name, "Peer");
    m.gamereq.follower_color = 'W';
    m.gamereq.think_time = kind == DXP_GAMEREQ ? 5 : 60;
    m.gamereq.increment = 1;
    m.gamereq.num_moves = 75;
    m.gamereq.start_side = side;
    if (squares) memcpy(m.gamereq.squares, squares, strnlen(squares, DXP_SQUARE_CHARS));
    return m;
}

// 50 square letters from pieces given by square.
std::string squares_of(const char* pieces) {
    std::string s(50, 'e');
    for (const char* p = pieces; *p;) {
        char c = *p++;
        int n = 0;
        while (*p >= '0' && *p <= '9') n = n * 10 + (*p++ - '0');
        // Squares count from 1, so "w32" writes 'w' at index 31. Numbers must lie in 1 to 50 to
        // stay inside the string.
        s[(size_t)n - 1] = c;
        if (*p == ',') ++p;
    }
    return s;
}

Position fen(const char* text, Color* side = nullptr) {
    Position p;
    Color s;
    EXPECT_EQ(parse_fen(text, p, s), 0) << text;
    if (side) *side = s;
    return p;
}

// Keeps the captured squares in the order given, since the matching tests vary that order on
// purpose. Slots past num_captured stay 0.
DxpMove move_of(int from, int to, std::initializer_list<int> captured) {
    DxpMove m{};
    m.from = (i16)from;
    m.to = (i16)to;
    m.num_captured = (i16)captured.size();
    int i = 0;
    for (int c : captured) m.captured[i++] = (i16)c;
    return m;
}

}  // namespace

TEST(DxpFlowRules, AGameRequestSetsUpItsPositionColoursAndTime) {
    DxpGameSetup s;
    // Side 'A' asks for the standard start with White to move, so no squares are needed; 'W' and
    // 'Z' name the side to move in a position sent square by square.
    ASSERT_EQ(dxp_game_setup(request(DXP_GAMEREQ, 'A', nullptr), &s), DXP_ACCEPTED);
    EXPECT_TRUE(s.standard_start);
    EXPECT_TRUE(s.position == start_position());
    EXPECT_EQ(s.side_to_move, WHITE);
    EXPECT_EQ(s.engine_side, WHITE);
    EXPECT_FALSE(s.fischer);
    EXPECT_DOUBLE_EQ(s.minutes, 5);
    EXPECT_EQ(s.moves, 75u);

    std::string squares = squares_of("w32,W45,z18,Z3");
    ASSERT_EQ(dxp_game_setup(request(DXP_GAMEREQ_FISCHER, 'Z', squares.c_str()), &s), DXP_ACCEPTED);
    EXPECT_EQ(s.side_to_move, BLACK);
    EXPECT_TRUE(s.fischer);
    EXPECT_DOUBLE_EQ(s.initial_seconds, 60);
    EXPECT_DOUBLE_EQ(s.increment_seconds, 1);
    // Small letters are men and capitals kings. A king is in two masks, its colour's and the one
    // both colours share: 45 is in white and kings, 3 in black and kings.
    EXPECT_EQ(s.position.white, square_mask(32) | square_mask(45));
    EXPECT_EQ(s.position.black, square_mask(18) | square_mask(3));
    EXPECT_EQ(s.position.kings, square_mask(45) | square_mask(3));
}

TEST(DxpFlowRules, ImpossibleRequestsAreRefusedForAnotherGame) {
    // Squares 31 to 50 hold 20 white men and 26 adds the 21st, one more than a side starts with.
    std::string many = squares_of("w31,w32,w33,w34,w35,w36,w37,w38,w39,w40,w41,w42,w43,w44,w45,w46,w47,w48,w49,w50,"
                                  "w26,z1");
    // In the blocked case the man on 46 has 41 as its only neighbour. A black man stands there,
    // and the one on 37 fills the landing square, so White can neither move nor capture although
    // it has a piece.
    struct Case {
        const char* what;
        DxpMessage m;
    } cases[] = {
        {"21 white pieces", request(DXP_GAMEREQ, 'W', many.c_str())},
        {"a white man on its crowning row", request(DXP_GAMEREQ, 'W', squares_of("w3,z18").c_str())},
        {"a black man on its crowning row", request(DXP_GAMEREQ, 'W', squares_of("w33,z48").c_str())},
        {"no move for the side to move", request(DXP_GAMEREQ, 'Z', squares_of("w33").c_str())},
        {"a blocked side to move", request(DXP_GAMEREQ, 'W', squares_of("w46,z41,z36,z37").c_str())},
        {"the squares cut short", request(DXP_GAMEREQ, 'W', "wwz")},
    };
    for (const Case& c : cases) {
        DxpGameSetup s;
        EXPECT_EQ(dxp_game_setup(c.m, &s), DXP_REFUSED_OTHER) << c.what;
    }
    DxpMessage version = request(DXP_GAMEREQ, 'A', nullptr);
    version.gamereq.version = 99;
    DxpGameSetup s;
    EXPECT_EQ(dxp_game_setup(version, &s), DXP_ACCEPTED) << "the version is not tested";
}

// Whatever a peer writes for an empty square, a square that names no piece
// is empty.
TEST(DxpFlowRules, EveryLetterButThePieceLettersIsAnEmptySquare) {
    const std::string pieces = squares_of("w32,W45,z18,Z3");
    for (char empty : {'.', ' ', 'x', 'E', '0'}) {
        std::string squares = pieces;
        for (char& c : squares)
            if (c == 'e') c = empty;
        DxpGameSetup s;
        ASSERT_EQ(dxp_game_setup(request(DXP_GAMEREQ, 'W', squares.c_str()), &s), DXP_ACCEPTED) << (int)empty;
        EXPECT_EQ(s.position.white, square_mask(32) | square_mask(45));
        EXPECT_EQ(s.position.black, square_mask(18) | square_mask(3));
        EXPECT_EQ(s.position.kings, square_mask(45) | square_mask(3));
    }
}

TEST(DxpFlowRules, TimeControlsAtTheirLimits) {
    DxpGameSetup s;
    DxpMessage no_moves = request(DXP_GAMEREQ, 'A', nullptr);
    no_moves.gamereq.num_moves = 0;
    ASSERT_EQ(dxp_game_setup(no_moves, &s), DXP_ACCEPTED);
    EXPECT_EQ(s.moves, 0u) << "no move limit";
    // A Fischer request needs an initial time or an increment above zero. The same message is
    // changed step by step: 0 with 1 passes, 0 with 0 is refused, 1 with 0 passes.
    DxpMessage fischer = request(DXP_GAMEREQ_FISCHER, 'A', nullptr);
    fischer.gamereq.think_time = 0;
    EXPECT_EQ(dxp_game_setup(fischer, &s), DXP_ACCEPTED) << "an increment alone is a time control";
    fischer.gamereq.increment = 0;
    EXPECT_EQ(dxp_game_setup(fischer, &s), DXP_REFUSED_OTHER);
    fischer.gamereq.think_time = 1;
    EXPECT_EQ(dxp_game_setup(fischer, &s), DXP_ACCEPTED);
}

TEST(DxpFlowRules, ReceivedMovesMatchTheLegalMoveTheyName) {
    // White has one capture here: from 32 over 27 to 21, then over 17 to 12.
    Position two = fen("W:W32:B27,17");
    struct Case {
        const char* what;
        Position p;
        DxpMove m;
        // Exact means the captured squares agree as a set, whatever their order. If they differ, a
        // capture is still taken by its two end squares when it is the only one with those ends.
        i32 match;
    } cases[] = {
        {"a plain move", start_position(), move_of(32, 28, {}), DXP_MOVE_EXACT},
        {"a capture in path order", two, move_of(32, 12, {27, 17}), DXP_MOVE_EXACT},
        {"a capture in another order", two, move_of(32, 12, {17, 27}), DXP_MOVE_EXACT},
        {"the one capture of those squares, other pieces", two, move_of(32, 12, {27, 18}), DXP_MOVE_BY_SQUARES},
        {"no move of those squares", start_position(), move_of(33, 27, {}), DXP_MOVE_UNMATCHED},
        {"a square off the board", start_position(), move_of(-1, 99, {}), DXP_MOVE_UNMATCHED},
    };
    for (const Case& c : cases) {
        DxpReceivedMove r = dxp_match_received_move(c.p, WHITE, c.m);
        EXPECT_EQ(r.match, c.match) << c.what;
        EXPECT_FALSE(r.count_mismatch) << c.what;
    }
    DxpReceivedMove r = dxp_match_received_move(two, WHITE, move_of(32, 12, {17, 27}));
    EXPECT_EQ(r.after.white, square_mask(12));
    EXPECT_EQ(r.after.black, 0u);
    // The mismatch flag compares how many pieces are named, not which: {27, 18} above raises none
    // because two are named and two taken, while an empty list does.
    EXPECT_TRUE(dxp_match_received_move(two, WHITE, move_of(32, 12, {})).count_mismatch);
    EXPECT_TRUE(dxp_match_received_move(start_position(), WHITE, move_of(32, 28, {23})).count_mismatch);
}

TEST(DxpFlowRules, CapturesSharingBothEndsAreToldApartOnlyByTheirPieces) {
    // Two six-piece king captures from 48 to 6: one takes 29, the other 20.
    Position p = fen("W:WK48:B11,20,27,29,38,41,43");
    // Black has seven pieces and each capture takes six, so the one left over, 20 or 29, tells
    // which capture was played.
    DxpReceivedMove by29 = dxp_match_received_move(p, WHITE, move_of(48, 6, {43, 38, 41, 27, 11, 29}));
    DxpReceivedMove by20 = dxp_match_received_move(p, WHITE, move_of(48, 6, {20, 43, 38, 41, 27, 11}));
    EXPECT_EQ(by29.match, DXP_MOVE_EXACT);
    EXPECT_EQ(by20.match, DXP_MOVE_EXACT);
    EXPECT_EQ(by29.after.black, square_mask(20));
    EXPECT_EQ(by20.after.black, square_mask(29));
    // Square 1 in place of 20 or 29 fits neither capture, and the fallback to the end squares
    // needs a single candidate.
    EXPECT_EQ(dxp_match_received_move(p, WHITE, move_of(48, 6, {43, 38, 41, 27, 11, 1})).match, DXP_MOVE_UNMATCHED)
        << "two candidates: no guess";
}

TEST(DxpFlowRules, OwnMovesCarryTheCapturedSquaresInPathOrder) {
    Position p = fen("W:W32:B27,17");
    MoveList list;
    CapturePath paths[MAX_MOVES];
    // Must hold before paths[0] is read below, as only generated captures have a path.
    ASSERT_EQ(gen_captures_with_paths(p, list, WHITE, paths), 1);
    DxpMessage m;
    dxp_move_message(square_mask(32), square_mask(12), &paths[0], paths[0].steps, WHITE, &m);
    char text[DXP_TEXT_SIZE];
    dxp_encode_message(&m, text);
    // After M come 0000 for the time, 32 and 12 for the ends, 02 for the number captured, then 27
    // and 17. A plain move ends with 00.
    EXPECT_STREQ(text, "M00003212022717");
    dxp_move_message(square_mask(32), square_mask(28), nullptr, 0, WHITE, &m);
    dxp_encode_message(&m, text);
    EXPECT_STREQ(text, "M0000322800");
}

TEST(DxpFlowRules, GameEndsRecordFromThisSidesPointOfView) {
    // The reason is the peer's view of its own game, so its loss counts as a win here. The result
    // text puts White first: a win with Black is "0-2". An unlisted reason such as 7 raises no
    // counter, unlike GAMEEND_UNKNOWN.
    struct Received {
        i16 reason;
        Color engine;
        i32 counter;
        const char* result;
    } received[] = {
        {GAMEEND_UNKNOWN, WHITE, DXP_COUNT_UNKNOWNS, "*"}, {GAMEEND_LOSS, WHITE, DXP_COUNT_WINS, "2-0"},
        {GAMEEND_LOSS, BLACK, DXP_COUNT_WINS, "0-2"},      {GAMEEND_DRAW, BLACK, DXP_COUNT_DRAWS, "1-1"},
        {GAMEEND_WIN, WHITE, DXP_COUNT_LOSSES, "0-2"},     {GAMEEND_WIN, BLACK, DXP_COUNT_LOSSES, "2-0"},
        {7, WHITE, DXP_COUNT_NONE, "*"},
    };
    for (const Received& c : received) {
        DxpGameRecord r = dxp_received_gameend(c.reason, c.engine);
        EXPECT_EQ(r.counter, c.counter) << c.reason;
        EXPECT_STREQ(r.result, c.result) << c.reason;
    }
    // Here the reason is already this side's own view, so win and loss are not swapped between
    // reason and counter.
    struct Own {
        u32 engine_result;
        Color engine;
        i16 reason;
        i32 counter;
        const char* result;
    } own[] = {
        {0, WHITE, GAMEEND_DRAW, DXP_COUNT_DRAWS, "1-1"}, {1, WHITE, GAMEEND_WIN, DXP_COUNT_WINS, "2-0"},
        {1, BLACK, GAMEEND_WIN, DXP_COUNT_WINS, "0-2"},   {2, WHITE, GAMEEND_LOSS, DXP_COUNT_LOSSES, "0-2"},
        {2, BLACK, GAMEEND_LOSS, DXP_COUNT_LOSSES, "2-0"}, {3, WHITE, GAMEEND_UNKNOWN, DXP_COUNT_UNKNOWNS, "*"},
    };
    for (const Own& c : own) {
        DxpGameRecord r = dxp_own_gameend(c.engine_result, c.engine);
        EXPECT_EQ(r.reason, c.reason) << c.engine_result;
        EXPECT_EQ(r.counter, c.counter) << c.engine_result;
        EXPECT_STREQ(r.result, c.result) << c.engine_result;
    }
}

TEST(DxpFlowRules, TakeBacksGoToTheEntryOfThatMoveOrAreRefused) {
    struct Case {
        i32 move;
        char side;
        Color first;
        u32 length;
        i16 code;
        // Entries count single plies from 1. When White began, White's move 5 is 2*5-1 = 9 and
        // Black's is 10. When Black began, move 1 has no white ply, so both come one earlier, 8
        // and 9. White's move 11 would be entry 21, past a length of 20, and is refused.
        u32 entry;
    } cases[] = {
        {5, 'W', WHITE, 20, DXP_ACCEPTED, 9},  {5, 'Z', WHITE, 20, DXP_ACCEPTED, 10},
        {5, 'W', BLACK, 20, DXP_ACCEPTED, 8},  {5, 'Z', BLACK, 20, DXP_ACCEPTED, 9},
        {1, 'W', WHITE, 1, DXP_ACCEPTED, 1},   {0, 'W', WHITE, 20, DXP_REFUSED_OTHER, 0},
        {0, 'Z', WHITE, 20, DXP_REFUSED_OTHER, 0}, {999, 'W', WHITE, 20, DXP_REFUSED_OTHER, 0},
        {11, 'W', WHITE, 20, DXP_REFUSED_OTHER, 0},
    };
    for (const Case& c : cases) {
        u32 entry = 0;
        EXPECT_EQ(dxp_backreq_entry(c.move, c.side, c.first, c.length, &entry), c.code) << c.move << c.side;
        if (c.code == DXP_ACCEPTED) {
            EXPECT_EQ(entry, c.entry) << c.move << c.side;
        }
    }
}

TEST(DxpFlowRules, TheMoveLimit) {
    EXPECT_TRUE(dxp_move_limit_ahead(89, false, 90));
    EXPECT_FALSE(dxp_move_limit_ahead(90, false, 90));
    EXPECT_TRUE(dxp_move_limit_ahead(5000, false, 0)) << "0 moves: no limit";
    // With the flag set, the limit of 90 is reached 40 later: 129 is still ahead of it, 130 is
    // not.
    EXPECT_TRUE(dxp_move_limit_ahead(129, true, 90));
    EXPECT_FALSE(dxp_move_limit_ahead(130, true, 90));
}
