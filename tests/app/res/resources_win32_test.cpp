// The compiled resources, loaded from this test program the way the frame
// loads them from its own: the menu agrees with English.lng, the string table
// with the built-in table, and the accelerators, icon and bitmaps are there.
#ifdef _WIN32
#include <gtest/gtest.h>
#include <windows.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lang/builtin_strings.h"
#include "app/res/resource.h"
#include "tests/support/read_file.h"

static HINSTANCE self() { return GetModuleHandleA(nullptr); }

static std::string english_lng() {
    return read_file(std::filesystem::path(VELMORA_SOURCE_DIR) / "data" / "Languages" / "English.lng");
}

// A text as English.lng writes it: TAB, CR and LF as backslash escapes.
static std::string lng_value(const std::string& text) {
    std::string out;
    for (char c : text) out += c == '\t' ? "\\t" : c == '\r' ? "\\r" : c == '\n' ? "\\n" : std::string(1, c);
    return out;
}

// The menu as the Language command walks it, written as English.lng's menu
// section: popups numbered depth first, TAB as backslash-t.
static void write_menu(HMENU menu, int* counter, std::string& out) {
    for (int i = 0; i < GetMenuItemCount(menu); ++i) {
        char text[256];
        MENUITEMINFOA info = {};
        info.cbSize = sizeof info;
        info.fMask = MIIM_ID | MIIM_SUBMENU | MIIM_FTYPE | MIIM_STRING;
        info.dwTypeData = text;
        info.cch = sizeof text;
        ASSERT_TRUE(GetMenuItemInfoA(menu, i, TRUE, &info));
        if (info.fType & MFT_SEPARATOR) continue;
        std::string value = lng_value(text);
        char key[32];
        if (info.hSubMenu) {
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
    EXPECT_EQ(counter, 11);
    EXPECT_NE(english_lng().find(section + "\n"), std::string::npos) << section;
}

TEST(Resources, StringTableHoldsTheBuiltInTexts) {
    // Every text from 132 to 249, then those added since, each id once and
    // in order.
    ASSERT_GE(builtin_string_count, 249 - 132 + 1);
    for (int i = 0; i <= 249 - 132; ++i) EXPECT_EQ(builtin_strings[i].id, (u32)(132 + i));
    for (int i = 1; i < builtin_string_count; ++i) EXPECT_LT(builtin_strings[i - 1].id, builtin_strings[i].id);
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
        EXPECT_EQ(keys[i].fVirt & ~FNOINVERT, FVIRTKEY | expected[i].modifier);
        EXPECT_EQ(keys[i].cmd, expected[i].command);
    }
    DestroyAcceleratorTable(table);
}

// Reading a dialog template, classic or extended: UTF-16 texts, names that
// are either a string or 0xFFFF and an ordinal, items on 4-byte boundaries.
struct TemplateReader {
    const BYTE* p;
    const BYTE* start;
    WORD word() {
        WORD w;
        memcpy(&w, p, 2);
        p += 2;
        return w;
    }
    DWORD dword() {
        DWORD d;
        memcpy(&d, p, 4);
        p += 4;
        return d;
    }
    void align() { p = start + ((p - start + 3) & ~3); }
    // The text of a name, empty for none or an ordinal.
    std::string name() {
        WORD first;
        memcpy(&first, p, 2);
        if (first == 0xFFFF) {
            p += 4;
            return "";
        }
        std::string text;
        for (WORD c = word(); c; c = word()) text += (char)c;  // the built-in texts are ASCII
        return text;
    }
};

// The section English.lng must hold for a dialog resource: its caption and
// every control that has a text and an id other than the static -1.
static std::string dialog_section(const BYTE* data, unsigned id) {
    TemplateReader r{data, data};
    bool extended = r.word() == 1 && r.word() == 0xFFFF;
    r.p = data;
    DWORD style;
    if (extended) {
        r.p += 4 + 4 + 4;  // version and signature, help id, extended style
        style = r.dword();
    } else {
        style = r.dword();
        r.p += 4;
    }
    int items = r.word();
    r.p += 8;  // x, y, cx, cy
    r.name();  // menu
    r.name();  // class
    std::string section = "[DLG_" + std::to_string(id) + "]\n";
    std::string caption = r.name();
    if (!caption.empty()) section += "CAPTION=" + lng_value(caption) + "\n";
    if (style & DS_SETFONT) {
        r.p += extended ? 6 : 2;  // point size (and weight, italic, charset)
        r.name();
    }
    for (int i = 0; i < items; ++i) {
        r.align();
        r.p += extended ? 12 : 8;  // (help id,) styles
        r.p += 8;
        DWORD control = extended ? r.dword() : r.word();
        r.name();  // class
        std::string text = r.name();
        r.p += r.word();  // creation data
        bool addressable = control != 0xFFFF && control != 0xFFFFFFFF;
        if (addressable && !text.empty()) section += "ID" + std::to_string(control) + "=" + lng_value(text) + "\n";
    }
    return section + "\n";
}

static BOOL CALLBACK collect_dialog(HMODULE module, LPCSTR type, LPSTR name, LONG_PTR sections) {
    if (!IS_INTRESOURCE(name)) return TRUE;
    unsigned id = (unsigned)(ULONG_PTR)name;
    HRSRC found = FindResourceA(module, name, type);
    const BYTE* data = found ? (const BYTE*)LockResource(LoadResource(module, found)) : nullptr;
    if (data) ((std::vector<std::string>*)sections)->push_back(dialog_section(data, id));
    return TRUE;
}

// Every dialog the resources hold has its section, whole, in English.lng,
// and English.lng has no section for a dialog the resources do not hold.
TEST(Resources, DialogsAreTheOnesEnglishLngDescribes) {
    std::vector<std::string> sections;
    EnumResourceNamesA(self(), (LPCSTR)RT_DIALOG, collect_dialog, (LONG_PTR)&sections);
    std::string english = english_lng();
    for (const std::string& section : sections) EXPECT_NE(english.find(section), std::string::npos) << section;
    size_t headers = 0;
    for (size_t p = english.find("[DLG_"); p != std::string::npos; p = english.find("[DLG_", p + 1)) ++headers;
    EXPECT_EQ(headers, sections.size());
}

static SIZE bitmap_size(const char* name) {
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
