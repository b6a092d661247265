// Reading entries out of a language file's text: a section header found by
// plain substring search, a key found at or after it, and "key=value" lines
// whose values carry backslash-t, -r and -n escapes.
#pragma once
#include <string>
#include <string_view>

// The line from the first occurrence of key at or after the first occurrence
// of section, up to (not including) the next LF. Empty when either is missing
// or no LF follows the key. The key search runs to the end of the text, not to
// the next section, and matches inside longer words too.
std::string_view lng_find_entry(std::string_view text, std::string_view section, std::string_view key);

// Splits at the first '=': key before it, value after it with the escapes
// replaced by TAB, CR and LF. Without '=' both are empty and the result is false.
bool lng_split_key_value(std::string_view line, std::string_view* key, std::string* value);
