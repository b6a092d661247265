// make_english_lng RESOURCE_SCRIPT OUTPUT
// Writes the English language file from the program's own resources: the menu
// and the dialogs of the resource script (and of the scripts it includes), and
// the built-in string table. Translations start from this file, so its layout
// is theirs: the menu section, one section per dialog, the string table last
// (a string-table key is searched from its header to the end of the file, so
// nothing may follow it that could hold such a key).
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "app/lang/builtin_strings.h"

// ---------------------------------------------------------------- tokens

enum TokenKind { TOKEN_WORD, TOKEN_STRING, TOKEN_PUNCT };

// A word can be a name or a number, and punctuation is a single character. The kind has to be kept
// because a quoted "END" must not close a block.
struct Token {
    TokenKind kind;
    std::string text;  // a string's text with its escapes replaced
    int line;
};

struct Script {
    std::string path;
    std::vector<Token> tokens;
    // Only names in quotes are recorded. Headers in angle brackets are not read, which is why the
    // system ids are listed in symbols.
    std::vector<std::string> includes;  // "#include" names, in order
};

// Shared by all scripts and headers of a run; a later definition of a name replaces an earlier
// one.
static std::map<std::string, long> symbols = {
    // The dialog ids that come from the system headers.
    {"IDOK", 1}, {"IDCANCEL", 2}, {"IDABORT", 3}, {"IDRETRY", 4},
    {"IDIGNORE", 5}, {"IDYES", 6}, {"IDNO", 7}, {"IDC_STATIC", -1},
};

// Errors are counted and the parse goes on, so one run can report several of them. main writes the
// output only if the count is still 0.
static int failures;

static void fail(const Script& s, int line, const char* what) {
    fprintf(stderr, "%s:%d: %s\n", s.path.c_str(), line, what);
    ++failures;
}

static bool read_file(const std::string& path, std::string* text) {
    FILE* f = fopen(path.c_str(), "rb");
    if (!f) return false;
    char chunk[8192];
    size_t n;
    while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text->append(chunk, n);
    fclose(f);
    return true;
}

// The separator stays on the result so that an include name can be appended directly: "res/app.rc"
// gives "res/", and a bare "app.rc" gives an empty string.
static std::string folder_of(const std::string& path) {
    size_t p = path.find_last_of("/\\");
    return p == std::string::npos ? std::string() : path.substr(0, p + 1);
}

static bool is_word_char(char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
}

// The escapes both the resource compiler and C++ give the same meaning.
static size_t read_escape(const std::string& t, size_t i, std::string* out) {
    char c = t[i];
    // Up to three octal digits form one character: \101 is 1*64 + 0*8 + 1 = 65, the letter A.
    if (c >= '0' && c <= '7') {
        int v = 0, n = 0;
        while (n < 3 && i < t.size() && t[i] >= '0' && t[i] <= '7') v = v * 8 + (t[i++] - '0'), ++n;
        *out += (char)v;
        return i;
    }
    switch (c) {
        case 't': *out += '\t'; break;
        case 'r': *out += '\r'; break;
        case 'n': *out += '\n'; break;
        case '\\': *out += '\\'; break;
        case '"': *out += '"'; break;
        // An unknown escape keeps its backslash, so \q stays two characters.
        default: *out += '\\'; *out += c; break;
    }
    return i + 1;
}

// Acts on include and define and ignores other directives. Conditions are not evaluated, so the
// lines of both branches of an #if are read.
static void preprocessor_line(Script& s, const std::string& line) {
    // The search starts after the # and skips blanks, so "#  define" works too.
    size_t p = line.find_first_not_of(" \t", 1);
    if (p == std::string::npos) return;
    if (line.compare(p, 7, "include") == 0) {
        size_t a = line.find('"', p);
        size_t b = a == std::string::npos ? a : line.find('"', a + 1);
        if (b != std::string::npos) s.includes.push_back(line.substr(a + 1, b - a - 1));
    } else if (line.compare(p, 6, "define") == 0) {
        char name[128];
        long value;
        char* end;
        if (sscanf(line.c_str() + p + 6, " %127s", name) != 1) return;
        const char* v = strstr(line.c_str() + p + 6, name) + strlen(name);
        value = strtol(v, &end, 0);
        // A name is stored only if a number follows it. An include guard such as "#define APP_H"
        // leaves end at v and is dropped. Base 0 accepts hex, so 0x10 is stored as 16.
        if (end != v) symbols[name] = value;
    }
}

