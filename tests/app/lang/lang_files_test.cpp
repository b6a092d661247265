// The language files that lie beside the program, read the way the program
// reads them: English.lng is what the resources give, and every translation
// answers every English key with a text the program will use.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/lang/builtin_strings.h"
#include "app/lang/languages.h"
#include "app/lang/lng_file.h"
#include "app/paths/paths.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "os/shell.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

static const fs::path DATA = fs::path(VELMORA_SOURCE_DIR) / "data";

static std::string tool(const char* name) {
    char self[PATH_SIZE], folder[PATH_SIZE];
    if (os_program_file_name(self, sizeof self) != 0 || split_directory(self, folder, sizeof folder) != 0) return "";
#ifdef _WIN32
    return std::string(folder) + "..\\tools\\" + name + ".exe";
#else
    return std::string(folder) + "../tools/" + name;
#endif
}

TEST(EnglishLanguageFile, IsWhatTheResourcesGive) {
    TemporaryFolder temp{"velmora_english"};
    const fs::path out = temp.path / "English.lng";
    fs::path script = fs::path(VELMORA_SOURCE_DIR) / "app" / "res" / "velmora.rc";
    std::string command;
#ifdef _WIN32
    command += '"';  // cmd.exe strips one pair of quotes around the whole line
#endif
    const std::string parts[] = {tool("make_english_lng"), script.string(), out.string()};
    for (const std::string& part : parts) {
        if (&part != parts) command += ' ';
        command += '"';
        command += part;
        command += '"';
    }
#ifdef _WIN32
    command += '"';
#endif
    ASSERT_EQ(std::system(command.c_str()), 0);
    std::string written = read_file(out);
    // After a change of the menu, a dialog or the string table, write the
    // committed file again with the command in README.
    EXPECT_TRUE(written == read_file(DATA / "Languages" / "English.lng"));
}

struct Entry {
    std::string key, value;
};

// The "key=value" lines of a section, up to the next section header.
static std::vector<Entry> section_entries(const std::string& text, const std::string& header) {
    std::vector<Entry> entries;
    size_t p = text.find(header);
    if (p == std::string::npos) return entries;
    p = text.find('\n', p);
    while (p != std::string::npos && p + 1 < text.size() && text[p + 1] != '[') {
        size_t e = text.find('\n', p + 1);
        std::string line = text.substr(p + 1, e == std::string::npos ? std::string::npos : e - p - 1);
        size_t eq = line.find('=');
        if (eq != std::string::npos) entries.push_back({line.substr(0, eq), line.substr(eq + 1)});
        p = e;
    }
    return entries;
}

static std::string after_tab(const std::string& value) {
    size_t p = value.find("\\t");
    return p == std::string::npos ? std::string() : value.substr(p);
}

struct LanguageCase {
    u32 menu_id;
    const char* name;
};

static void PrintTo(const LanguageCase& c, std::ostream* os) { *os << c.name; }

class LanguageFile : public ::testing::TestWithParam<LanguageCase> {
protected:
    std::string english;
    void SetUp() override {
        snprintf(program_path, sizeof program_path, "%s%c", DATA.string().c_str(), PATH_SEPARATOR);
        register_builtin_strings(builtin_strings, builtin_string_count);
        english = read_file(DATA / "Languages" / "English.lng");
        ASSERT_FALSE(english.empty());
        int index = find_language_index(GetParam().menu_id);
        ASSERT_GE(index, 0);
        ASSERT_EQ(load_language_file(index), 0) << GetParam().name;
        ASSERT_TRUE(select_language(GetParam().menu_id));
    }
    void TearDown() override {
        for (LanguageEntry& e : language_table) {
            e.loaded = false;
            e.text.clear();
        }
        register_builtin_strings(nullptr, 0);
        settings2.language_id = IDM_LANGUAGE_ENGLISH;
        program_path[0] = 0;
    }
    const std::string& text() { return language_table[find_language_index(GetParam().menu_id)].text; }
};

