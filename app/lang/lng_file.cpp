#include "app/lang/lng_file.h"

std::string_view lng_find_entry(std::string_view text, std::string_view section, std::string_view key) {
    size_t p = text.find(section);
    if (p == std::string_view::npos) return {};
    size_t q = text.find(key, p);
    if (q == std::string_view::npos) return {};
    size_t e = text.find('\n', q);
    if (e == std::string_view::npos) return {};
    return text.substr(q, e - q);
}

// One pass from the left gives what three passes (t, then r, then n) give:
// an escape's second character is never a backslash, so no two escapes
// overlap and no replacement forms a new one.
static void unescape(std::string_view raw, std::string* out) {
    out->clear();
    out->reserve(raw.size());
    for (size_t i = 0; i < raw.size(); ++i) {
        char c = raw[i];
        if (c == '\\' && i + 1 < raw.size()) {
            char e = raw[i + 1];
            char replaced = e == 't' ? '\t' : e == 'r' ? '\r' : e == 'n' ? '\n' : 0;
            if (replaced) {
                out->push_back(replaced);
                ++i;
                continue;
            }
        }
        out->push_back(c);
    }
}

bool lng_split_key_value(std::string_view line, std::string_view* key, std::string* value) {
    size_t p = line.find('=');
    if (p == std::string_view::npos) {
        *key = {};
        value->clear();
        return false;
    }
    *key = line.substr(0, p);
    unescape(line.substr(p + 1), value);
    return true;
}