static void tokenize(Script& s, const std::string& t) {
    size_t i = 0;
    int line = 1;
    bool line_start = true;
    while (i < t.size()) {
        char c = t[i];
        if (c == '\n') {
            ++line, ++i, line_start = true;
            continue;
        }
        if (c == ' ' || c == '\t' || c == '\r') {
            ++i;
            continue;
        }
        // A # starts a directive only when it comes first on its line. The index is left on the
        // newline, so the branch above still counts it.
        if (c == '#' && line_start) {
            size_t e = t.find('\n', i);
            if (e == std::string::npos) e = t.size();
            preprocessor_line(s, t.substr(i, e - i));
            i = e;
            continue;
        }
        line_start = false;
        if (c == '/' && i + 1 < t.size() && t[i + 1] == '/') {
            while (i < t.size() && t[i] != '\n') ++i;
        } else if (c == '/' && i + 1 < t.size() && t[i + 1] == '*') {
            size_t e = t.find("*/", i + 2);
            e = e == std::string::npos ? t.size() : e + 2;
            // The comment is walked one character at a time to count its newlines; a plain jump
            // would put wrong line numbers into later messages.
            for (; i < e; ++i) line += t[i] == '\n';
        } else if (c == '"') {
            Token tok{TOKEN_STRING, {}, line};
            ++i;
            for (;;) {
                if (i >= t.size() || t[i] == '\n') {
                    // The token ends here but the newline is not consumed, so the next line is
                    // read normally and further errors can still be found.
                    fail(s, line, "unterminated string");
                    break;
                }
                if (t[i] == '"') {
                    if (i + 1 < t.size() && t[i + 1] == '"') {  // "" stands for "
                        tok.text += '"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                if (t[i] == '\\' && i + 1 < t.size()) {
                    i = read_escape(t, i + 1, &tok.text);
                    continue;
                }
                tok.text += t[i++];
            }
            s.tokens.push_back(tok);
        } else if (is_word_char(c)) {
            size_t b = i;
            while (i < t.size() && is_word_char(t[i])) ++i;
            s.tokens.push_back({TOKEN_WORD, t.substr(b, i - b), line});
        } else {
            // A minus sign becomes a token of its own, and read_id joins it to the number or name
            // after it.
            s.tokens.push_back({TOKEN_PUNCT, std::string(1, c), line});
            ++i;
        }
    }
}

// Tokenizing also enters the script's #define values into symbols. For a header that side effect
// is the whole purpose of the call.
static bool load_script(const std::string& path, Script* s) {
    std::string text;
    s->path = path;
    if (!read_file(path, &text)) return false;
    tokenize(*s, text);
    return true;
}

// ---------------------------------------------------------------- parsing

struct Cursor {
    const Script* script;
    size_t at;
};

// The pointer leads into the script's token list, which no longer changes once parsing begins, so
// callers may keep it while the cursor moves on.
static const Token* peek(const Cursor& c) { return c.at < c.script->tokens.size() ? &c.script->tokens[c.at] : nullptr; }

static bool peek_is(const Cursor& c, const char* word) {
    const Token* t = peek(c);
    // Strings never match, so an item labelled "END" or "POPUP" is not mistaken for a keyword.
    return t && t->kind != TOKEN_STRING && t->text == word;
}

static bool is_block_open(const Cursor& c) { return peek_is(c, "BEGIN") || peek_is(c, "{"); }
static bool is_block_close(const Cursor& c) { return peek_is(c, "END") || peek_is(c, "}"); }

static int line_of(const Cursor& c) {
    const Token* t = peek(c);
    // Past the last token its line is used, so a message about something missing still points into
    // the script.
    return t ? t->line : (c.script->tokens.empty() ? 0 : c.script->tokens.back().line);
}

// A number or a defined name, optionally negated; false when it is neither.
static bool read_id(Cursor& c, long* id) {
    bool negative = false;
    // The minus stays consumed even if no id follows, so a false result can leave the cursor one
    // token further on.
    if (peek_is(c, "-")) negative = true, ++c.at;
    const Token* t = peek(c);
    if (!t || t->kind != TOKEN_WORD) return false;
    char* end;
    long v = strtol(t->text.c_str(), &end, 0);
    // Characters left over mean the word is not a plain number, so it is looked up as a name. 0x64
    // is read as 100, while IDOK comes from the table as 1.
    if (*end) {
        auto it = symbols.find(t->text);
        if (it == symbols.end()) return false;
        v = it->second;
    }
    ++c.at;
    *id = negative ? -v : v;
    return true;
}

static void skip_comma(Cursor& c) {
    if (peek_is(c, ",")) ++c.at;
}

// Past the END that closes the block whose BEGIN is at the cursor.
static void skip_block(Cursor& c) {
    // For BEGIN BEGIN END END the depth runs 1, 2, 1, 0, and the cursor stops just past the last
    // END.
    int depth = 0;
    while (const Token* t = peek(c)) {
        ++c.at;
        if (t->kind == TOKEN_STRING) continue;
        if (t->text == "BEGIN" || t->text == "{") ++depth;
        if ((t->text == "END" || t->text == "}") && --depth == 0) return;
    }
}

// The language file has one key per line, so a real line break inside a text would cut it off. A
// menu text with a tab before its shortcut is written as Open\tCtrl+O.
static std::string lng_escape(const std::string& text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\t')
            out += "\\t";
        else if (ch == '\r')
            out += "\\r";
        else if (ch == '\n')
            out += "\\n";
        else
            out += ch;
    }
    return out;
}

