/*
 * Reads the language files into language_table and answers string, dialog and menu lookups from
 * the text held there. A lookup picks an entry through settings2.language_id, or for strings
 * through the thread's own override, and then searches that entry's text. Strings fall back to the
 * table given to register_builtin_strings, so it has to be registered before the first lookup. A
 * DialogTextCursor points into the entry's text, so reading that language's file again invalidates
 * a cursor in use.
 */
#include "app/lang/languages.h"

#include <cstdio>
#include <cstring>

#include "app/lang/lng_file.h"
#include "app/paths/paths.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"

// load_language_file builds the file name from the name given here, so a changed spelling makes it
// look for a different file.
LanguageEntry language_table[LANGUAGE_COUNT] = {
    {IDM_LANGUAGE_ENGLISH, "English", false, {}},   {IDM_LANGUAGE_DUTCH, "Dutch", false, {}},
    {IDM_LANGUAGE_FRENCH, "French", false, {}},     {IDM_LANGUAGE_ITALIAN, "Italian", false, {}},
    {IDM_LANGUAGE_PORTUGESE, "Portugese", false, {}}, {IDM_LANGUAGE_RUSSIAN, "Russian", false, {}},
};

static const BuiltinString* builtin_table;
static int builtin_count;

static const char STRING_SECTION[] = "STRINGTABLE";

void register_builtin_strings(const BuiltinString* table, int count) {
    builtin_table = table;
    builtin_count = count;
}

// The first row with the id wins. An unknown id, or a call before the table is registered, gives
// an empty string rather than null, so callers can measure the result without a check.
static const char* builtin_text(u32 id) {
    for (int i = 0; i < builtin_count; ++i)
        if (builtin_table[i].id == id) return builtin_table[i].text;
    return "";
}

static void copy_truncated(std::string_view text, char* buffer, size_t size) {
    // size is unsigned, so size - 1 would wrap at 0 and the NUL would be written into a buffer
    // that has no room for it.
    if (size == 0) return;
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    memcpy(buffer, text.data(), n);
    buffer[n] = 0;
}

void load_builtin_string(u32 id, char* buffer, size_t size) { copy_truncated(builtin_text(id), buffer, size); }

int load_all_languages() {
    int loaded = 0;
    // The comparison adds 1 for a file that was read and 0 for one that was not, so one failure
    // does not stop the others.
    for (int i = 0; i < LANGUAGE_COUNT; ++i) loaded += load_language_file(i) == 0;
    return loaded;
}

// Depends on the loaded flags, so the language files must have been read first. English is set
// even when its own file is missing; lookups then use the built-in texts.
void keep_available_language() {
    if (!language_available(settings2.language_id)) settings2.language_id = IDM_LANGUAGE_ENGLISH;
}

// Lookups end a line at LF, so a CR left before it would become part of the value. The text is
// compacted in place: out never passes i, so no unread character is overwritten. A CR without LF
// after it stays.
static void drop_carriage_returns(std::string& text) {
    size_t out = 0;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
        text[out++] = text[i];
    }
    text.resize(out);
}

int load_language_file(int index) {
    LanguageEntry& entry = language_table[index];
    // Reset before the file is opened, so a failed second read leaves the entry unavailable
    // instead of keeping its old text.
    entry.loaded = false;
    entry.text.clear();
    // program_path is empty or ends in a separator, so the folder name can be appended directly.
    std::string name = program_path;
    name += "Languages";
    name += PATH_SEPARATOR;
    name += entry.name;
    name += ".lng";
    // The C library opens with reading by others allowed, and never creates.
    FILE* f = fopen(name.c_str(), "rb");
    if (!f) return 1;
    char chunk[16384];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) entry.text.append(chunk, n);
    fclose(f);
    drop_carriage_returns(entry.text);
    entry.loaded = true;
    return 0;
}

int find_language_index(u32 menu_id) {
    for (int i = 0; i < LANGUAGE_COUNT; ++i)
        if (language_table[i].menu_id == menu_id) return i;
    return -1;
}

bool language_available(u32 menu_id) {
    int i = find_language_index(menu_id);
    return i >= 0 && language_table[i].loaded;
}

bool select_language(u32 menu_id) {
    if (!language_available(menu_id)) return false;
    settings2.language_id = menu_id;
    return true;
}

