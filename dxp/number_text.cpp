/*
 * Converts numbers to and from text with std::to_chars and std::from_chars. Both field parsers let
 * field_number copy the usable characters into a local buffer and convert that copy, so the field
 * itself needs no NUL. parse_u32 instead walks its text digit by digit up to the first other
 * character.
 */
#include "dxp/number_text.h"

#include <charconv>
#include <cmath>
#include <cstring>

int format_fixed(char* out, size_t size, f64 value, int decimals, int width) {
    if (size == 0) return 0;
    // The largest f64 has 309 digits before its point, so with a sign and the point 89 decimals
    // still fit; when to_chars runs out of room, n is 0 and only padding is written.
    char digits[400];
    if (!std::isfinite(value)) value = 0;
    std::to_chars_result r = std::to_chars(digits, digits + sizeof digits, value, std::chars_format::fixed, decimals);
    size_t n = r.ec == std::errc() ? (size_t)(r.ptr - digits) : 0;
    size_t pad = width > 0 && (size_t)width > n ? (size_t)width - n : 0;
    size_t len = 0;
    // Both loops stop one short of size to keep room for the NUL; the value 5 with no decimals and
    // width 3 gives two blanks and the digit.
    for (; len < pad && len + 1 < size; ++len) out[len] = ' ';
    for (size_t i = 0; i < n && len + 1 < size; ++i) out[len++] = digits[i];
    out[len] = 0;
    return (int)len;
}

// The sign, digits, point and digits at the start of a field, copied into
// `out` in the form from_chars reads (which knows no locale); the length, 0
// when the field holds no digit.
static size_t field_number(const char* text, size_t length, bool with_point, char* out) {
    const void* nul = memchr(text, 0, length);
    if (nul) length = (size_t)((const char*)nul - text);
    size_t i = 0, n = 0;
    bool digit = false;
    while (i < length && text[i] == ' ') ++i;
    if (i < length && (text[i] == '+' || text[i] == '-')) {
        // from_chars takes a leading '-' but no '+', so a plus is skipped without being copied.
        if (text[i] == '-') out[n++] = '-';
        ++i;
    }
    for (; i < length && text[i] >= '0' && text[i] <= '9'; ++i, digit = true) out[n++] = text[i];
    if (with_point && i < length && text[i] == '.') {
        out[n++] = '.';
        for (++i; i < length && text[i] >= '0' && text[i] <= '9'; ++i, digit = true) out[n++] = text[i];
    }
    return digit ? n : 0;
}

f64 parse_decimal_field(const char* text, size_t length) {
    char buffer[160];
    // The copy is never longer than the characters looked at, so this bound keeps it inside the
    // buffer.
    if (length > 150) length = 150;
    size_t n = field_number(text, length, true, buffer);
    f64 v = 0;
    if (n == 0 || std::from_chars(buffer, buffer + n, v).ec != std::errc()) return 0;
    return v;
}

i32 parse_int_field(const char* text, size_t length) {
    char buffer[160];
    if (length > 150) length = 150;
    size_t n = field_number(text, length, false, buffer);
    i64 v = 0;
    if (n == 0) return 0;
    std::from_chars_result r = std::from_chars(buffer, buffer + n, v);
    // On overflow from_chars leaves v at 0, so the copied sign decides which end of the range is
    // returned.
    if (r.ec == std::errc::result_out_of_range) return buffer[0] == '-' ? -2147483647 - 1 : 2147483647;
    if (v > 2147483647) return 2147483647;
    if (v < -2147483648LL) return -2147483647 - 1;
    return (i32)v;
}

bool parse_u32(const char** cursor, u32* value) {
    const char* p = *cursor;
    u64 v = 0;
    const char* start = p;
    while (*p >= '0' && *p <= '9') {
        v = v * 10 + (u64)(*p - '0');
        // Testing after each digit keeps v within 32 bits before the next multiplication, so the
        // u64 cannot wrap; a false return leaves the cursor and the value untouched.
        if (v > 0xFFFFFFFFull) return false;
        ++p;
    }
    if (p == start) return false;
    *value = (u32)v;
    *cursor = p;
    return true;
}
