/*
 * Turns a script line into words in one pass from left to right, and writes text back in escaped
 * form. split_script_line hands each backslash to read_escape, which moves the shared index to the
 * last character of the escape; the loop's own increment then steps past it. After a failure,
 * words still holds the words completed before the error.
 */
#include "tests/gui/driver/script_words.h"

#include <cstdio>

static int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

static bool read_escape(const std::string& line, size_t& i, std::string& word, std::string& error) {
    if (i + 1 >= line.size()) {
        error = "backslash at the end of the line";
        return false;
    }
    char c = line[++i];
    switch (c) {
    case 'r': word += '\r'; return true;
    case 'n': word += '\n'; return true;
    case 't': word += '\t'; return true;
    case '"': word += '"'; return true;
    case '\\': word += '\\'; return true;
    case 'x': {
        // Exactly two hex digits are taken: \x41 appends 4 * 16 + 1 = 65, an A, and a digit after
        // them is ordinary text. With fewer than two, as in \x4 at the end of the line, the escape
        // is reported as unknown.
        int hi = i + 1 < line.size() ? hex_digit(line[i + 1]) : -1;
        int lo = i + 2 < line.size() ? hex_digit(line[i + 2]) : -1;
        if (hi < 0 || lo < 0) break;
        word += char(hi * 16 + lo);
        i += 2;
        return true;
    }
    default: break;
    }
    error = std::string("unknown escape \\") + c;
    return false;
}

bool split_script_line(const std::string& line, std::vector<std::string>& words, std::string& error) {
    words.clear();
    size_t i = 0;
    while (i < line.size()) {
        while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r' || line[i] == '\n')) ++i;
        // A # starts a comment only where a word would begin; a#b stays one word.
        if (i >= line.size() || line[i] == '#') break;
        std::string word;
        bool quoted = false;
        for (; i < line.size(); ++i) {
            char c = line[i];
            if (c == '"') {
                // Quotes are dropped and only switch grouping, even inside a word: a"b c"d gives
                // the one word ab cd, and "" gives an empty word.
                quoted = !quoted;
            } else if (c == '\\') {
                if (!read_escape(line, i, word, error)) return false;
            } else if (!quoted && (c == ' ' || c == '\t' || c == '\r' || c == '\n')) {
                break;
            } else {
                word += c;
            }
        }
        if (quoted) {
            error = "unclosed quote";
            return false;
        }
        words.push_back(word);
    }
    return true;
}

std::string escape_text(const std::string& text) {
    std::string out;
    // As unsigned char, bytes from 128 up stay positive and are copied unchanged; as negative
    // values they would pass the c < 32 test.
    for (unsigned char c : text) {
        switch (c) {
        case '\r': out += "\\r"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        default:
            if (c < 32 || c == 127) {
                char hex[8];
                snprintf(hex, sizeof hex, "\\x%02X", c);
                out += hex;
            } else {
                out += char(c);
            }
        }
    }
    return out;
}