// The current language's text; null when it is unknown or was not read.
static const LanguageEntry* current_language() {
    int i = find_language_index(settings2.language_id);
    if (i < 0 || !language_table[i].loaded) return nullptr;
    return &language_table[i];
}

// 0 means no override; each thread starts with 0 and follows the user's choice.
static thread_local u32 thread_string_language;

void set_thread_string_language(u32 menu_id) { thread_string_language = menu_id; }

static const LanguageEntry* string_language() {
    if (!thread_string_language) return current_language();
    int i = find_language_index(thread_string_language);
    return i >= 0 && language_table[i].loaded ? &language_table[i] : nullptr;
}

// strchr also finds the terminating NUL of the set, so without the first test a NUL character
// would count as a member.
static bool one_of(char c, const char* set) { return c != 0 && strchr(set, c) != nullptr; }

// One token per argument a printf conversion takes ('*' widths included):
// its length modifier and the kind of value. Flags, widths and precisions
// do not change what is read, so they are left out; a conversion that
// printf cannot read safely gives '?', and so does a width or precision
// above TRANSLATED_FIELD_LIMIT (the Clock pane formats its text at every
// refresh, and a C library may build a field that wide on its stack).
static std::string printf_signature(std::string_view s) {
    // For example "%-5d of %s" gives "d,s," and "%*.2lf" gives "d,lf,": the star reads an int of
    // its own, the precision reads nothing.
    std::string sig;
    size_t i = 0;
    while (i < s.size()) {
        if (s[i++] != '%') continue;
        // "%%" takes no argument. Both characters are skipped, so the second one cannot start a
        // conversion.
        if (i < s.size() && s[i] == '%') {
            ++i;
            continue;
        }
        while (i < s.size() && one_of(s[i], "-+ #0")) ++i;
        for (int part = 0; part < 2; ++part) {  // width, then precision
            if (part == 1) {
                if (i >= s.size() || s[i] != '.') break;
                ++i;
            }
            if (i < s.size() && s[i] == '*') {
                sig += "d,";
                ++i;
            }
            // Digits are no longer added once value is above the limit, so a long run of them
            // cannot overflow. "%100d" goes through 1, 10 and 100 and then gets its '?'.
            int value = 0;
            for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i)
                if (value <= TRANSLATED_FIELD_LIMIT) value = value * 10 + (s[i] - '0');
            if (value > TRANSLATED_FIELD_LIMIT) sig += '?';
            if (i < s.size() && s[i] == '$') sig += '?';  // argument positions
        }
        size_t length = i;
        while (i < s.size() && one_of(s[i], "hljztLqI")) ++i;
        // The digits belong to the modifier, so "%I64u" gives "I64d,".
        if (i < s.size() && s[length] == 'I') {  // I64, I32
            while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i;
        }
        sig.append(s.substr(length, i - length));
        // The text ended inside a conversion, as it can after truncation. The '?' keeps it from
        // matching a complete integer, floating or string conversion.
        if (i >= s.size()) {
            sig += "?,";
            break;
        }
        char c = s[i++];
        // Integer conversions share one letter because they read the same kind of argument: a
        // translation may use %u where the English text has %d. A different length modifier still
        // counts as a difference.
        if (one_of(c, "diouxXc"))
            sig += 'd';
        else if (one_of(c, "feEgGaAF"))
            sig += 'f';
        else if (one_of(c, "sSpn"))
            sig += c;
        else
            sig += '?';
        sig += ',';
    }
    return sig;
}

void load_translated_string(u32 id, char* buffer, size_t size) {
    if (size == 0) return;
    const LanguageEntry* lang = string_language();
    if (lang) {
        // The longest key, "ID4294967295" with its NUL, takes 13 of the 16 bytes.
        char key[16];
        snprintf(key, sizeof key, "ID%u", id);
        std::string_view line = lng_find_entry(lang->text, STRING_SECTION, key);
        if (!line.empty()) {
            std::string_view k;
            std::string value;
            lng_split_key_value(line, &k, &value);
            // The check below reads the buffer, not value, because the truncated text is what the
            // caller will format. An empty value passes when the English text has no conversions.
            copy_truncated(value, buffer, size);
            if (printf_signature(buffer) == printf_signature(builtin_text(id))) return;
        }
    }
    // Also overwrites a translation that was copied into the buffer and then refused.
    load_builtin_string(id, buffer, size);
}

