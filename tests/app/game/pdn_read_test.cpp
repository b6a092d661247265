/*
 * Exercises the PDN reader layer by layer: single tokens, the split into games, the index of game
 * offsets, whole files and result tags. The tokenizer tests mostly go through tokens(), which
 * copies each payload into plain values and frees it at once, so expectations can compare strings
 * and vectors. The split tests read one text both as node lists and through its offsets, and the
 * two must agree on the number of games. Lists, offsets and file text are each released by their
 * own call.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "app/game/pdn_read.h"

namespace {

// A payload's contents copied out, so they outlive free_pdn_payload. Null text and value become
// empty strings, and an absent path becomes an empty vector.
struct Token {
    u32 type;
    std::string text;
    std::string value;
    int from, to, capture;
    std::vector<int> path;
};

// Each call moves p past the token it returns. The closing PDN_END is kept as the last element, so
// a text with one move gives a size of 2.
std::vector<Token> tokens(const char* text) {
    std::vector<Token> out;
    const char* p = text;
    // The bound ends the loop even if p stopped advancing. A text of more than 1000 tokens would
    // come back cut, without its PDN_END.
    for (int guard = 0; guard < 1000; ++guard) {
        PdnPayload t;
        u32 type = get_pdn_token(&p, &t, 1);
        Token k{type, t.text ? t.text : "", t.value ? t.value : "", t.from, t.to, t.capture, {}};
        // Element 0 of a path is the number of squares, and the squares follow from index 1.
        if (t.path)
            for (int i = 1; i <= t.path[0]; ++i) k.path.push_back(t.path[i]);
        // Must come after the copies above, because the payload owns its text, value and path when
        // the last argument of get_pdn_token is 1.
        free_pdn_payload(&t);
        out.push_back(k);
        if (type == PDN_END) break;
    }
    return out;
}

std::vector<u32> types(const char* text) {
    std::vector<u32> out;
    for (const Token& t : tokens(text)) out.push_back(t.type);
    return out;
}

int node_count(const PdnNode* g) {
    int n = 0;
    for (; g; g = g->next) ++n;
    return n;
}

}  // namespace

TEST(PdnTokenizer, MovetextGivesNumbersMovesCapturesAndResult) {
    std::vector<Token> t = tokens("1. 32-28 19-23 2. 33x24 20x29 *");
    std::vector<u32> expected = {PDN_MOVE_NUMBER, PDN_MOVE, PDN_MOVE, PDN_MOVE_NUMBER, PDN_MOVE,
                                 PDN_MOVE,        PDN_RESULT_UNKNOWN, PDN_END};
    ASSERT_EQ(t.size(), expected.size());
    for (size_t i = 0; i < t.size(); ++i) EXPECT_EQ(t[i].type, expected[i]) << i;
    EXPECT_EQ(t[0].from, 1);
    EXPECT_EQ(t[1].from, 32);
    EXPECT_EQ(t[1].to, 28);
    EXPECT_EQ(t[1].capture, 0);
    EXPECT_EQ(t[4].from, 33);
    EXPECT_EQ(t[4].to, 24);
    EXPECT_EQ(t[4].capture, 1);
    // A capture naming just two squares gets no path, as from and to already say everything.
    EXPECT_TRUE(t[4].path.empty());
}

// Results and moves share their characters, so the whole run decides: 1-1 is a draw, but a third
// square makes 1-1-1 a move. 1/2-1/ lacks the last digit of a draw and falls apart into text, the
// move 2-1 and text again.
TEST(PdnTokenizer, ResultsAndTheirLookalikes) {
    struct Case {
        const char* text;
        std::vector<u32> types;
    } cases[] = {
        {"1/2-1/2", {PDN_DRAW, PDN_END}},
        {"21/2-1/2", {PDN_DRAW, PDN_END}},       // the seven characters from the last digit
        {"0-2 2-0 0-1 1-0", {PDN_BLACK_WIN, PDN_WHITE_WIN, PDN_BLACK_WIN, PDN_WHITE_WIN, PDN_END}},
        {"1-1", {PDN_DRAW, PDN_END}},             // international PDN's draw
        {"1x1", {PDN_MOVE, PDN_END}},             // a king's round trip capture
        {"1-1-1", {PDN_MOVE, PDN_END}},
        {"*", {PDN_RESULT_UNKNOWN, PDN_END}},
        {"   \r\n\t ", {PDN_END}},
        {"", {PDN_END}},
        {"1/2-1/", {PDN_COMMENT, PDN_MOVE, PDN_COMMENT, PDN_END}},
    };
    for (const Case& c : cases) EXPECT_EQ(types(c.text), c.types) << c.text;
}

TEST(PdnTokenizer, SlashThatIsNoDrawIsText) {
    std::vector<Token> t = tokens("1/3");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].type, PDN_COMMENT);
    EXPECT_EQ(t[0].text, "1/");
    EXPECT_EQ(t[1].type, PDN_COMMENT);  // the 3 ends the text as a lone number
    EXPECT_EQ(t[1].text, "3");
}

TEST(PdnTokenizer, CapturePathsAndDanglingSeparators) {
    // Blanks around a separator do not end the move: the three squares form one capture, and to is
    // the last of them, 34.
    std::vector<Token> t = tokens("12x23 x 34");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].type, PDN_MOVE);
    EXPECT_EQ(t[0].capture, 1);
    EXPECT_EQ(t[0].to, 34);
    EXPECT_EQ(t[0].path, (std::vector<int>{12, 23, 34}));

    // A separator with no square after it is not part of the move. The move ends at 23 and the
    // sign comes back as text of its own.
    t = tokens("12x23-");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].type, PDN_MOVE);
    EXPECT_EQ(t[0].to, 23);
    EXPECT_TRUE(t[0].path.empty());
    EXPECT_EQ(t[1].type, PDN_COMMENT);
    EXPECT_EQ(t[1].text, "-");

    t = tokens("12x23 *");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[1].type, PDN_RESULT_UNKNOWN);
}

// Kept in a byte, 256 would become 0 and 256-1 would read as the result 0-1, while 300 would
// become the real square 44. Both must turn into the off-board mark instead.
TEST(PdnTokenizer, SquaresBeyondByteRangeAreNeverWrapped) {
    std::vector<Token> t = tokens("256-1 300x23 1x2x3x4x5x6x7x8x9x10x11x12x13x14x15x16x17x18x19x20x21x22");
    ASSERT_EQ(t.size(), 4u);
    EXPECT_EQ(t[0].type, PDN_MOVE);  // not 0-1
    EXPECT_EQ(t[0].from, PDN_SQUARE_OFF_BOARD);
    EXPECT_EQ(t[1].from, PDN_SQUARE_OFF_BOARD);
    EXPECT_EQ(t[2].type, PDN_MOVE);
    // The capture names 22 squares, more than a path keeps. The stored path stops at the maximum
    // and ends in the off-board mark, so it cannot pass for a shorter capture that really ends
    // there.
    ASSERT_EQ(t[2].path.size(), (size_t)PDN_MAX_PATH_SQUARES);
    EXPECT_EQ(t[2].path.back(), PDN_SQUARE_OFF_BOARD);
}

TEST(PdnTokenizer, NestedBracketsCloseOnlyTheirPartner) {
    // The first } stands inside the open parenthesis and closes nothing. Only after the ) does the
    // last } end the comment, which leaves the 5 as a token of its own.
    std::vector<Token> t = tokens("{a (b} c) d} 5");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].type, PDN_COMMENT);
    EXPECT_EQ(t[0].text, "{a (b} c) d}");
    // A comment left open runs to the end of the text, less the trailing blanks.
    t = tokens("(unclosed {comment  ");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].text, "(unclosed {comment");
}

TEST(PdnTokenizer, TagsKeepTheirQuotedValue) {
    std::vector<Token> t = tokens("[Event \"Club\" ] [ White  \"A B\"]");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].type, PDN_HEADER);
    EXPECT_EQ(t[0].text, "Event");
    // The value keeps its quotes, which is also the form result_code takes. Blanks around the name
    // and before the closing bracket are dropped.
    EXPECT_EQ(t[0].value, "\"Club\"");
    EXPECT_EQ(t[1].text, "White");
    EXPECT_EQ(t[1].value, "\"A B\"");
    // A tag that is never closed becomes one comment holding everything from the bracket on.
    t = tokens("[Event \"open");
    ASSERT_EQ(t.size(), 2u);
    EXPECT_EQ(t[0].type, PDN_COMMENT);
    EXPECT_EQ(t[0].text, "[Event \"open");
}

TEST(PdnTokenizer, EmbeddedFen) {
    std::vector<Token> t = tokens("/FEN \"B:W31,32:BK1-3\"/ 5-10");
    ASSERT_EQ(t.size(), 3u);
    EXPECT_EQ(t[0].type, PDN_FEN);
    EXPECT_EQ(t[0].text, "B:W31,32:BK1-3");
    EXPECT_EQ(t[1].type, PDN_MOVE);
    // No side letter: the slash becomes text and reading goes on.
    t = tokens("/FEN \"X:W31\"/");
    ASSERT_GE(t.size(), 2u);
    EXPECT_EQ(t[0].type, PDN_COMMENT);
    EXPECT_EQ(t[0].text, "/FEN \"X:W");
    // No closing slash before the text ends.
    EXPECT_EQ(types("/FEN \"W:W31\""), (std::vector<u32>{PDN_COMMENT, PDN_COMMENT, PDN_END}));
    EXPECT_EQ(types("/FEN"), (std::vector<u32>{PDN_COMMENT, PDN_END}));
}

// With 0 as the last argument the types still arrive and p still advances, but the three pointers
// stay null, so the loop has nothing to free.
TEST(PdnTokenizer, WithoutAllocationNothingIsOwned) {
    const char* text = "[Event \"x\"] {c} 1x2x3 /FEN \"W:W31\"/";
    const char* p = text;
    for (;;) {
        PdnPayload t;
        u32 type = get_pdn_token(&p, &t, 0);
        EXPECT_EQ(t.text, nullptr);
        EXPECT_EQ(t.value, nullptr);
        EXPECT_EQ(t.path, nullptr);
        if (type == PDN_END) break;
    }
}

TEST(PdnSplit, TextSplitsIntoGamesAtHeadersAndResults) {
    const char* text =
        "[Event \"one\"]\n[White \"a\"]\n1. 32-28 19-23 *\n\n"
        "[Event \"two\"]\n{note} 1. 33-29 1-0\n"
        "35-30 17-21 0-1\n"
        "{lone comment}\n";
    PdnNode** games = nullptr;
    ASSERT_EQ(parse_pdn_games(text, &games), 0);
    // The four games are the one ended by *, the one ended by 1-0, the bare moves ended by 0-1,
    // and the comment left over at the end.
    ASSERT_EQ(count_pdn_games(games), 4);
    EXPECT_EQ(node_count(games[0]), 5);  // two headers, two moves, result
    EXPECT_EQ(games[0]->type, (u32)PDN_HEADER);
    EXPECT_EQ(last_pdn_node(games[0])->type, (u32)PDN_RESULT_UNKNOWN);
    EXPECT_EQ(node_count(games[1]), 4);  // header, comment, move, result
    EXPECT_EQ(games[2]->type, (u32)PDN_MOVE);  // moves after a result start a game
    EXPECT_EQ(games[3]->type, (u32)PDN_COMMENT);
    EXPECT_EQ(previous_pdn_node(games[0], games[0]->next), games[0]);
    EXPECT_EQ(previous_pdn_node(games[0], games[0]), nullptr);

    PdnOffsets offsets;
    ASSERT_EQ(index_pdn_games(text, &offsets), 0);
    ASSERT_EQ(offsets.count, 4u);
    // The array has one element more than there are games: the end mark sits at index count.
    EXPECT_EQ(offsets.offsets[4], PDN_OFFSETS_END);
    EXPECT_EQ(offsets.offsets[0], 0u);
    EXPECT_EQ(std::string(text + offsets.offsets[1]).substr(0, 4), "\n\n[E");  // blanks before it included
    // parse_one_game keeps less than parse_pdn_games: the same game has four nodes above and three
    // here, since its comment is left out.
    PdnNode* second = parse_one_game(text + offsets.offsets[1]);
    EXPECT_EQ(node_count(second), 3);  // no comment, no move number
    free_pdn_game(second);
    PdnNode* third = parse_one_game(text + offsets.offsets[2]);
    EXPECT_EQ(node_count(third), 3);
    free_pdn_game(third);
    // A game that holds just a comment leaves no node at all, so the list is null.
    EXPECT_EQ(parse_one_game(text + offsets.offsets[3]), nullptr);
    free_pdn_offsets(&offsets);
    free_pdn_games(games);
}

TEST(PdnSplit, HeaderAfterMovesStartsTheNextGame) {
    const char* text = "1. 32-28 [Event \"next\"] 1. 33-29";
    PdnNode* game = parse_one_game(text);
    // The first game has no result, so the header alone must stop the reading after one move.
    EXPECT_EQ(node_count(game), 1);
    free_pdn_game(game);
    PdnNode** games;
    ASSERT_EQ(parse_pdn_games(text, &games), 0);
    EXPECT_EQ(count_pdn_games(games), 2);
    free_pdn_games(games);
}

TEST(PdnSplit, ManyGamesGrowTheLists) {
    std::string text;
    // Each game has both a header and a result, and the two together must make one boundary: 2500
    // games, not 5000.
    for (int i = 0; i < 2500; ++i) text += "[Event \"g\"] 1. 32-28 *\n";
    PdnNode** games;
    ASSERT_EQ(parse_pdn_games(text.c_str(), &games), 0);
    EXPECT_EQ(count_pdn_games(games), 2500);
    free_pdn_games(games);
    PdnOffsets offsets;
    ASSERT_EQ(index_pdn_games(text.c_str(), &offsets), 0);
    EXPECT_EQ(offsets.count, 2500u);
    free_pdn_offsets(&offsets);
}

TEST(PdnFile, ReadCodes) {
    std::string dir = VELMORA_BINARY_DIR;
    std::string empty = dir + "/pdn_read_empty.pdn", good = dir + "/pdn_read_good.pdn";
    FILE* f = std::fopen(empty.c_str(), "wb");
    std::fclose(f);
    f = std::fopen(good.c_str(), "wb");
    std::fputs("[Event \"x\"]\r\n1. 32-28 *\r\n", f);
    std::fclose(f);
    PdnNode** games;
    // A file that cannot be opened and a file without content give the same code, so a caller
    // cannot tell them apart by it. The list is used and freed only after READ_PDN_OK.
    EXPECT_EQ(read_pdn_file((dir + "/no_such_file.pdn").c_str(), &games), READ_PDN_EMPTY);
    EXPECT_EQ(read_pdn_file(empty.c_str(), &games), READ_PDN_EMPTY);
    ASSERT_EQ(read_pdn_file(good.c_str(), &games), READ_PDN_OK);
    EXPECT_EQ(count_pdn_games(games), 1);
    free_pdn_games(games);
    std::remove(empty.c_str());
    std::remove(good.c_str());
}

TEST(PdnFile, IndexOfAFileComesWithItsText) {
    std::string file = std::string(VELMORA_BINARY_DIR) + "/pdn_read_index.pdn";
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs("[Event \"a\"]\r\n1. 32-28 *\r\n\r\n[Event \"b\"]\r\n1. 31-27 *\r\n", f);
    std::fclose(f);
    char* text = nullptr;
    PdnOffsets offsets;
    ASSERT_EQ(index_pdn_file(file.c_str(), &text, &offsets), READ_PDN_OK);
    ASSERT_EQ(offsets.count, 2u);
    EXPECT_EQ(offsets.offsets[2], PDN_OFFSETS_END);
    // The file was written with \r\n but the returned text has \n alone. The offsets count in that
    // converted text, not in the bytes on disk.
    EXPECT_STREQ(text + offsets.offsets[1], "\n\n[Event \"b\"]\n1. 31-27 *\n");
    free_pdn_offsets(&offsets);
    // The text belongs to the caller and is released apart from the offsets.
    std::free(text);
    std::remove(file.c_str());
    // text still holds the freed pointer here, so the null below shows that a failed call
    // overwrites its outputs.
    EXPECT_EQ(index_pdn_file(file.c_str(), &text, &offsets), READ_PDN_EMPTY);
    EXPECT_EQ(text, nullptr);
    EXPECT_EQ(offsets.offsets, nullptr);
}

// Codes are 1 for a White win, 2 for a Black win and 3 for a draw. An unrecognised value gets 0,
// the same as the star.
TEST(PdnResultTag, ValuesMapToResults) {
    EXPECT_EQ(result_code("\"*\""), 0u);
    EXPECT_EQ(result_code("\"1/2-1/2\""), 3u);
    EXPECT_EQ(result_code("\"1-1\""), 3u);
    EXPECT_EQ(result_code("\"2-0\""), 1u);
    EXPECT_EQ(result_code("\"1-0\""), 1u);
    EXPECT_EQ(result_code("\"0-2\""), 2u);
    EXPECT_EQ(result_code("\"0-1\""), 2u);
    EXPECT_EQ(result_code("\"win\""), 0u);
    // The last name belongs to code 4, one beyond the known results, which must still give a name.
    const char* const names[] = {"Unknown", "White Win", "Black Win", "Draw", "Unknown"};
    for (u32 r = 0; r < 5; ++r) EXPECT_STREQ(result_name(r), names[r]);
}
