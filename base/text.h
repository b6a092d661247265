// The program's texts as the layers below the application see them: a string
// of the string table by id, looked up at each call through the source the
// program sets at start-up (so a language change reaches every later text),
// with the caller's English text where there is no source or no entry.
#pragma once
#include <cstddef>

#include "base/board.h"

// Writes the text of id in the current language, or an empty string when
// there is none, at most size - 1 characters and a NUL.
typedef void (*TextSource)(u32 id, char* buffer, size_t size);

// Null: every lookup gives the English text. Set before other threads look up.
void set_text_source(TextSource source);

void load_text(u32 id, const char* english, char* buffer, size_t size);
