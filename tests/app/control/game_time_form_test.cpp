/*
 * Checks how the game time dialog turns settings into edit texts and edit texts back into
 * settings. Storing has two outcomes: an accepted control is written and switches the game clock
 * on, while one with too little time per move changes nothing. The functions work on the global
 * settings, so the fixture gives each of its tests the same start and puts the old values back
 * afterwards.
 */
#include <gtest/gtest.h>

#include <string>

#include "app/control/game_time_form.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"

namespace {

struct GameTimeForm : ::testing::Test {
    Settings saved;
    Settings2 saved2;
    void SetUp() override {
        saved = settings;
        saved2 = settings2;
        settings.control_minutes = 7;
        settings.control_moves = 90;
        settings.operator_seconds = 0;
        // The clock starts switched off, so that a stored control can be seen to switch it on.
        settings.use_game_clock = 0;
        settings.time_menu_id = 40010;
        settings.seconds_per_move = 10;
        settings2.initial_seconds = 1.0;
        settings2.increment_seconds = 0.1;
    }
    void TearDown() override {
        settings = saved;
        settings2 = saved2;
    }
};

TEST(GameTimeMinutes, WholeBelowTheThresholdOtherwiseOneDecimal) {
    struct Case {
        f64 minutes, whole_below;
        const char* shown;
    };
    // What counts is the part above the whole minute: 7.04 is 0.04 over and below 0.05, so it
    // shows "7", while 7.07 shows "7.1" at 0.05 but "7" at 0.1. Being close to the next minute
    // does not help: 7.96 is 0.96 over, so it keeps its decimal and rounds to "8.0".
    const Case cases[] = {
        {7.0, 0.05, "7"},   {7.04, 0.05, "7"}, {7.07, 0.05, "7.1"}, {7.07, 0.1, "7"},
        {7.5, 0.05, "7.5"}, {7.96, 0.1, "8.0"}, {0.5, 0.05, "0.5"}, {120, 0.05, "120"},
    };
    for (const Case& c : cases) {
        char text[32];
        format_control_minutes(c.minutes, c.whole_below, text, sizeof text);
        EXPECT_STREQ(text, c.shown) << c.minutes << " " << c.whole_below;
    }
}

TEST_F(GameTimeForm, EditsShowTheSettings) {
    // Would read "7" with a threshold of 0.1; the expected "7.1" pins the dialog to a smaller one.
    settings.control_minutes = 7.07;
    settings.control_moves = 40;
    settings.operator_seconds = 3;
    settings2.initial_seconds = 60;
    settings2.increment_seconds = 1.5;
    GameTimeTexts t;
    game_time_texts(&t);
    EXPECT_STREQ(t.moves, "40");
    EXPECT_STREQ(t.minutes, "7.1");
    EXPECT_STREQ(t.operator_seconds, "3");
    EXPECT_STREQ(t.initial_seconds, "60.0");
    EXPECT_STREQ(t.increment_seconds, "1.500");
}

TEST(DialogText, IntegersReadLikeADialogEdit) {
    struct Case {
        const char* text;
        int value;
    };
    // Reading stops at the first character that is no digit; text without a number gives 0, and so
    // does a number too large for an int.
    const Case cases[] = {{"90", 90}, {"  12", 12}, {"-3", -3}, {"45 moves", 45}, {"", 0},
                          {"abc", 0}, {"99999999999", 0}};
    for (const Case& c : cases) EXPECT_EQ(dialog_text_int(c.text), c.value) << '"' << c.text << '"';
    // A failed read returns false and leaves the variable alone, so the 7.5 is still there after
    // both failures.
    f64 v = -1;
    EXPECT_TRUE(dialog_text_number(" 7.5", &v));
    EXPECT_DOUBLE_EQ(v, 7.5);
    EXPECT_FALSE(dialog_text_number("", &v));
    EXPECT_FALSE(dialog_text_number("min", &v));
    EXPECT_DOUBLE_EQ(v, 7.5);
}

TEST_F(GameTimeForm, AcceptedControlBecomesTheGameClock) {
    // The texts are moves, minutes, operator seconds, initial seconds and increment. 100 minutes
    // for 40 moves are 150 s a move, far more than the 2 s for the operator.
    ASSERT_EQ(store_game_time("40", "100", "2", "30", "0.5"), GAME_TIME_STORED);
    EXPECT_EQ(settings.control_moves, 40u);
    EXPECT_DOUBLE_EQ(settings.control_minutes, 100);
    EXPECT_EQ(settings.operator_seconds, 2u);
    EXPECT_EQ(settings.use_game_clock, 1u);
    EXPECT_EQ(settings.time_menu_id, IDM_GAME_CLOCK);
    EXPECT_DOUBLE_EQ(settings2.initial_seconds, 30);
    EXPECT_DOUBLE_EQ(settings2.increment_seconds, 0.5);
}

TEST_F(GameTimeForm, FieldsWithoutANumberKeepTheirValues) {
    settings.control_minutes = 5;
    // An empty minutes text keeps the 5 minutes, unlike an empty moves text, which reads as 0 and
    // is refused in the table below.
    ASSERT_EQ(store_game_time("90", "", "0", "x", ""), GAME_TIME_STORED);
    EXPECT_DOUBLE_EQ(settings.control_minutes, 5);
    EXPECT_DOUBLE_EQ(settings2.initial_seconds, 1.0);
    EXPECT_DOUBLE_EQ(settings2.increment_seconds, 0.1);
}

// The clock divides by the moves and the minutes; a control it cannot run on
// is refused whole, the settings as they were.
TEST_F(GameTimeForm, ControlsWithTooLittleTimePerMoveAreRefused) {
    struct Case {
        const char* moves;
        const char* minutes;
        const char* operator_seconds;
        int rc;
    };
    // The time left per move is minutes * 60 / moves less the operator seconds, and the limit lies
    // between 0.03 and 0.06 s. The signs need a check of their own: -7 minutes for -5 moves would
    // come out as 84 s a move.
    const Case cases[] = {
        {"90", "7", "0", GAME_TIME_STORED},        // 4.67 s a move
        {"1", "0.0005", "0", GAME_TIME_TOO_SHORT},  // 0.03 s a move
        {"1", "0.001", "0", GAME_TIME_STORED},      // 0.06 s a move
        {"10", "1", "6", GAME_TIME_TOO_SHORT},      // 6 s a move, all of it operator time
        {"0", "7", "0", GAME_TIME_TOO_SHORT},       // no moves
        {"", "7", "0", GAME_TIME_TOO_SHORT},
        {"90", "0", "0", GAME_TIME_TOO_SHORT},      // no minutes
        {"-5", "-7", "0", GAME_TIME_TOO_SHORT},
        {"90", "inf", "0", GAME_TIME_TOO_SHORT},
        {"90", "nan", "0", GAME_TIME_TOO_SHORT},
        {"90", "7", "-1", GAME_TIME_TOO_SHORT},     // would wrap the unsigned operator time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.moves) + " moves in " + c.minutes + " minutes, operator " + c.operator_seconds);
        // Set anew for each case, since an accepted one overwrites them, and to values that no
        // case uses, so that a partial store shows.
        settings.control_moves = 30;
        settings.control_minutes = 3;
        settings.operator_seconds = 1;
        settings.use_game_clock = 0;
        settings2.initial_seconds = 1.0;
        EXPECT_EQ(store_game_time(c.moves, c.minutes, c.operator_seconds, "9", "0.2"), c.rc);
        if (c.rc == GAME_TIME_TOO_SHORT) {
            EXPECT_EQ(settings.control_moves, 30u);
            EXPECT_DOUBLE_EQ(settings.control_minutes, 3);
            EXPECT_EQ(settings.operator_seconds, 1u);
            EXPECT_EQ(settings.use_game_clock, 0u);
            // The "9" is valid by itself, yet it must not be stored when the rest is refused.
            EXPECT_DOUBLE_EQ(settings2.initial_seconds, 1.0);
        } else {
            EXPECT_EQ(settings.use_game_clock, 1u);
        }
    }
}

}  // namespace
