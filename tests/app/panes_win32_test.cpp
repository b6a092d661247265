// The rich edit routines that every pane is written through, on a real
// "RichEdit20A" control. Windows need a display: without one (Wine with no X
// server) the tests are skipped.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>
#include <richedit.h>

#include <string>

#include "app/settings/settings.h"
#include "app/ui/panes.h"

namespace {

// The tests change the font in the global settings, so the whole structure is saved and put back.
// The control stays null when no window can be made.
struct RichEditTest : ::testing::Test {
    HWND control = nullptr;
    Settings saved;
    void SetUp() override {
        saved = settings;
        // Loading this library registers the window class "RichEdit20A"; without it the window
        // could not be created.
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
        // The extra character is for the terminating zero that GetWindowTextA writes; the resize
        // drops it again.
        std::string s(n + 1, '\0');
        GetWindowTextA(control, s.data(), n + 1);
        s.resize(n);
        return s;
    }
    // Selects the range to ask for its format, so the caller's selection is lost.
    CHARFORMATA format_at(int start, int end) const {
        SendMessageA(control, EM_SETSEL, start, end);
        CHARFORMATA cf = {};
        cf.cbSize = sizeof cf;
        SendMessageA(control, EM_GETCHARFORMAT, SCF_SELECTION, (LPARAM)&cf);
        return cf;
    }
};

// A macro, because GTEST_SKIP returns from the function it stands in, which has to be the test
// itself.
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
    // yHeight is in twentieths of a point: 12 points are 240.
    EXPECT_EQ(cf.yHeight, 240);
    EXPECT_TRUE(cf.dwEffects & CFE_BOLD);
    // The result is the position where the added text begins, here after the three characters of
    // "abc".
    EXPECT_EQ(richedit_append(control, "de"), 3);
    EXPECT_EQ(text(), "abcde");
}

TEST_F(RichEditTest, ReplaceFormattedKeepsWhatLiesBeyondTheEnd) {
    CONTROL_OR_SKIP();
    SendMessageA(control, EM_EXLIMITTEXT, 0, 100000);
    std::string big(20000, 'x');
    // The changing letters in the tail would show a cut at the wrong place, which equal ones would
    // hide.
    for (int i = 18500; i < 20000; ++i) big[i] = 'a' + i % 26;
    richedit_set_text(control, big.c_str());
    ASSERT_EQ((int)text().size(), 20000);
    // The first 18500 characters give way to one blank; with the 1500 kept after it the text is
    // 1501 long.
    EXPECT_EQ(richedit_replace_formatted(control, 18500, " "), 1501);
    EXPECT_EQ(text(), " " + big.substr(18500));
}

TEST_F(RichEditTest, ColouredRangeCoversTheCurrentMoveOnly) {
    CONTROL_OR_SKIP();
    richedit_set_text(control, "1. 32-28  19-23");
    // Characters 10 to 14 are "19-23"; the end, 15, is not included.
    colour_text_range(control, 10, 15);
    DWORD start = 0, end = 0;
    // Read before format_at is called, since that moves the selection.
    SendMessageA(control, EM_GETSEL, (WPARAM)&start, (LPARAM)&end);
    EXPECT_EQ(start, 15u);  // the caret after the coloured move
    EXPECT_EQ(end, 15u);
    EXPECT_EQ(format_at(10, 15).crTextColor, RGB(200, 80, 0));
    EXPECT_EQ(format_at(0, 8).crTextColor, RGB(0, 0, 0));
}

}  // namespace
#endif
