/*
 * Writes small language files into a temporary program folder, loads them and checks which texts
 * the string, dialog and menu lookups give. A lookup follows the language chosen in
 * settings2.language_id to its text in language_table; a string without a usable entry there comes
 * from the registered built-in texts instead. A test therefore writes a file, loads it and selects
 * its language before it looks anything up. The table, the settings, the registered strings and
 * program_path are globals, so the fixture sets them up and resets them around each test.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "app/lang/languages.h"
#include "app/lang/lng_file.h"
#include "app/paths/paths.h"
#include "app/settings/settings.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

constexpr u32 ENGLISH = 40117, DUTCH = 40126, FRENCH = 40127, RUSSIAN = 40130;

// The English texts that a lookup falls back on. Those with printf conversions (160, 163 and 211)
// serve the conversion test. Id 999 is not here, so looking it up gives an empty string.
static const BuiltinString BUILTIN[] = {
    {160, "DXP_GAMEEND received, reason %d, stop code %d"},
    {163, "GAMEACC from %s"},
    {211, "W %02d:%02d   B %02d:%02d\r\nmoves %d\r\n"},
    {221, "New game"},
    {241, "Game"},
    {245, "Clock"},
};

// A private program folder with a Languages folder; the language files a
// test writes there are read back through program_path.
class Languages : public ::testing::Test {
protected:
    TemporaryFolder temp{"velmora_lang"};
    fs::path dir = temp.path;
    void SetUp() override {
        fs::create_directories(dir / "Languages");
        std::string folder = dir.string() + PATH_SEPARATOR;
        snprintf(program_path, sizeof program_path, "%s", folder.c_str());
        register_builtin_strings(BUILTIN, sizeof BUILTIN / sizeof BUILTIN[0]);
        settings2.language_id = ENGLISH;
    }
    // The globals outlive the fixture: a loaded flag left set would make a language of this test
    // available in the next one.
    void TearDown() override {
        for (LanguageEntry& e : language_table) {
            e.loaded = false;
            e.text.clear();
        }
        register_builtin_strings(nullptr, 0);
        settings2.language_id = ENGLISH;
        program_path[0] = 0;
    }
    void write_language(const char* name, const std::string& text) {
        // Binary mode keeps the line ends exactly as the test gives them; text mode on Windows
        // would turn each \n into \r\n.
        FILE* f = fopen((dir / "Languages" / (std::string(name) + ".lng")).string().c_str(), "wb");
        ASSERT_NE(f, nullptr);
        fwrite(text.data(), 1, text.size(), f);
        fclose(f);
    }
    // Dutch, read and selected.
    void use_dutch(const std::string& text) {
        write_language("Dutch", text);
        // 1 is the index of Dutch in language_table. Tests call this several times with different
        // texts, so a new load has to replace the text read before.
        ASSERT_EQ(load_language_file(1), 0);
        settings2.language_id = DUTCH;
    }
    // The size is what the lookup is told, not the real buffer size, so it must lie between 1 and
    // 256. With 0 nothing is written, and the returned string would be built from an uninitialised
    // buffer.
    std::string lookup(u32 id, size_t size = 256) {
        char buffer[256];
        load_translated_string(id, buffer, size);
        return buffer;
    }
};

TEST_F(Languages, OnlyFilesThatWereReadCanBeSelected) {
    write_language("English", "STRINGTABLE\r\nID221=New game\r\n");
    // A file without any section still counts as read: a language is available because its file
    // was loaded, whatever the file holds.
    write_language("Italian", "x");
    EXPECT_EQ(load_all_languages(), 2);
    EXPECT_TRUE(language_available(ENGLISH));
    EXPECT_TRUE(language_available(40129));
    EXPECT_FALSE(language_available(DUTCH));
    EXPECT_FALSE(language_available(12345));
    // Loading drops the carriage returns, so the searches only have to deal with \n.
    EXPECT_EQ(language_table[0].text, "STRINGTABLE\nID221=New game\n");

    // A refused selection returns false and leaves the chosen language as it was.
    EXPECT_FALSE(select_language(DUTCH));
    EXPECT_EQ(settings2.language_id, ENGLISH);
    EXPECT_TRUE(select_language(40129));
    EXPECT_EQ(settings2.language_id, 40129u);

    // A stored language stays only when its file was read.
    keep_available_language();
    EXPECT_EQ(settings2.language_id, 40129u);
    // Set directly, because select_language would refuse a language whose file was not read.
    settings2.language_id = DUTCH;
    keep_available_language();
    EXPECT_EQ(settings2.language_id, ENGLISH);
}

// The index cannot be computed from the id: Italian (40129) comes at 3, before Portugese (40128)
// at 4. An unknown id gives -1, and those rows have no name so that the table is not read at -1.
TEST_F(Languages, TableOrderPutsItalianBeforePortugese) {
    const struct {
        u32 id;
        int index;
        const char* name;
    } cases[] = {{40117, 0, "English"}, {40126, 1, "Dutch"},     {40127, 2, "French"}, {40129, 3, "Italian"},
                 {40128, 4, "Portugese"}, {40130, 5, "Russian"}, {40131, -1, nullptr}, {0, -1, nullptr}};
    for (const auto& c : cases) {
        EXPECT_EQ(find_language_index(c.id), c.index) << c.id;
        if (c.name) {
            EXPECT_STREQ(language_table[c.index].name, c.name);
        }
    }
}

TEST_F(Languages, FileLinesSplitIntoKeyAndValue) {
    const struct {
        const char* line;
        bool has_equals;
        const char* key;
        const char* value;
    } cases[] = {
        {"ID221=Nieuw spel", true, "ID221", "Nieuw spel"},
        {" ID221 = a=b ", true, " ID221 ", " a=b "},  // nothing is trimmed
        {"ID1=a\\tb\\r\\nc", true, "ID1", "a\tb\r\nc"},
        {"ID1=c:\\\\temp\\x\\", true, "ID1", "c:\\\temp\\x\\"},
        {"ID1=", true, "ID1", ""},
        {"no equals sign", false, "", ""},
    };
    for (const auto& c : cases) {
        std::string_view key;
        std::string value;
        EXPECT_EQ(lng_split_key_value(c.line, &key, &value), c.has_equals) << c.line;
        EXPECT_EQ(key, c.key) << c.line;
        EXPECT_EQ(value, c.value) << c.line;
    }
    // The search starts at the section header, so the k of [A] is passed over. A missing section
    // and a last line without a line end both give an empty result.
    EXPECT_EQ(lng_find_entry("[A]\nk=1\n[B]\nk=2\n", "[B]", "k"), "k=2");
    EXPECT_EQ(lng_find_entry("[A]\nk=1\n", "[B]", "k"), "");
    EXPECT_EQ(lng_find_entry("[A]\nk=1", "[A]", "k"), "");
}

// An entry that is not found gives the English text, but one found without an equals sign gives an
// empty string. The search does not stop at the next section header, and it matches the key as
// plain text: for id 24, ID24 is first met inside ID245, which gives Klok.
TEST_F(Languages, StringLookupFollowsTheFileThenFallsBack) {
    const struct {
        const char* what;
        const char* file;
        u32 id;
        const char* expected;
    } cases[] = {
        {"entry", "STRINGTABLE\r\nID221=Nieuw spel\r\n", 221, "Nieuw spel"},
        {"header with more text", "STRINGTABLE DISCARDABLE\nID221=Nieuw spel\n", 221, "Nieuw spel"},
        {"missing entry", "STRINGTABLE\nID241=Partij\n", 221, "New game"},
        {"no string table", "[DLG_119]\nID221=Nieuw spel\n", 221, "New game"},
        {"entry in a later section", "STRINGTABLE\nID241=Partij\n[DLG_119]\nID221=Nieuw spel\n", 221, "Nieuw spel"},
        {"key inside a longer key", "STRINGTABLE\nID245=Klok\nID24=Partij\n", 24, "Klok"},
        {"last line without line end", "STRINGTABLE\nID221=Nieuw spel", 221, "New game"},
        {"entry without equals sign", "STRINGTABLE\nID221 Nieuw spel\n", 221, ""},
        {"tab escape", "STRINGTABLE\nID221=Nieuw\\tspel\n", 221, "Nieuw\tspel"},
        {"unknown id", "STRINGTABLE\nID221=Nieuw spel\n", 999, ""},
        {"code page bytes pass", "STRINGTABLE\nID241=\xCF\xE0\xF0\xF2\xE8\xFF\n", 241, "\xCF\xE0\xF0\xF2\xE8\xFF"},
    };
    for (const auto& c : cases) {
        use_dutch(c.file);
        EXPECT_EQ(lookup(c.id), c.expected) << c.what;
    }
}

// A translation is used only with the English text's conversions, and with
// fields no wider than the limit.
TEST_F(Languages, TranslationWithOtherConversionsIsNotUsed) {
    // The texts serve as printf formats for the arguments of the English text, so a different
    // conversion would read the wrong argument. %i passes for %d, and flags and widths may differ,
    // but width and precision end at 32: %32.32s is used, %33s is not. %% is no conversion, while
    // a lone % at the end, a *, a length prefix such as %ls and a numbered argument are refused.
    // The row with twenty digits needs a check that does not overflow while it reads the number.
    const struct {
        const char* value;
        u32 id;
        bool used;
    } cases[] = {
        {"GAMEACC van %s", 163, true},
        {"%s: GAMEACC", 163, true},
        {"GAMEACC van %d", 163, false},
        {"GAMEACC van %s %s", 163, false},
        {"GAMEACC van", 163, false},
        {"GAMEACC 100%% van %s", 163, true},
        {"GAMEACC van %s 100%", 163, false},
        {"GAMEACC van %ls", 163, false},
        {"GAMEACC van %n%s", 163, false},
        {"GAMEACC van %1$s", 163, false},
        {"GAMEACC van %-20.5s", 163, true},
        {"GAMEACC van %*s", 163, false},
        {"GAMEACC van %32.32s", 163, true},
        {"GAMEACC van %.33s", 163, false},
        {"GAMEACC van %33s", 163, false},
        {"DXP_GAMEEND, reden %033d, stopcode %d", 160, false},
        {"DXP_GAMEEND, reden %d, stopcode %.99999999999999999999d", 160, false},
        {"W %3000000d:%02d   Z %02d:%02d\\r\\nzetten %d\\r\\n", 211, false},
        {"DXP_GAMEEND, reden %i, stopcode %2d", 160, true},
        {"DXP_GAMEEND, stopcode %d", 160, false},
        {"W %2d:%02d   Z %2d:%02d\\r\\nzetten %d\\r\\n", 211, true},
        {"W %02d:%02d   Z %02d:%02f\\r\\nzetten %d\\r\\n", 211, false},
        {"Nieuw spel %d", 221, false},
        {"Nieuw spel 100%%", 221, true},
    };
    for (const auto& c : cases) {
        use_dutch(std::string("STRINGTABLE\nID") + std::to_string(c.id) + "=" + c.value + "\n");
        char english[256];
        load_builtin_string(c.id, english, sizeof english);
        std::string got = lookup(c.id);
        // Each value marked as used differs from its English text, so inequality is enough to show
        // that the translation was taken.
        if (c.used) {
            EXPECT_NE(got, english) << c.value;
        } else {
            EXPECT_EQ(got, english) << c.value;
        }
    }
}

TEST_F(Languages, StringLookupIsBoundedByTheBuffer) {
    std::string long_text(200, 'x');
    use_dutch("STRINGTABLE\nID221=" + long_text + "\n");
    // The size includes the terminating zero: 80 leaves room for 79 characters, and 1 for the zero
    // alone.
    EXPECT_EQ(lookup(221, 80), std::string(79, 'x'));
    EXPECT_EQ(lookup(221, 1), "");
    // The built-in text is cut the same way.
    settings2.language_id = ENGLISH;
    EXPECT_EQ(lookup(221, 4), "New");
    char untouched = '#';
    // With size 0 not even the terminating zero may be written.
    load_translated_string(221, &untouched, 0);
    EXPECT_EQ(untouched, '#');
}

TEST_F(Languages, StringLookupWithoutTheLanguagesFileUsesEnglish) {
    settings2.language_id = FRENCH;  // never read
    EXPECT_EQ(lookup(221), "New game");
    // This id has no place in the table, so the lookup must not use the resulting index of -1.
    settings2.language_id = 12345;
    EXPECT_EQ(lookup(241), "Game");
}

// Texts measured in another language than the chosen one come from that
// language's file on the measuring thread only; the chosen one stays.
TEST_F(Languages, ThreadStringLanguageIsForTheCallingThreadOnly) {
    write_language("French", "STRINGTABLE\nID221=Nouvelle partie\n");
    ASSERT_EQ(load_language_file(2), 0);
    use_dutch("STRINGTABLE\nID221=Nieuwe partij\n");
    set_thread_string_language(FRENCH);
    EXPECT_EQ(lookup(221), "Nouvelle partie");
    std::string other;
    // The new thread has set no language of its own, so it follows the chosen one. The join comes
    // before the result is read, so the two threads do not touch it at the same time.
    std::thread([&] { other = lookup(221); }).join();
    EXPECT_EQ(other, "Nieuwe partij");
    EXPECT_EQ(settings2.language_id, DUTCH);
    set_thread_string_language(RUSSIAN);  // never read: its texts are the built-in ones
    EXPECT_EQ(lookup(221), "New game");
    set_thread_string_language(ENGLISH);
    EXPECT_EQ(lookup(221), "New game");
    // 0 takes the thread's own language away again. TearDown does not do this, so the setting
    // would otherwise stay for later tests on this thread.
    set_thread_string_language(0);
    EXPECT_EQ(lookup(221), "Nieuwe partij");
}

// Writes a section as one string, such as "caption=Tijd;1=Een;". A section that cannot be opened
// gives "none", which keeps it apart from an empty string for one that opens but yields no items.
static std::string dialog_dump(u32 id) {
    DialogTextCursor cursor;
    if (!dialog_texts_begin(id, &cursor)) return "none";
    std::string out;
    DialogText item;
    while (dialog_texts_next(&cursor, &item)) {
        out += item.kind == DIALOG_CAPTION ? std::string("caption") : std::to_string(item.control_id);
        out += "=" + item.text + ";";
    }
    return out;
}

TEST_F(Languages, DialogSectionEndsAtEmptyLineOrLineWithoutEquals) {
    // The number after ID is read leniently: "ID 1002x" gives 1002, no digits give 0, and a number
    // too large gives 4294967295, the largest u32. The line with "Caption" is skipped without
    // ending the section; the empty line does end it, so 1003 is not reached.
    use_dutch(
        "[DLG_119]\r\n"
        "CAPTION=Spelinformatie\r\n"
        "ID1001=Wit\r\n"
        "Caption=ignored, case counts\r\n"
        "ID 1002x=Zwart\\tspeler\r\n"
        "ID=geen nummer\r\n"
        "ID99999999999=te groot\r\n"
        "\r\n"
        "ID1003=after the empty line\r\n"
        "[DLG_120]\n"
        "CAPTION=Tijd\n"
        "ID1=Een\n"
        "[DLG_121]\n"
        "ID2=Twee\n"
        "[DLG_122]\n"
        "CAPTION=Last line without line end");
    EXPECT_EQ(dialog_dump(119),
              "caption=Spelinformatie;1001=Wit;1002=Zwart\tspeler;0=geen nummer;4294967295=te groot;");
    // The header [DLG_121] has no equals sign, and that is what ends section 120.
    EXPECT_EQ(dialog_dump(120), "caption=Tijd;1=Een;");
    // The section is found, but its only line has no line end and is not read as an item.
    EXPECT_EQ(dialog_dump(122), "");
    EXPECT_EQ(dialog_dump(123), "none");
    settings2.language_id = FRENCH;
    EXPECT_EQ(dialog_dump(119), "none");
}

TEST_F(Languages, MenuSectionGivesPopupAndCommandTexts) {
    use_dutch(
        "STRINGTABLE\n"
        "ID40004=not in the menu section\n"
        "[Menu_102]\n"
        "PID0001=&Partij\n"
        "ID40004=&Nieuwe partij\n"
        "ID40039=Plakken\\tCtrl+V\n"
        "PID0003\n");
    EXPECT_TRUE(menu_translation_present());
    std::string text;
    // The popup number is written with four digits in the key, so 1 looks for PID0001.
    EXPECT_TRUE(menu_popup_translation(1, &text));
    EXPECT_EQ(text, "&Partij");
    EXPECT_FALSE(menu_popup_translation(2, &text));
    // PID0003 stands there without an equals sign: it counts as found, with an empty text.
    EXPECT_TRUE(menu_popup_translation(3, &text));
    EXPECT_EQ(text, "");
    // The same key also stands in the string table above; the search must begin at the menu header
    // to give this text.
    EXPECT_TRUE(menu_command_translation(40004, &text));
    EXPECT_EQ(text, "&Nieuwe partij");
    EXPECT_TRUE(menu_command_translation(40039, &text));
    EXPECT_EQ(text, "Plakken\tCtrl+V");
    EXPECT_FALSE(menu_command_translation(40005, &text));

    // Without a menu section the key in the string table does not count as a menu text.
    use_dutch("STRINGTABLE\nID40004=x\n");
    EXPECT_FALSE(menu_translation_present());
    EXPECT_FALSE(menu_command_translation(40004, &text));
    settings2.language_id = RUSSIAN;
    EXPECT_FALSE(menu_translation_present());
}
