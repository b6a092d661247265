// The game dialogs' procedures on their real templates, created modeless from
// this program's resources and driven by messages. Windows need a display:
// without one (Wine with no X server) the tests are skipped.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <string>

#include "app/game/game_history.h"
#include "app/game/pdn_commands.h"
#include "app/lang/builtin_strings.h"
#include "app/res/game_dialogs.h"
#include "app/settings/settings.h"
#include "app/ui/dialogs.h"

namespace {

// Opens one dialog per test without a modal loop, so the test itself plays the user. The dialog
// procedures write straight into the global settings and PDN header, which is why copies are taken
// before each test and put back after it.
struct DialogTest : ::testing::Test {
    HWND dialog = nullptr;
    Settings saved;
    Settings2 saved2;
    PdnHeader saved_header;
    void SetUp() override {
        saved = settings;
        saved2 = settings2;
        saved_header = pdn_header;
        register_builtin_strings(builtin_strings, builtin_string_count);
    }
    void TearDown() override {
        // The window goes first, while the settings and strings it works with are still in place.
        if (dialog) DestroyWindow(dialog);
        settings = saved;
        settings2 = saved2;
        pdn_header = saved_header;
        register_builtin_strings(nullptr, 0);
    }
    // CreateDialogParamA sends WM_INITDIALOG before it returns, with param as its lParam. The
    // globals a dialog shows must therefore be set before this call; later changes don't reach the
    // fields by themselves.
    bool open(UINT id, DLGPROC proc, LPARAM param = 0) {
        dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(id), nullptr, proc, param);
        return dialog != nullptr;
    }
    std::string text(int id) {
        char buffer[256];
        GetDlgItemTextA(dialog, id, buffer, sizeof buffer);
        return buffer;
    }
    bool enabled(int id) { return IsWindowEnabled(GetDlgItem(dialog, id)) != 0; }
    // SendMessageA returns after the procedure has handled the command, so its effects can be
    // checked on the next line. The notification code travels in the high word, the control's ID
    // in the low one.
    void command(int id, int code = BN_CLICKED) {
        SendMessageA(dialog, WM_COMMAND, MAKEWPARAM(id, code), (LPARAM)GetDlgItem(dialog, id));
    }
};

// A macro, because GTEST_SKIP returns from the function it stands in: inside a helper it would
// leave the helper and let the test run on without a window.
#define OPEN_OR_SKIP(...) \
    if (!open(__VA_ARGS__)) GTEST_SKIP() << "no display to create windows on"

TEST_F(DialogTest, GameTimeShowsTogglesAndStoresTheClock) {
    settings.control_minutes = 7.04;
    settings.control_moves = 90;
    settings.operator_seconds = 0;
    settings.use_game_clock = 0;
    settings2.increment_mode = 0;
    settings2.initial_seconds = 60;
    settings2.increment_seconds = 1;
    OPEN_OR_SKIP(IDD_GAME_TIME, game_time_dlgproc);
    // The minutes are shown rounded, 7.04 as 7, while the seconds fields have fixed decimals: 60
    // becomes 60.0 and 1 becomes 1.000.
    EXPECT_EQ(text(IDC_TIME_MINUTES), "7");
    EXPECT_EQ(text(IDC_TIME_INITIAL), "60.0");
    EXPECT_EQ(text(IDC_TIME_INCREMENT), "1.000");
    EXPECT_TRUE(enabled(IDC_TIME_MOVES));
    EXPECT_FALSE(enabled(IDC_TIME_INITIAL));

    // CheckDlgButton changes the tick but sends no notification, so the click is sent separately,
    // after the box has its new state.
    CheckDlgButton(dialog, IDC_TIME_INCREMENT_MODE, BST_CHECKED);
    command(IDC_TIME_INCREMENT_MODE);
    EXPECT_EQ(settings2.increment_mode, 1);  // at once, before OK or Cancel
    EXPECT_FALSE(enabled(IDC_TIME_MOVES));
    EXPECT_FALSE(enabled(IDC_TIME_MINUTES));
    EXPECT_TRUE(enabled(IDC_TIME_INITIAL));
    EXPECT_TRUE(enabled(IDC_TIME_OPERATOR));

    // Moves and minutes are greyed by now, yet their text can still be set by program, and OK
    // stores both.
    SetDlgItemTextA(dialog, IDC_TIME_MOVES, "40");
    SetDlgItemTextA(dialog, IDC_TIME_MINUTES, "100");
    SetDlgItemTextA(dialog, IDC_TIME_INCREMENT, "2.5");
    command(IDOK);
    EXPECT_EQ(settings.control_moves, 40u);
    EXPECT_DOUBLE_EQ(settings.control_minutes, 100);
    // It was 0 at the start and the test operates no control for it, so the 1 comes from the
    // dialog's own handling.
    EXPECT_EQ(settings.use_game_clock, 1u);
    EXPECT_DOUBLE_EQ(settings2.increment_seconds, 2.5);
}