// Each entry is found under its own key (not inside a longer one), is not
// empty, and its printf conversions are those of English: otherwise the
// program would show the English text instead.
TEST_P(LanguageFile, TranslatesEveryString) {
    for (int i = 0; i < builtin_string_count; ++i) {
        u32 id = builtin_strings[i].id;
        SCOPED_TRACE(id);
        std::string key = "ID" + std::to_string(id);
        std::string_view line = lng_find_entry(text(), "STRINGTABLE", key);
        ASSERT_EQ(line.substr(0, key.size() + 1), key + "=");
        std::string_view k;
        std::string value;
        lng_split_key_value(line, &k, &value);
        EXPECT_FALSE(value.empty());
        char shown[1024];
        load_translated_string(id, shown, sizeof shown);
        EXPECT_EQ(std::string(shown), value);
    }
}

// Every popup and command of the English menu, with the same accelerator
// text after the tab.
TEST_P(LanguageFile, TranslatesEveryMenuItem) {
    std::vector<Entry> items = section_entries(english, "[Menu_102]");
    ASSERT_GT(items.size(), 80u);
    ASSERT_TRUE(menu_translation_present());
    for (const Entry& item : items) {
        SCOPED_TRACE(item.key);
        std::string line(lng_find_entry(text(), "[Menu_102]", item.key));
        ASSERT_EQ(line.substr(0, item.key.size() + 1), item.key + "=");
        std::string value = line.substr(item.key.size() + 1);
        EXPECT_FALSE(value.empty());
        EXPECT_EQ(after_tab(value), after_tab(item.value));
    }
}

// Dialog sections are read line by line up to the first empty line, so each
// English one must come through whole.
TEST_P(LanguageFile, TranslatesEveryDialog) {
    for (size_t p = english.find("[DLG_"); p != std::string::npos; p = english.find("[DLG_", p + 1)) {
        std::string header = english.substr(p, english.find(']', p) - p + 1);
        SCOPED_TRACE(header);
        u32 dialog_id = (u32)std::stoul(header.substr(5));
        std::vector<std::string> english_keys, keys;
        for (const Entry& e : section_entries(english, header)) english_keys.push_back(e.key);
        DialogTextCursor cursor;
        ASSERT_TRUE(dialog_texts_begin(dialog_id, &cursor));
        DialogText item;
        while (dialog_texts_next(&cursor, &item)) {
            EXPECT_FALSE(item.text.empty());
            keys.push_back(item.kind == DIALOG_CAPTION ? "CAPTION" : "ID" + std::to_string(item.control_id));
        }
        std::sort(english_keys.begin(), english_keys.end());
        std::sort(keys.begin(), keys.end());
        EXPECT_EQ(keys, english_keys);
    }
}

INSTANTIATE_TEST_SUITE_P(Committed, LanguageFile,
                         ::testing::Values(LanguageCase{40117, "English"}, LanguageCase{40126, "Dutch"},
                                           LanguageCase{40127, "French"}, LanguageCase{40129, "Italian"},
                                           LanguageCase{40128, "Portugese"}, LanguageCase{40130, "Russian"}),
                         [](const auto& info) { return std::string(info.param.name); });


// The program shows these texts through the system's ANSI code page (1252 for
// the Western languages, 1251 on a Russian system), so each file holds one byte
// per letter. A file saved as UTF-8 instead shows its lead bytes everywhere.
TEST(LanguageFileEncoding, TranslationsAreInTheirAnsiCodePage) {
    struct Case {
        const char* name;
        unsigned char lead_low, lead_high;  // UTF-8 lead bytes of the language's letters
        int min_letters;                    // bytes >= 0x80 the translation surely has
    };
    const Case cases[] = {
        {"Dutch", 0xC3, 0xC3, 5},     {"French", 0xC3, 0xC3, 50}, {"Italian", 0xC3, 0xC3, 5},
        {"Portugese", 0xC3, 0xC3, 50}, {"Russian", 0xD0, 0xD1, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = read_file(DATA / "Languages" / (std::string(c.name) + ".lng"));
        int high = 0, utf8_pairs = 0;
        for (size_t i = 0; i < text.size(); ++i) {
            unsigned char b = (unsigned char)text[i];
            high += b >= 0x80;
            if (b >= c.lead_low && b <= c.lead_high && i + 1 < text.size()) {
                unsigned char n = (unsigned char)text[i + 1];
                utf8_pairs += n >= 0x80 && n <= 0xBF;
            }
        }
        EXPECT_GE(high, c.min_letters);
        EXPECT_LT(utf8_pairs * 20, high);
    }
}
