// The filter of the PDN file dialogs, "PDN Files (*.pdn)" then
// "All Files (*.*)" in the current language.
#pragma once
#include <cstddef>

constexpr size_t PDN_FILE_FILTER_SIZE = 512;

// Fills the buffer with the filter's name and pattern pairs, each ended by a
// NUL and the whole by another, as the file dialogs read it; returns it.
const char* pdn_file_filter(char (&buffer)[PDN_FILE_FILTER_SIZE]);
