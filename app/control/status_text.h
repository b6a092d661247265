// The Status pane's text in the current language: the databases' word and
// the search mode, each after its own word on a line of its own.
#pragma once
#include <cstddef>
#include <string>

// Room for the databases' word: a damaged folder's names a file and runs to
// a hundred characters and more in some languages.
constexpr size_t EGDB_STATE_TEXT_SIZE = 256;

std::string format_status_pane_text(const char* egdb_state, const char* mode);