TEST_F(DialogTest, GameInformationEditsTheHeader) {
    // An empty date is what makes the dialog fill in today's; OK then stores that date although
    // nobody typed it.
    std::memset(&pdn_header, 0, sizeof pdn_header);
    std::strcpy(pdn_header.white, "Sijbrands");
    pdn_header.result = RESULT_DRAW;
    OPEN_OR_SKIP(IDD_GAME_INFO, game_info_dlgproc);
    char today[PDN_TAG_SIZE];
    format_today_date(today);
    EXPECT_EQ(text(IDC_INFO_DATE), today);
    EXPECT_EQ(text(IDC_INFO_WHITE), "Sijbrands");
    HWND combo = GetDlgItem(dialog, IDC_INFO_RESULT);
    // Entry 2 stands for a draw, and entry 0, picked further down, is stored as a win for White.
    ASSERT_EQ(SendMessageA(combo, CB_GETCOUNT, 0, 0), 4);
    EXPECT_EQ(SendMessageA(combo, CB_GETCURSEL, 0, 0), 2);
    char entry[64];
    SendMessageA(combo, CB_GETLBTEXT, 2, (LPARAM)entry);
    EXPECT_STREQ(entry, "Draw");

    SetDlgItemTextA(dialog, IDC_INFO_BLACK, "Baliakin");
    SendMessageA(combo, CB_SETCURSEL, 0, 0);
    command(IDOK);
    EXPECT_STREQ(pdn_header.black, "Baliakin");
    EXPECT_STREQ(pdn_header.date, today);
    EXPECT_EQ(pdn_header.result, (u32)RESULT_WHITE_WIN);
}

TEST_F(DialogTest, SelectGameListsTheGamesAndKeepsTheChoice) {
    std::string pdn;
    for (int i = 0; i < 5; ++i) pdn += "[Event \"Round " + std::to_string(i + 1) + "\"]\n1. 32-28 *\n\n";
    PdnOffsets offsets;
    ASSERT_EQ(index_pdn_games(pdn.c_str(), &offsets), 0);
    SelectGameSource source{pdn.c_str(), &offsets};
    int saved_choice = select_game_choice;
    select_game_choice = 3;
    // Written out instead of using OPEN_OR_SKIP, because the offsets must be freed and the choice
    // put back before the skip returns. The fixture doesn't save select_game_choice.
    if (!open(IDD_SELECT_GAME, select_game_dlgproc, (LPARAM)&source)) {
        free_pdn_offsets(&offsets);
        select_game_choice = saved_choice;
        GTEST_SKIP() << "no display to create windows on";
    }
    HWND list = GetDlgItem(dialog, IDC_SELECT_GAME_LIST);
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 5);
    EXPECT_EQ(SendMessageA(list, LB_GETCURSEL, 0, 0), 3);
    // LB_GETTEXT takes no buffer size, so the buffer is sized for the longest list line and its
    // terminator.
    char line[SELECT_GAME_LINE_LIMIT + 1];
    SendMessageA(list, LB_GETTEXT, 1, (LPARAM)line);
    EXPECT_STREQ(line, "[Event \"Round 2\"] 1. 32-28 *");

    // LB_SETCURSEL notifies nobody, so the choice changes only with the double click sent next.
    SendMessageA(list, LB_SETCURSEL, 4, 0);
    command(IDC_SELECT_GAME_LIST, LBN_DBLCLK);
    EXPECT_EQ(select_game_choice, 4);
    // The same window then takes Cancel, which replaces the 4 with -1, the value for no game
    // chosen.
    command(IDCANCEL);
    EXPECT_EQ(select_game_choice, -1);
    free_pdn_offsets(&offsets);
    select_game_choice = saved_choice;
}

}  // namespace
#endif
