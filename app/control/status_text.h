// The Status pane's text in the current language: the databases' word and
// the search mode, each after its own word on a line of its own, and the
// texts of the pane that take the most room, for sizing it.
#pragma once
#include <cstddef>
#include <string>
#include <vector>

// Room for the databases' word: a damaged folder's names a file and runs to
// a hundred characters and more in some languages.
constexpr size_t EGDB_STATE_TEXT_SIZE = 256;

std::string format_status_pane_text(const char* egdb_state, const char* mode);
// The pane's texts that may take the most lines, in English and in every
// language whose file was read, whichever is chosen now: a damaged folder's
// word, used with as many and with fewer pieces than its files name, naming
// a file of the longest name a WLD driver gives one, the first of two
// hundred, beside every search mode.
std::vector<std::string> status_pane_longest_texts();
