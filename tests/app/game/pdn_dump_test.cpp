/*
 * Compares whole dumps of PDN text with the exact lines expected. One sample text feeds both
 * tests: the first writes it to disk and has its tokens dumped by file name, the second parses it
 * into game lists and dumps their nodes. Both go through dumped(), which turns what was written to
 * a stream into a string.
 */
#include "app/game/pdn_dump.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// What a dump wrote into a temporary file.
template <class Dump>
std::string dumped(Dump dump) {
    FILE* out = std::tmpfile();
    dump(out);
    std::string text;
    std::rewind(out);
    // An int, since a char could not tell EOF from a byte of the text.
    int c;
    while ((c = std::fgetc(out)) != EOF) text += (char)c;
    std::fclose(out);
    return text;
}

const char GAME_TEXT[] =
    "[Event \"Club\"]\r\n{start} 1. 32-28 19x30 /FEN \"B:W31:B5\"/ 0-2 1/2-1/2\r\n1. 33-29 * 2-0";

const char GAME_TOKENS[] =
    "header: 'Event' \"Club\"\n"
    "comment: '{start}'\n"
    "move number:\n"
    "move: 32-28\n"
    "move: 19x30\n"
    "embedded fen: B:W31:B5\n"
    "black win:\n"
    "draw:\n"
    "move number:\n"
    "move: 33-29\n"
    "result unknown:\n"
    "white win:\n"
    "terminator:\n";

TEST(PdnDump, TokensOfAFileOneLineEach) {
    std::string file = std::string(VELMORA_BINARY_DIR) + "/pdn_dump_tokens.pdn";
    // Binary mode keeps the sample's \r\n pairs as they stand on every platform.
    FILE* f = std::fopen(file.c_str(), "wb");
    std::fputs(GAME_TEXT, f);
    std::fclose(f);
    EXPECT_EQ(dumped([&](FILE* out) { EXPECT_EQ(dump_pdn_tokens(file.c_str(), out), 0); }), GAME_TOKENS);
    std::remove(file.c_str());
    // The file is gone now, so the same call returns 1 and writes its message to the output
    // stream.
    EXPECT_EQ(dumped([&](FILE* out) { EXPECT_EQ(dump_pdn_tokens(file.c_str(), out), 1); }),
              "Cannot open " + file + " for reading\n");
}

// The same lines for the nodes a game list keeps: no move numbers, no end.
TEST(PdnDump, NodesOfAGameList) {
    PdnNode** games = nullptr;
    ASSERT_EQ(parse_pdn_games(GAME_TEXT, &games), 0);
    ASSERT_EQ(count_pdn_games(games), 2);  // results outside a game are passed over
    EXPECT_EQ(dumped([&](FILE* out) { dump_pdn_games(games, out); }),
              "header: 'Event' \"Club\"\n"
              "comment: '{start}'\n"
              "move: 32-28\n"
              "move: 19x30\n"
              "embedded fen: B:W31:B5\n"
              "black win:\n"
              "move: 33-29\n"
              "result unknown:\n");
    free_pdn_games(games);
}

}  // namespace