// Serves both to recover from an error and to pass over item options such as GRAYED. It also stops
// at the end of the block, which the caller has to see to close it.
static void skip_to_next_item(Cursor& c) {
    while (peek(c) && !peek_is(c, "MENUITEM") && !peek_is(c, "POPUP") && !is_block_close(c)) ++c.at;
}

// The items of a menu block, in the order the program numbers its popups:
// depth first, a popup before the popups inside it.
static void write_menu_block(Cursor& c, int* popup_counter, std::string& out) {
    if (!is_block_open(c)) {
        fail(*c.script, line_of(c), "menu block expected");
        return;
    }
    ++c.at;
    while (peek(c) && !is_block_close(c)) {
        bool popup = peek_is(c, "POPUP");
        if (!popup && !peek_is(c, "MENUITEM")) {
            fail(*c.script, line_of(c), "MENUITEM or POPUP expected");
            // The current token is none of those the skip stops at, so at least one token is
            // passed and the loop cannot stall.
            skip_to_next_item(c);
            continue;
        }
        ++c.at;
        // A separator has neither a text nor an id, so it produces no line and takes no number.
        if (peek_is(c, "SEPARATOR")) {
            ++c.at;
            continue;
        }
        const Token* text = peek(c);
        if (!text || text->kind != TOKEN_STRING) {
            fail(*c.script, line_of(c), "item text expected");
            skip_to_next_item(c);
            continue;
        }
        ++c.at;
        char key[32];
        if (popup) {
            // The number is taken before the popup's contents are read. With File holding a popup
            // Recent, followed by Edit, the keys are PID0001 for File, PID0002 for Recent and
            // PID0003 for Edit.
            snprintf(key, sizeof key, "PID%04d", (*popup_counter)++);
            out += std::string(key) + "=" + lng_escape(text->text) + "\n";
            while (peek(c) && !is_block_open(c)) ++c.at;  // popup options
            // The inner call consumes the popup's END and advances the same counter, so the next
            // popup at this level continues the numbering.
            write_menu_block(c, popup_counter, out);
            continue;
        }
        skip_comma(c);
        long id;
        if (!read_id(c, &id)) {
            fail(*c.script, line_of(c), "menu item id expected");
        } else {
            snprintf(key, sizeof key, "ID%ld", id);
            out += std::string(key) + "=" + lng_escape(text->text) + "\n";
        }
        skip_to_next_item(c);
    }
    // Steps past the END of this block, unless the script ended without one.
    if (peek(c)) ++c.at;
}

static const char* const TEXT_CONTROLS[] = {
    "LTEXT",    "RTEXT",        "CTEXT",  "PUSHBUTTON", "DEFPUSHBUTTON",   "GROUPBOX", "CHECKBOX",
    "AUTOCHECKBOX", "STATE3", "AUTO3STATE", "RADIOBUTTON", "AUTORADIOBUTTON", "PUSHBOX",
};
// Apart from CONTROL, these yield no text, but they must be known so that the parser can tell
// where the next control starts.
static const char* const OTHER_CONTROLS[] = {"CONTROL", "EDITTEXT", "COMBOBOX", "LISTBOX", "SCROLLBAR", "ICON"};

static bool is_one_of(const Cursor& c, const char* const* words, size_t n) {
    for (size_t i = 0; i < n; ++i)
        if (peek_is(c, words[i])) return true;
    return false;
}

static bool at_control(const Cursor& c) {
    return is_one_of(c, TEXT_CONTROLS, std::size(TEXT_CONTROLS)) ||
           is_one_of(c, OTHER_CONTROLS, std::size(OTHER_CONTROLS));
}

// Controls whose text a translation can replace: a text and a real id.
static void write_dialog_controls(Cursor& c, std::string& out) {
    ++c.at;  // BEGIN
    while (peek(c) && !is_block_close(c)) {
        if (!at_control(c)) {
            fail(*c.script, line_of(c), "dialog control expected");
            ++c.at;
            continue;
        }
        bool has_text = is_one_of(c, TEXT_CONTROLS, std::size(TEXT_CONTROLS)) || peek_is(c, "CONTROL");
        ++c.at;
        const Token* text = peek(c);
        long id;
        if (has_text && text && text->kind == TOKEN_STRING) {
            ++c.at;
            skip_comma(c);
            // PUSHBUTTON "OK", IDOK gives ID1=OK. A label with IDC_STATIC has the id -1 and is
            // left out, since that id is shared and cannot name one control.
            if (read_id(c, &id) && id >= 0 && !text->text.empty())
                out += "ID" + std::to_string(id) + "=" + lng_escape(text->text) + "\n";
        }
        while (peek(c) && !at_control(c) && !is_block_close(c)) ++c.at;
    }
    if (peek(c)) ++c.at;
}

