// A language file from outside: every lookup stays inside its buffer, and a
// string-table text is always safe and quick to format with the English
// text's arguments: no field wider than the limit.
#include <cstdarg>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/lang/languages.h"
#include "app/settings/settings.h"

static const BuiltinString BUILTIN[] = {
    {160, "DXP_GAMEEND received, reason %d, stop code %d"},
    {163, "GAMEACC from %s"},
    {211, "W %02d:%02d   B %02d:%02d\r\nmoves %d\r\n"},
    {221, "New game"},
};

// Formats a translated text, as the program does, with the English text's
// arguments; returns the length the whole text would have.
static int format_translated(char* out, size_t size, const char* format, ...) {
    va_list args;
    va_start(args, format);
    int n = vsnprintf(out, size, format, args);
    va_end(args);
    return n;
}

// At most five conversions, each as wide as the limit or as its argument
// (an int or "opponent").
static bool formatted_length_bounded(int n, const char* format) {
    return n >= 0 && (size_t)n <= strlen(format) + 5 * (TRANSLATED_FIELD_LIMIT + 11);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    register_builtin_strings(BUILTIN, sizeof BUILTIN / sizeof BUILTIN[0]);
    LanguageEntry& dutch = language_table[1];
    dutch.text.assign(reinterpret_cast<const char*>(data), size);
    dutch.loaded = true;
    settings2.language_id = dutch.menu_id;

    char text[80], out[512];
    const size_t sizes[] = {1, 7, sizeof text};
    for (size_t n : sizes) {
        for (const BuiltinString& b : BUILTIN) {
            memset(text, 'x', sizeof text);
            load_translated_string(b.id, text, n);
            if (memchr(text, 0, n) == nullptr) __builtin_trap();
            int length;
            switch (b.id) {
                case 160: length = format_translated(out, sizeof out, text, 1, 2); break;
                case 163: length = format_translated(out, sizeof out, text, "opponent"); break;
                case 211: length = format_translated(out, sizeof out, text, 1, 2, 3, 4, 5); break;
                default: length = format_translated(out, sizeof out, text); break;
            }
            if (!formatted_length_bounded(length, text)) __builtin_trap();
        }
    }
    for (u32 dialog : {119u, 127u}) {
        DialogTextCursor cursor;
        DialogText item;
        if (dialog_texts_begin(dialog, &cursor))
            for (int i = 0; dialog_texts_next(&cursor, &item); ++i)
                if (i > (int)size) __builtin_trap();  // every entry uses a line
    }
    std::string menu_text;
    if (menu_translation_present()) {
        for (int popup = 1; popup <= 10; ++popup) menu_popup_translation(popup, &menu_text);
        menu_command_translation(40004, &menu_text);
    }
    return 0;
}
