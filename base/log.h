// The program log: every call opens the file for appending, writes and
// closes it, so threads never share a handle and a write that cannot open the
// file is dropped without a word. The program names the file at start-up;
// until then (and in tools that never name one) nothing is written.
#pragma once
#include <cstddef>

#include "base/board.h"

constexpr size_t LOG_FILE_NAME_SIZE = 324;

#ifdef _WIN32
#define LOG_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define LOG_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif

// Copies the name (cut to LOG_FILE_NAME_SIZE - 1 characters); null or empty
// stops the log. Set before other threads write to it.
void set_log_file(const char* name);
const char* log_file();

// Nothing is written for a null format.
void log_printf(const char* format, ...) LOG_PRINTF_FORMAT;
// The text as it is; no line end is added.
void log_string(const char* text);
// [FEN "..."] and two line ends.
void log_fen(const Position& pos, Color side);
// A diagram of the 50 squares: b/B black man/king, w/W white, '-' empty.
void log_board(const Position& pos);
// The label, then "%d  " of table[indices[i]] for each of count indices, then "\n".
void log_values(const char* label, const i32* table, const int* indices, int count);
// Empties the log; only the engine's start does this.
void clear_log();
