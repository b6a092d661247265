/*
 * Filters text byte by byte, dropping characters in place or replacing them in a bounded copy.
 */
#include "dxp/peer_text.h"

#include "dxp/message.h"

// The parameter is unsigned because bytes from 128 up would be negative in a signed char and pass
// for control characters.
static bool is_control(unsigned char c) { return c < 32 || c == 127; }

void dxp_clean_name(char* name) {
    char* out = name;
    for (const char* p = name; *p; ++p) {
        unsigned char c = (unsigned char)*p;
        if (c == ':' || c == '"' || is_control(c)) continue;
        *out++ = *p;
    }
    *out = 0;
    trim_trailing_spaces(name);
}

void dxp_printable_line(const char* line, char* out, size_t size) {
    if (size == 0) return;
    size_t n = 0;
    for (; line[n] && n + 1 < size; ++n) out[n] = is_control((unsigned char)line[n]) ? '.' : line[n];
    out[n] = 0;
}
