/*
 * Expands the shared string list into one array of id and text pairs and derives the row count
 * from it.
 */
#include "app/lang/builtin_strings.h"

#include "base/text_ids.h"

const BuiltinString builtin_strings[] = {
#define VELMORA_STRING(id, text) {id, text},
#include "app/res/strings.inc"
#undef VELMORA_STRING
};

const int builtin_string_count = sizeof builtin_strings / sizeof builtin_strings[0];
