/*
 * Checks the data handling behind a game-info form: the table that ties list rows to results, the
 * preparation of a header before editing, and the storing of the edited values. Each test that
 * needs a header starts from a zeroed one, so an unset date reads as an empty string.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "app/game/game_info_form.h"

namespace {

TEST(GameInfoForm, ResultListMapsBothWays) {
    const u32 results[] = {RESULT_WHITE_WIN, RESULT_BLACK_WIN, RESULT_DRAW, RESULT_NONE};
    const u32 strings[] = {183, 184, 185, 186};
    for (int i = 0; i < RESULT_CHOICE_COUNT; ++i) {
        EXPECT_EQ(result_choices[i].string_id, strings[i]);
        EXPECT_EQ(result_choices[i].result, results[i]);
        // Row and result must be inverse lookups; a value outside the table, such as 7 below,
        // gives -1.
        EXPECT_EQ(result_choice_index(results[i]), i);
    }
    EXPECT_EQ(result_choice_index(7), -1);
}

TEST(GameInfoForm, EmptyDateBecomesTodayAndStays) {
    PdnHeader h = {};
    char today[PDN_TAG_SIZE];
    format_today_date(today);
    prepare_game_info(h);
    EXPECT_STREQ(h.date, today);  // a Cancel after this keeps it
    std::strcpy(h.date, "1999.01.02");
    prepare_game_info(h);
    EXPECT_STREQ(h.date, "1999.01.02");
}

TEST(GameInfoForm, OkStoresTheTextsCutAndTheSelectedResult) {
    PdnHeader h = {};
    h.result = RESULT_DRAW;
    std::string long_name(100, 'x');
    store_game_info(h, "Open", "2026.12.18", long_name.c_str(), "B", 1);
    EXPECT_STREQ(h.event, "Open");
    EXPECT_STREQ(h.date, "2026.12.18");
    EXPECT_EQ(std::string(h.white), std::string(79, 'x'));
    EXPECT_STREQ(h.black, "B");
    EXPECT_EQ(h.result, (u32)RESULT_BLACK_WIN);
    store_game_info(h, "", "", "", "", -1);  // nothing selected: the result stays
    EXPECT_EQ(h.result, (u32)RESULT_BLACK_WIN);
    // Empty texts do overwrite the old ones, unlike a selection of -1.
    EXPECT_STREQ(h.white, "");
    store_game_info(h, "", "", "", "", 3);
    EXPECT_EQ(h.result, (u32)RESULT_NONE);
}

}  // namespace
