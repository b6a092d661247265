#include "app/control/status_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

TEST(StatusPaneText, EachWordOnALineOfItsOwnAndALongDatabaseWordKeptWhole) {
    const std::string word =
        "Ready with 3 of 5 pieces: damaged files, see the database log (db5-0302.idx, +39) " + std::string(100, 'x');
    EXPECT_EQ(format_status_pane_text(word.c_str(), "Analyze game allscores"),
              "Egdb: " + word + "\r\nSearch mode: Analyze game allscores\r\n");
}

// What the pane's default height is measured on: the most a damaged folder's
// word can say, whole, beside every mode the pane can name.
TEST(StatusPaneText, LongestTextsPairADamagedFoldersWholeWordWithEveryMode) {
    const char* const modes[] = {"Normal",        "2-Player",     "Analysis",     "Analysis allscores",
                                 "Autoplay",      "Setup",        "Dxp Initiator", "Dxp Follower",
                                 "Analyze game",  "Analyze PDN",  "Analyze game allscores", "Analyze PDN allscores"};
    const char* const words[] = {
        "Egdb: Ready: damaged files, see the database log (db8-4040.idx1, +99)\r\n",
        "Egdb: Ready with 7 of 8 pieces: damaged files, see the database log (db8-4040.idx1, +99)\r\n"};
    const std::vector<std::string> texts = status_pane_longest_texts();
    for (const char* word : words)
        for (const char* mode : modes) {
            const std::string text = word + std::string("Search mode: ") + mode + "\r\n";
            EXPECT_NE(std::find(texts.begin(), texts.end(), text), texts.end()) << text;
        }
}

}  // namespace
