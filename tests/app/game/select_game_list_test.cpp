/*
 * Checks what a list for choosing a game shows: one line of text per game, the number of games
 * listed, the status text and the scroll width. Lines are cut out of the full PDN text by means of
 * its offset index, so each test builds an Indexed first and passes its text and offsets together.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/game/select_game_list.h"
#include "app/lang/builtin_strings.h"
#include "app/lang/languages.h"

namespace {

// Keeps a text beside its index, since the offsets mean nothing without the text they count in.
struct Indexed {
    std::string text;
    PdnOffsets offsets{};
    explicit Indexed(std::string t) : text(std::move(t)) { EXPECT_EQ(index_pdn_games(text.c_str(), &offsets), 0); }
    ~Indexed() { free_pdn_offsets(&offsets); }
};

TEST(SelectGameList, EachLineHoldsOnlyItsOwnGame) {
    Indexed pdn("[Event \"A\"]\r\n[White \"P\"]\n1. 32-28 19-23 *\n\n"
                "\n  [Event \"B\"]\n1. 33-29 *\n");
    ASSERT_EQ(pdn.offsets.count, 2u);
    char line[SELECT_GAME_LINE_SIZE];
    select_game_list_line(pdn.text.c_str(), pdn.offsets, 0, line);
    EXPECT_STREQ(line, "[Event \"A\"] [White \"P\"] 1. 32-28 19-23 *");
    select_game_list_line(pdn.text.c_str(), pdn.offsets, 1, line);
    // The last game runs to the end of the text, so its final line break shows as a blank. The
    // first game stops right at its result and has none.
    EXPECT_STREQ(line, "[Event \"B\"] 1. 33-29 * ");
}

TEST(SelectGameList, LongGamesAreCutAt219Characters) {
    // The event name alone is longer than a line, so the cut falls inside it.
    std::string game = "[Event \"" + std::string(300, 'e') + "\"]\n1. 32-28 *\n\n";
    Indexed pdn(game + game);
    char line[SELECT_GAME_LINE_SIZE];
    EXPECT_EQ(select_game_list_line(pdn.text.c_str(), pdn.offsets, 0, line), 219);
    EXPECT_EQ(std::string(line), game.substr(0, 219));
    // The second game's text starts at the blank lines after the first one's
    // result: they count against the 219 characters, though not shown.
    EXPECT_EQ(select_game_list_line(pdn.text.c_str(), pdn.offsets, 1, line), 217);
    EXPECT_EQ(std::string(line), game.substr(0, 217));
}

TEST(SelectGameList, ListsAtMost20000GamesAndSaysHowMany) {
    std::string text;
    for (int i = 0; i < 25000; ++i) text += "[Event \"" + std::to_string(i) + "\"]\n1. 32-28 *\n\n";
    Indexed pdn(text);
    ASSERT_EQ(pdn.offsets.count, 25000u);
    // The index keeps all 25000 games; just the listed number is limited.
    int count = select_game_list_count(pdn.offsets);
    EXPECT_EQ(count, 20000);
    register_builtin_strings(builtin_strings, builtin_string_count);
    char status[64];
    select_game_status_text(count, status, sizeof status);
    // The registration would otherwise outlast this test.
    register_builtin_strings(nullptr, 0);
    EXPECT_STREQ(status, "20000 games read");

    Indexed few("1. 32-28 *\n\n1. 33-29 *\n");
    EXPECT_EQ(select_game_list_count(few.offsets), 2);
}

TEST(SelectGameList, ExtentIsTheWidestLineLessAHundredPixels) {
    EXPECT_EQ(select_game_extent(900), 800);
    EXPECT_EQ(select_game_extent(100), 0);
    EXPECT_EQ(select_game_extent(40), 0);  // a short list needs no scrolling, not a huge extent
}

}  // namespace
