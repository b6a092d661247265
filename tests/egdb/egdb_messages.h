// The messages a driver sent, collected for the tests.
#pragma once
#include <string>

// The static inside an inline function is one string for the whole program; collect_message only
// appends, so a test clears it first.
inline std::string& egdb_test_messages() {
    static std::string text;
    return text;
}
inline void collect_message(const char* text) { egdb_test_messages() += text; }
inline bool messages_have(const std::string& part) { return egdb_test_messages().find(part) != std::string::npos; }
// Continues behind each match, so overlapping ones are not counted.
inline int messages_count(const std::string& part) {
    int n = 0;
    for (size_t at = egdb_test_messages().find(part); at != std::string::npos;
         at = egdb_test_messages().find(part, at + part.size()))
        ++n;
    return n;
}
