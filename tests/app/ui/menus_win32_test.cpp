// The menu's translation and check marks on the program's real menu (from
// this program's resources), with a language text put in place of a file.
// Windows need a display: without one the tests are skipped.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "app/control/gui_mode.h"
#include "app/lang/builtin_strings.h"
#include "app/lang/languages.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "app/ui/frame_windows.h"
#include "app/ui/menus.h"
#include "base/log.h"
#include "tests/support/read_file.h"

namespace {

// Gives each test a fresh copy of the real menu on a hidden window. The routines under test take
// no window argument and work on the global main_window, so the fixture fills it in and clears it
// again. Of the language table just entry 1 is saved, the one entry that use_dutch changes.
struct MenuTest : ::testing::Test {
    Settings saved;
    Settings2 saved2;
    LanguageEntry saved_dutch;
    u32 saved_mode;
    void SetUp() override {
        saved = settings;
        saved2 = settings2;
        saved_dutch = language_table[1];
        saved_mode = gui_mode;
        register_builtin_strings(builtin_strings, builtin_string_count);
        // Once attached, the menu belongs to the window, and DestroyWindow in TearDown frees it
        // too.
        HMENU menu = LoadMenuA(GetModuleHandleA(nullptr), MAKEINTRESOURCEA(IDR_MAIN_MENU));
        main_window = CreateWindowExA(0, "STATIC", "menu test", WS_OVERLAPPEDWINDOW, 0, 0, 300, 200, nullptr, menu,
                                      GetModuleHandleA(nullptr), nullptr);
    }
    void TearDown() override {
        if (main_window) DestroyWindow(main_window);
        main_window = nullptr;
        settings = saved;
        settings2 = saved2;
        language_table[1] = saved_dutch;
        gui_mode = saved_mode;
        register_builtin_strings(nullptr, 0);
    }
    // Marks entry 1 as loaded and makes it the current language, so that the given text serves as
    // the translation. Call it before translate_menu.
    void use_dutch(const char* text) {
        language_table[1].text = text;
        language_table[1].loaded = true;
        settings2.language_id = 40126;
    }
    std::string item(UINT id) const {
        char buffer[256] = {};
        GetMenuStringA(GetMenu(main_window), id, buffer, sizeof buffer, MF_BYCOMMAND);
        return buffer;
    }
    // Popups on the menu bar have no command ID, so they are found by position, counted from 0.
    std::string popup(int position) const {
        char buffer[256] = {};
        GetMenuStringA(GetMenu(main_window), position, buffer, sizeof buffer, MF_BYPOSITION);
        return buffer;
    }
    // For an ID that isn't in the menu GetMenuState returns all bits set, and then both this and
    // grey() read true. Ask only about items that exist.
    bool checked(UINT id) const { return GetMenuState(GetMenu(main_window), id, MF_BYCOMMAND) & MF_CHECKED; }
    bool grey(UINT id) const { return GetMenuState(GetMenu(main_window), id, MF_BYCOMMAND) & MF_GRAYED; }
};

#define WINDOW_OR_SKIP() \
    if (!main_window) GTEST_SKIP() << "no display to create windows on"

TEST_F(MenuTest, TranslationRewritesItemsAndTheChecksAreSetAgain) {
    WINDOW_OR_SKIP();
    // PID lines name popups by a running number, ID lines name items by their command number. The
    // numbering goes into a translated popup: Options is PID0004, and the mode popup inside it
    // takes PID0005.
    use_dutch(
        "[Menu_102]\nPID0001=&Partij\nID40004=&Nieuwe partij\nPID0004=Opties\nID40066=Geluid\n"
        "PID0005=Zoekmodus\nID40053=Normaal\n");
    settings.sound = 1;
    settings.time_menu_id = IDM_TIME_5_SEC;
    // Sound gets its check mark before the translation, so the checks at the end cover an item
    // that was rewritten after it had been marked.
    update_sound_menu();
    translate_menu();
    EXPECT_EQ(popup(0), "&Partij");
    EXPECT_EQ(item(IDM_NEW_GAME), "&Nieuwe partij");
    EXPECT_EQ(item(IDM_SOUND), "Geluid");
    EXPECT_EQ(item(IDM_MODE_NORMAL), "Normaal");
    EXPECT_EQ(item(IDM_LOAD), "Load...");  // no entry: the built-in text stays
    update_all_menus();
    EXPECT_TRUE(checked(IDM_SOUND));
    EXPECT_TRUE(checked(IDM_LANGUAGE_DUTCH));
    EXPECT_TRUE(checked(IDM_TIME_5_SEC));
}

TEST_F(MenuTest, UntranslatedPopupKeepsItsItemsAndItsInnerPopupsAreNotCounted) {
    WINDOW_OR_SKIP();
    // No PID0004: Options stays English with all inside it, so the Window
    // popup is looked up as PID0005.
    use_dutch("[Menu_102]\nPID0003=Tijd\nPID0005=Venster\nID40066=Geluid\nID40096=Klok\n");
    // PIDs count from 1 and positions from 0, so Tijd, PID0003, lands at position 2. Sound has a
    // translation here too, but stays English because its popup has none.
    translate_menu();
    EXPECT_EQ(popup(2), "Tijd");
    EXPECT_EQ(popup(3), "Options");
    EXPECT_EQ(item(IDM_SOUND), "Sound");
    EXPECT_EQ(popup(4), "Venster");
    EXPECT_EQ(item(IDM_WINDOW_CLOCK), "Klok");
}

TEST_F(MenuTest, AnalyzeItemsFollowTheMode) {
    WINDOW_OR_SKIP();
    // The analyze items and Cancel are never available together. In setup and DamExchange mode
    // both are grey.
    const struct {
        u32 mode;
        bool analyze_grey, cancel_grey;
    } cases[] = {
        {NORMAL_MODE, false, true},     {TWO_PLAYERS_MODE, false, true}, {SETUP_MODE, true, true},
        {DXP_MODE, true, true},         {ANALYZE_GAME_MODE, true, false}, {ANALYZE_PDN_ALLSCORES_MODE, true, false},
    };
    // All rows run on one menu, which keeps its state between them: the third row has to grey the
    // analyze items that the second left available, and the fifth has to make Cancel available
    // again.
    for (const auto& c : cases) {
        gui_mode = c.mode;
        update_analyze_menu();
        for (UINT id : {IDM_ANALYZE_GAME, IDM_ANALYZE_PDN, IDM_ANALYZE_GAME_ALLSCORES, IDM_ANALYZE_PDN_ALLSCORES})
            EXPECT_EQ(grey(id), c.analyze_grey) << "mode " << c.mode << " item " << id;
        EXPECT_EQ(grey(IDM_CANCEL_ANALYZE), c.cancel_grey) << "mode " << c.mode;
    }
}

TEST_F(MenuTest, ModeAndBookChecksFollowTheirState) {
    WINDOW_OR_SKIP();
    gui_mode = SETUP_MODE;
    update_mode_menu();
    EXPECT_TRUE(checked(IDM_SETUP_MODE));
    EXPECT_FALSE(checked(IDM_MODE_NORMAL));
    // The menu still carries the setup mark, so this update has to remove the old mark as well as
    // set the new one.
    gui_mode = ANALYSIS_ALLSCORES_MODE;
    update_mode_menu();
    EXPECT_TRUE(checked(IDM_MODE_ANALYSIS_ALLSCORES));
    EXPECT_FALSE(checked(IDM_SETUP_MODE));
    settings.book_mode = 1;
    update_book_menu();
    EXPECT_TRUE(checked(IDM_BOOK_ALL));
    EXPECT_FALSE(checked(IDM_BOOK_BEST));
}

// The template of the program's menu is the menu section that English.lng,
// written from the resource script, holds.
TEST_F(MenuTest, MenuTemplateIsTheEnglishFilesMenuSection) {
    WINDOW_OR_SKIP();
    // The template is written through the log, so the log is pointed at a file of its own for that
    // one call.
    std::string log = std::string(VELMORA_BINARY_DIR) + "/menu_template.log";
    std::remove(log.c_str());
    std::string kept = log_file();
    set_log_file(log.c_str());
    write_menu_template();
    // The old log comes back before the first assertion: a failed ASSERT returns at once and would
    // leave later tests logging to the wrong file.
    set_log_file(kept.c_str());
    std::string written = read_text_file(log);
    std::remove(log.c_str());
    std::string english = read_text_file(std::string(VELMORA_SOURCE_DIR) + "/data/Languages/English.lng");
    size_t begin = english.find("[Menu_102]\n");
    ASSERT_NE(begin, std::string::npos);
    size_t end = english.find("\n\n", begin);
    ASSERT_NE(end, std::string::npos);
    // The section ends at the first blank line. The + 1 keeps the line break of its last entry and
    // drops the blank line itself.
    std::string section = english.substr(begin, end + 1 - begin);
    EXPECT_EQ(written, "\n" + section);
}

}  // namespace
#endif
