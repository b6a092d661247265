// The rich edit routines that every pane is written through, on a real
// "RichEdit20A" control. Windows need a display: without one (Wine with no X
// server) the tests are skipped.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <richedit.h>

#include <string>

#include "app/hooks/ui_effects.h"
#include "app/settings/settings.h"
#include "app/ui/frame_windows.h"
#include "app/ui/panes.h"

namespace {

struct RichEditTest : ::testing::Test {
    HWND control = nullptr;
    Settings saved;
    void SetUp() override {
        saved = settings;
        LoadLibraryA("Riched20.dll");
        control = CreateWindowExA(0, "RichEdit20A", "", WS_POPUP | ES_MULTILINE, 0, 0, 200, 200, nullptr, nullptr,
                                  GetModuleHandleA(nullptr), nullptr);
    }
    void TearDown() override {
        if (control) DestroyWindow(control);
        settings = saved;
    }
    std::string text() const {
        int n = GetWindowTextLengthA(control);
        std::string s(n + 1, '\0');
        GetWindowTextA(control, s.data(), n + 1);
        s.resize(n);
        return s;
    }
    CHARFORMATA format_at(int start, int end) const {
        SendMessageA(control, EM_SETSEL, start, end);
        CHARFORMATA cf = {};
        cf.cbSize = sizeof cf;
        SendMessageA(control, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
        return cf;
    }
};

#define CONTROL_OR_SKIP() \
    if (!control) GTEST_SKIP() << "no display to create windows on"

TEST_F(RichEditTest, ClearThenAppendLeavesExactlyTheTextInTheUsersSize) {
    CONTROL_OR_SKIP();
    settings.font_points = 12.0f;
    settings.font_bold = 1;
    richedit_set_text(control, "old text that must go");
    richedit_clear(control);
    EXPECT_EQ(text(), "");
    EXPECT_EQ(richedit_append(control, "abc"), 0);
    EXPECT_EQ(text(), "abc");
    CHARFORMATA cf = format_at(0, 3);
    EXPECT_EQ(cf.yHeight, 240);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    EXPECT_EQ(richedit_append(control, "de"), 3);
    EXPECT_EQ(text(), "abcde");
}

TEST_F(RichEditTest, ReplaceFormattedKeepsWhatLiesBeyondTheEnd) {
    CONTROL_OR_SKIP();
    SendMessageA(control, EM_EXLIMITTEXT, 0, 100000);
    std::string big(20000, 'x');
    for (int i = 18500; i < 20000; ++i) big[i] = 'a' + i % 26;
    richedit_set_text(control, big.c_str());
    ASSERT_EQ((int)text().size(), 20000);
    EXPECT_EQ(richedit_replace_formatted(control, 18500, " "), 1501);
    EXPECT_EQ(text(), std::string(" ").append(big, 18500));
}

TEST_F(RichEditTest, ColouredRangeCoversTheCurrentMoveOnly) {
    CONTROL_OR_SKIP();
    richedit_set_text(control, "1. 32-28  19-23");
    colour_text_range(control, 10, 15);
    DWORD start = 0, end = 0;
    SendMessageA(control, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(start, 15u);  // the caret after the coloured move
    EXPECT_EQ(end, 15u);
    EXPECT_EQ(format_at(10, 15).crTextColor, RGB(200, 80, 0));
    EXPECT_EQ(format_at(0, 8).crTextColor, RGB(0, 0, 0));
}

// The panes in a real MDI client: a long game's text is kept whole, and
// closing a pane only hides it.
// Created once: a second registration of the pane classes would report its
// failure in a message box.
struct PaneTest : ::testing::Test {
    static HWND frame;
    static Settings saved;
    static void SetUpTestSuite() {
        saved = settings;
        LoadLibraryA("Riched20.dll");
        app_instance = GetModuleHandleA(nullptr);
        settings.game_placement = WindowPlacement{1, {}, 1, 1, 150, 368};
        settings.clock_placement = WindowPlacement{0, {}, 1, 1, 150, 70};
        settings.font_points = 9.0f;
        frame = CreateWindowExA(0, "STATIC", "pane test", WS_OVERLAPPEDWINDOW, 0, 0, 600, 500, nullptr, nullptr,
                                app_instance, nullptr);
        if (!frame) return;
        CLIENTCREATESTRUCT ccs = {nullptr, 105};
        mdi_client = CreateWindowExA(0, "mdiclient", nullptr, WS_CHILD | WS_VISIBLE | WS_CLIPCHILDREN, 0, 0, 600,
                                     500, frame, nullptr, app_instance, &ccs);
        create_panes();
    }
    static void TearDownTestSuite() {
        if (frame) DestroyWindow(frame);
        frame = nullptr;
        mdi_client = nullptr;
        for (HWND& w : pane_window) w = nullptr;
        settings = saved;
    }
};
HWND PaneTest::frame;
Settings PaneTest::saved;

TEST_F(PaneTest, GamePaneHoldsATextLongerThanTheControlsDefaultLimit) {
    if (!frame || !pane_control(PANE_GAME)) GTEST_SKIP() << "no display to create windows on";
    std::string text;
    while (text.size() < 40000) text += "12. 31x42x33x24x15x4  ";
    show_game_window_text(text.c_str(), 0, 0);
    EXPECT_EQ(GetWindowTextLengthA(pane_control(PANE_GAME)), (int)text.size());
}

TEST_F(PaneTest, ClosingAPaneHidesItAndKeepsItsText) {
    if (!frame || !pane_control(PANE_GAME)) GTEST_SKIP() << "no display to create windows on";
    show_game_window_text("1. 32-28", 0, 0);
    SendMessageA(pane_window[PANE_GAME], WM_CLOSE, 0, 0);
    EXPECT_TRUE(IsWindow(pane_window[PANE_GAME]));
    EXPECT_FALSE(IsWindowVisible(pane_window[PANE_GAME]));
    EXPECT_EQ(settings.game_placement.visible, 0);
    EXPECT_EQ(GetWindowTextLengthA(pane_control(PANE_GAME)), 8);
}

// What the peer sent is coloured, line breaks or not; what this side sent is
// not. Lines that come fast go in at the timer's flush; the pane never holds
// more than 15,000 characters: once it would, the last 1,500 stay.
TEST_F(PaneTest, DamExchangePaneColoursTheReceivedLinesAndKeepsItsTail) {
    HWND control = pane_control(PANE_DXP);
    if (!frame || !control) GTEST_SKIP() << "no display to create windows on";
    richedit_clear(control);
    dxp_pane_text("Connected\n", false);
    dxp_pane_text("R01Peer\n", true);
    dxp_pane_text("AVelmora\n", false);
    dxp_pane_flush();
    auto colour = [&](int start, int end) {
        SendMessageA(control, EM_SETSEL, start, end);
        CHARFORMATA cf = {};
        cf.cbSize = sizeof cf;
        SendMessageA(control, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
        return cf.crTextColor;
    };
    GETTEXTLENGTHEX how = {GTL_DEFAULT, CP_ACP};
    auto length = [&] { return (int)SendMessageA(control, EM_GETTEXTLENGTHEX, (WPARAM)&how, 0); };
    ASSERT_EQ(length(), 27);
    // Positions count a line break as one character.
    EXPECT_EQ(colour(10, 17), RGB(200, 80, 0));
    EXPECT_EQ(colour(0, 9), RGB(0, 0, 0));
    EXPECT_EQ(colour(18, 26), RGB(0, 0, 0));
    std::string line(99, 'm');
    line += "\n";
    for (int i = 0; i < 160; ++i) {
        line[0] = i % 2 == 0 ? 'r' : 's';
        dxp_pane_text(line.c_str(), i % 2 == 0);
    }
    dxp_pane_flush();
    ASSERT_EQ(length(), DXP_PANE_KEEP + 1);
    // The blank, then the last 15 lines: received and sent in turn.
    const int last = DXP_PANE_KEEP + 1 - 100;
    EXPECT_EQ(colour(last, last + 99), RGB(0, 0, 0));
    EXPECT_EQ(colour(last - 100, last - 1), RGB(200, 80, 0));
    char tail[4] = "";
    TEXTRANGEA range = {{last, last + 3}, tail};
    SendMessageA(control, EM_GETTEXTRANGE, 0, (LPARAM)&range);
    EXPECT_STREQ(tail, "smm");
    dxp_pane_trim();
    EXPECT_EQ(length(), DXP_PANE_KEEP + 1) << "below the limit nothing goes";
}

// However a peer floods, no more than the pane keeps waits for it.
TEST_F(PaneTest, AFloodOfLinesLeavesThePaneItsLastPart) {
    HWND control = pane_control(PANE_DXP);
    if (!frame || !control) GTEST_SKIP() << "no display to create windows on";
    richedit_clear(control);
    for (int i = 0; i < 100000; ++i) dxp_pane_text("Cflood\n", true);
    dxp_pane_text("E00\n", false);
    dxp_pane_flush();
    // How often the lines went in on the way depends on how fast they came;
    // however often, the pane is cut to one blank and its last part.
    GETTEXTLENGTHEX how = {GTL_DEFAULT, CP_ACP};
    const int length = (int)SendMessageA(control, EM_GETTEXTLENGTHEX, (WPARAM)&how, 0);
    EXPECT_GE(length, DXP_PANE_KEEP + 1);
    EXPECT_LE(length, DXP_PANE_LIMIT);
    char head[2] = "", tail[12] = "";
    TEXTRANGEA front = {{0, 1}, head}, range = {{length - 11, length}, tail};
    SendMessageA(control, EM_GETTEXTRANGE, 0, (LPARAM)&front);
    SendMessageA(control, EM_GETTEXTRANGE, 0, (LPARAM)&range);
    EXPECT_STREQ(head, " ");
    EXPECT_STREQ(tail, "Cflood\rE00\r");
}

TEST_F(PaneTest, SavedFramePlaceIsItsNormalRectangleAlsoWhileMinimised) {
    if (!frame) GTEST_SKIP() << "no display to create windows on";
    main_window = frame;
    ShowWindow(frame, SW_SHOWNORMAL);
    SetWindowPos(frame, nullptr, 30, 40, 610, 520, SWP_NOZORDER | SWP_NOACTIVATE);
    settings.main_placement = WindowPlacement{1, {}, 0, 0, 0, 0};
    store_window_geometry();
    const WindowPlacement& p = settings.main_placement;
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    EXPECT_EQ(p.width, 610);
    EXPECT_EQ(p.height, 520);

    ShowWindow(frame, SW_MINIMIZE);
    bool minimised = IsIconic(frame);
    settings.main_placement = WindowPlacement{1, {}, 0, 0, 0, 0};
    store_window_geometry();
    ShowWindow(frame, SW_RESTORE);
    ShowWindow(frame, SW_HIDE);
    main_window = nullptr;
    ASSERT_TRUE(minimised);
    EXPECT_EQ(p.x, 30);
    EXPECT_EQ(p.y, 40);
    EXPECT_EQ(p.width, 610);
    EXPECT_EQ(p.height, 520);
}

}  // namespace
#endif
