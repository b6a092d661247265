// Numbers as the DamExchange messages and the match files write and read
// them: always a '.' for the decimal point, whatever the locale of the machine
// or of a library that the program loads.
#pragma once
#include <cstddef>

#include "base/board.h"

// What printf's "%*.*f" makes of the value: `decimals` after the point, blanks
// in front up to `width` characters. Returns the length (the text is cut to
// size - 1 characters when it does not fit).
int format_fixed(char* out, size_t size, f64 value, int decimals, int width);

// The number at the start of the first `length` characters of text (a NUL
// ends them sooner): blanks, a sign, digits, a '.' and more digits. 0 when
// they hold no digit.
f64 parse_decimal_field(const char* text, size_t length);
// The same for a whole number (no point); saturates at the i32 range.
i32 parse_int_field(const char* text, size_t length);

// A whole number of the digits at *cursor, which moves past them: false when
// there is no digit or the value does not fit a u32.
bool parse_u32(const char** cursor, u32* value);
