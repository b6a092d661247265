// The six language files, read whole at start-up, and the texts looked up in
// the current language (Settings2 language_id): the string table, a dialog's
// section and the menu section. Where the file has no entry the built-in
// English text stays or is returned.
#pragma once
#include <cstddef>
#include <string>
#include <string_view>

#include "base/board.h"

constexpr int LANGUAGE_COUNT = 6;

struct LanguageEntry {
    u32 menu_id;       // the Language menu command
    const char* name;  // the file's base name and the help file's language part
    bool loaded;
    std::string text;  // the file's bytes with every CR LF replaced by LF
};

// English, Dutch, French, Italian, Portugese, Russian: the Language menu's order.
extern LanguageEntry language_table[LANGUAGE_COUNT];

struct BuiltinString {
    u32 id;
    const char* text;
};

// The built-in English string table; the table must outlive every lookup.
void register_builtin_strings(const BuiltinString* table, int count);
// The registered text of id (empty when it has none), at most size - 1
// characters and a NUL.
void load_builtin_string(u32 id, char* buffer, size_t size);

// Every file "<program_path>Languages/<name>.lng", whatever language is
// selected. Returns how many files were read.
int load_all_languages();
// The stored language (settings2) stays only when its file was read;
// otherwise English. Start-up calls it once the settings are loaded.
void keep_available_language();
// 0 when the file of entry index was read, 1 when it could not be opened
// (the entry is then not loaded).
int load_language_file(int index);
bool language_available(u32 menu_id);
// 0..5, or -1 when no entry has this menu id.
int find_language_index(u32 menu_id);
// language_id := menu_id when that language is available; true when it was.
// The caller refreshes the Language menu's check marks either way.
bool select_language(u32 menu_id);

// Widths and precisions of a translation's printf conversions go up to this.
constexpr int TRANSLATED_FIELD_LIMIT = 32;

// The text of string id in the current language, at most size - 1 characters
// and a NUL. The built-in English text is used when the file has no entry,
// and also when the translation's printf conversions are not those of the
// English text (formatting it would read the wrong arguments) or have a
// width or precision above TRANSLATED_FIELD_LIMIT.
void load_translated_string(u32 id, char* buffer, size_t size);
// While not 0, load_translated_string on the calling thread looks up in this
// language (a menu id; English when its file was not read) instead of the
// current one: a text's room in every language is measured without changing
// the user's choice, and without another thread's texts changing language.
void set_thread_string_language(u32 menu_id);

// The entries of a dialog's section "[DLG_<id>]" in the current language, one
// by one, up to the first empty line or line without '='; keys that are
// neither "CAPTION" nor "ID<control id>" are skipped.
enum DialogTextKind { DIALOG_CAPTION, DIALOG_CONTROL };

struct DialogText {
    DialogTextKind kind;
    u32 control_id;  // for DIALOG_CONTROL
    std::string text;
};

struct DialogTextCursor {
    std::string_view rest;  // the section's lines not yet read
};

// False when the current language has no section for the dialog.
bool dialog_texts_begin(u32 dialog_id, DialogTextCursor* cursor);
// False at the end of the section.
bool dialog_texts_next(DialogTextCursor* cursor, DialogText* item);

// The menu section "[Menu_102]" of the current language: present at all, and
// the value for a popup by its number in the depth-first walk ("PID%04d") or
// for a command ("ID%d"). A lookup is false when there is no such entry; an
// entry without '=' gives an empty text.
bool menu_translation_present();
bool menu_popup_translation(int popup_number, std::string* text);
bool menu_command_translation(u32 command_id, std::string* text);
