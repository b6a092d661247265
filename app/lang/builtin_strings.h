// The program's built-in English string table (ids from 132 on), the texts the
// lookups fall back to; the resource script compiles the same list.
#pragma once
#include "app/lang/languages.h"

extern const BuiltinString builtin_strings[];
extern const int builtin_string_count;