static void write_dialog(Cursor& c, long id, std::string& out) {
    out += "[DLG_" + std::to_string(id) + "]\n";
    while (peek(c) && !is_block_open(c)) {
        // CAPTION stands among the style and font statements before the block, and a dialog
        // without one simply gets no such line.
        if (peek_is(c, "CAPTION")) {
            ++c.at;
            const Token* t = peek(c);
            if (t && t->kind == TOKEN_STRING) out += "CAPTION=" + lng_escape(t->text) + "\n";
        }
        // After a caption this steps over its string; for other tokens it is the normal advance.
        ++c.at;
    }
    if (peek(c)) write_dialog_controls(c, out);
    out += "\n";  // an empty line ends the section
}

// The menu and dialog sections of one script, and of the scripts it includes
// after them.
static void write_script(const std::string& path, std::string& menus, std::string& dialogs) {
    Script s;
    if (!load_script(path, &s)) {
        fprintf(stderr, "cannot read %s\n", path.c_str());
        ++failures;
        return;
    }
    // Names come from the headers the script includes; read them first.
    for (const std::string& inc : s.includes) {
        // The header's tokens are dropped with the local object, and only its definitions remain
        // in symbols.
        if (inc.size() > 2 && inc.compare(inc.size() - 2, 2, ".h") == 0) {
            Script header;
            if (!load_script(folder_of(path) + inc, &header)) {
                fprintf(stderr, "cannot read %s\n", (folder_of(path) + inc).c_str());
                ++failures;
            }
        }
    }
    Cursor c{&s, 0};
    while (peek(c)) {
        // Skipping the blocks of other resources whole keeps the words inside them from being
        // taken for the start of a menu or dialog.
        if (is_block_open(c)) {
            skip_block(c);
            continue;
        }
        // The id stands before the keyword, as in "100 MENU", so the keyword is looked for one
        // token ahead of the cursor.
        Cursor next{&s, c.at + 1};
        long id;
        // The keyword is tested first because read_id moves the cursor, which on success then
        // stands on the keyword. A resource whose name is not a known id falls through, and its
        // block is skipped in a later round.
        if (peek(next) && (peek_is(next, "MENU") || peek_is(next, "DIALOG") || peek_is(next, "DIALOGEX")) &&
            read_id(c, &id)) {
            bool menu = peek_is(c, "MENU");
            ++c.at;
            if (menu) {
                // Popup numbers start again at 1 in each menu section.
                int counter = 1;
                menus += "[Menu_" + std::to_string(id) + "]\n";
                while (peek(c) && !is_block_open(c)) ++c.at;  // memory options
                write_menu_block(c, &counter, menus);
                menus += "\n";
            } else {
                write_dialog(c, id, dialogs);
            }
            continue;
        }
        ++c.at;
    }
    // Included scripts come after the headers have been read, and symbols is shared, so they can
    // use ids defined for the including script.
    for (const std::string& inc : s.includes)
        if (inc.size() > 3 && inc.compare(inc.size() - 3, 3, ".rc") == 0)
            write_script(folder_of(path) + inc, menus, dialogs);
}

int main(int argc, char** argv) {
    if (argc != 3) {
        fprintf(stderr, "usage: make_english_lng RESOURCE_SCRIPT OUTPUT\n");
        return 2;
    }
    // Collected separately so that the menus of included scripts also end up ahead of the first
    // dialog.
    std::string menus, dialogs;
    write_script(argv[1], menus, dialogs);
    if (menus.empty()) {
        fprintf(stderr, "%s: no menu found\n", argv[1]);
        ++failures;
    }
    std::string out = "; Velmora International language file: English\n"
                      "; Written by make_english_lng from the program's resources.\n\n";
    out += menus;
    out += dialogs;
    out += "[STRINGTABLE]\n";
    for (int i = 0; i < builtin_string_count; ++i)
        out += "ID" + std::to_string(builtin_strings[i].id) + "=" + lng_escape(builtin_strings[i].text) + "\n";
    // This comes before the output is opened, so a run with errors leaves an existing language
    // file untouched.
    if (failures) return 1;
    FILE* f = fopen(argv[2], "wb");
    // fclose belongs to the check because buffered bytes may reach the disk only then, and a full
    // disk would show up there. Binary mode keeps the bare \n line ends on Windows too.
    if (!f || fwrite(out.data(), 1, out.size(), f) != out.size() || fclose(f) != 0) {
        fprintf(stderr, "cannot write %s\n", argv[2]);
        return 1;
    }
    return 0;
}
