// The compiled resources, loaded from this test program the way the frame
// loads them from its own: the menu agrees with English.lng, the string table
// with the built-in table, and the accelerators, icon and bitmaps are there.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "app/lang/builtin_strings.h"
#include "app/res/resource.h"

// Loads resources through the Win32 API and compares them with what the rest of the program
// expects. The handle returned here is that of the running executable, so the resources must be
// linked into the test program itself. The menu is turned back into language-file text and
// searched for in English.lng, the strings are compared with builtin_strings, and the other
// resources with values written in the tests. The tests share no state and need no order.
static HINSTANCE self() { return GetModuleHandleA(nullptr); }

// The menu as the Language command walks it, written as English.lng's menu
// section: popups numbered depth first, TAB as backslash-t.
static void write_menu(HMENU menu, int* counter, std::string& out) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[256];
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        // GetMenuItemInfoA overwrites cch with the length of the text it found, so the buffer size
        // is set afresh for each item.
        info.cch = sizeof text;
        // A failure here returns from this level of the recursion only; the callers carry on with
        // an incomplete section.
        ASSERT_TRUE(GetMenuItemInfoA(menu, i, TRUE, &info));
        if (info.fType & MFT_SEPARATOR) continue;
        std::string value;
        for (const char* p = text; *p; ++p) value += *p == '\t' ? std::string("\\t") : std::string(1, *p);
        char key[32];
        if (info.hSubMenu) {
            // The number is taken before the recursion, so a popup is numbered and written ahead
            // of the popups nested in it.
            snprintf(key, sizeof key, "PID%04d=", (*counter)++);
            out += key + value + "\n";
            write_menu(info.hSubMenu, counter, out);
        } else {
            snprintf(key, sizeof key, "ID%u=", info.wID);
            out += key + value + "\n";
        }
    }
}

TEST(Resources, MenuIsTheOneEnglishLngDescribes) {
    HMENU menu = LoadMenuA(self(), MAKEINTRESOURCEA(IDR_MAIN_MENU));
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(GetMenuItemCount(menu), 6);
    std::string section = "[Menu_102]\n";
    int counter = 1;
    write_menu(menu, &counter, section);
    DestroyMenu(menu);
    // The counter starts at 1 and advances once per popup, so 11 means ten popups, PID0001 to
    // PID0010.
    EXPECT_EQ(counter, 11);
    // Binary mode keeps any CR, so the section matches only if its lines end in a bare LF.
    std::ifstream in(std::filesystem::path(VELMORA_SOURCE_DIR) / "data" / "Languages" / "English.lng",
                     std::ios::binary);
    std::string english(std::istreambuf_iterator<char>(in), {});
    // The extra newline demands an empty line after the last entry, so an additional entry in the
    // file fails too. A file that can't be opened reads as empty and also ends here.
    EXPECT_NE(english.find(section + "\n"), std::string::npos) << section;
}

TEST(Resources, StringTableHoldsTheBuiltInTexts) {
    // 249 - 132 + 1 is 118 texts.
    ASSERT_EQ(builtin_string_count, 249 - 132 + 1);
    for (int i = 0; i < builtin_string_count; ++i) {
        char text[1024];
        int n = LoadStringA(self(), builtin_strings[i].id, text, sizeof text);
        EXPECT_EQ(n, (int)strlen(builtin_strings[i].text)) << builtin_strings[i].id;
        EXPECT_STREQ(text, builtin_strings[i].text);
    }
}

TEST(Resources, AcceleratorsAreTheEightKeys) {
    HACCEL table = LoadAcceleratorsA(self(), MAKEINTRESOURCEA(IDR_ACCELERATORS));
    ASSERT_NE(table, nullptr);
    // There is room for more than eight entries, so a ninth would show up in the count.
    ACCEL keys[16];
    ASSERT_EQ(CopyAcceleratorTableA(table, keys, 16), 8);
    struct Key {
        WORD key;
        BYTE modifier;
        WORD command;
    };
    const Key expected[] = {
        {VK_LEFT, 0, IDM_BACK_ONE_MOVE},  {VK_HOME, 0, IDM_BACK_TO_START}, {VK_RIGHT, 0, IDM_FORWARD_ONE_MOVE},
        {VK_END, 0, IDM_FORWARD_TO_END},  {'C', FCONTROL, IDM_COPY_GAME},  {'C', FALT, IDM_COPY_POSITION},
        {'V', FCONTROL, IDM_PASTE},       {'I', FCONTROL, IDM_INVERT_BOARD},
    };
    for (int i = 0; i < 8; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(keys[i].key, expected[i].key);
        // FNOINVERT is masked out; the other flags must match exactly, so an added Shift fails.
        EXPECT_EQ(keys[i].fVirt & ~FNOINVERT, FVIRTKEY | expected[i].modifier);
        EXPECT_EQ(keys[i].cmd, expected[i].command);
    }
    DestroyAcceleratorTable(table);
}

static SIZE bitmap_size(const char* name) {
    // A bitmap that can't be loaded keeps this 0 by 0 size, which the callers' size checks reject.
    SIZE size = {0, 0};
    HBITMAP b = LoadBitmapA(self(), name);
    BITMAP info;
    if (b && GetObjectA(b, sizeof info, &info)) size = {info.bmWidth, info.bmHeight};
    if (b) DeleteObject(b);
    return size;
}

TEST(Resources, BitmapsAndIconAreThere) {
    for (const char* name : {"Bcheck", "Wcheck", "Bking", "Wking", "Bsquare", "Wsquare"}) {
        SCOPED_TRACE(name);
        SIZE s = bitmap_size(name);
        EXPECT_EQ(s.cx, 64);
        EXPECT_EQ(s.cy, 64);
    }
    SIZE strip = bitmap_size(MAKEINTRESOURCEA(IDB_TOOLBAR));
    EXPECT_EQ(strip.cx, 10 * 16);
    EXPECT_EQ(strip.cy, 17);
    EXPECT_NE(LoadIconA(self(), MAKEINTRESOURCEA(IDI_VELMORA)), nullptr);
}
#endif