bool dialog_texts_begin(u32 dialog_id, DialogTextCursor* cursor) {
    // Emptied first, so after a false result dialog_texts_next finds no line and returns false as
    // well.
    cursor->rest = {};
    const LanguageEntry* lang = current_language();
    if (!lang) return false;
    char header[24];
    snprintf(header, sizeof header, "[DLG_%u]", dialog_id);
    std::string_view text = lang->text;
    // The closing bracket is part of the search, so dialog 11 does not match the header of dialog
    // 117.
    size_t p = text.find(header);
    if (p == std::string_view::npos) return false;
    size_t e = text.find('\n', p);
    if (e == std::string_view::npos) return false;
    cursor->rest = text.substr(e + 1);
    return true;
}

// "ID" then blanks, then decimal digits up to the first other character; no
// digits give 0. Stops growing at the largest u32 instead of overflowing.
static u32 control_id_after_id(std::string_view key) {
    size_t i = 2;
    while (i < key.size() && (key[i] == ' ' || key[i] == '\t')) ++i;
    u32 id = 0;
    for (; i < key.size() && key[i] >= '0' && key[i] <= '9'; ++i) {
        u32 digit = (u32)(key[i] - '0');
        // The product fits in a u32 only while id is at most (max - digit) / 10. For id 429496729
        // and digit 5 that bound is 429496729 and the result is exactly 4294967295; with digit 6
        // the bound drops to 429496728 and the id stays at the maximum.
        id = id > (0xFFFFFFFFu - digit) / 10 ? 0xFFFFFFFFu : id * 10 + digit;
    }
    return id;
}

bool dialog_texts_next(DialogTextCursor* cursor, DialogText* item) {
    for (;;) {
        size_t e = cursor->rest.find('\n');
        // A line counts only when an LF ends it, so a last line without one is not returned.
        // Position 0 means an empty line.
        if (e == std::string_view::npos || e == 0) break;
        std::string_view line = cursor->rest.substr(0, e);
        cursor->rest.remove_prefix(e + 1);
        std::string_view key;
        // item->text is overwritten even when the line is then skipped or ends the section, so
        // item has meaning only after a true result.
        lng_split_key_value(line, &key, &item->text);
        // A line that begins with '=' has an empty key too and ends the section.
        if (key.empty()) break;
        if (key == "CAPTION") {
            item->kind = DIALOG_CAPTION;
            item->control_id = 0;
            return true;
        }
        if (key.substr(0, 2) == "ID") {
            item->kind = DIALOG_CONTROL;
            item->control_id = control_id_after_id(key);
            return true;
        }
    }
    // Drops what follows the section, so further calls keep returning false.
    cursor->rest = {};
    return false;
}

// Taking the array by reference keeps its length in the type; with a plain pointer sizeof would
// give the pointer's size.
static void menu_section(char (&out)[24]) { snprintf(out, sizeof out, "[Menu_%u]", (unsigned)IDR_MAIN_MENU); }

bool menu_translation_present() {
    const LanguageEntry* lang = current_language();
    if (!lang) return false;
    char section[24];
    menu_section(section);
    return lang->text.find(section) != std::string::npos;
}

// Serves both popups and commands. text is written only when an entry is found, so the caller's
// string survives a false result.
static bool menu_translation(const char* key, std::string* text) {
    const LanguageEntry* lang = current_language();
    if (!lang) return false;
    char section[24];
    menu_section(section);
    std::string_view line = lng_find_entry(lang->text, section, key);
    if (line.empty()) return false;
    std::string_view k;
    lng_split_key_value(line, &k, text);
    return true;
}

// Popup 3 is looked up as "PID0003".
bool menu_popup_translation(int popup_number, std::string* text) {
    char key[24];
    snprintf(key, sizeof key, "PID%04d", popup_number);
    return menu_translation(key, text);
}

bool menu_command_translation(u32 command_id, std::string* text) {
    char key[24];
    snprintf(key, sizeof key, "ID%u", command_id);
    return menu_translation(key, text);
}
