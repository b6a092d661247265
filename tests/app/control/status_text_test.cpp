#include "app/control/status_text.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(StatusPaneText, EachWordOnALineOfItsOwnAndALongDatabaseWordKeptWhole) {
    const std::string word =
        "Ready with 3 of 5 pieces: damaged files, see the database log (db5-0302.idx, +39) " + std::string(100, 'x');
    EXPECT_EQ(format_status_pane_text(word.c_str(), "Analyze game allscores"),
              "Egdb: " + word + "\r\nSearch mode: Analyze game allscores\r\n");
}

}  // namespace
