// The program log: every write opens the file for appending, writes and
// closes it, so threads never share a handle and a write that cannot open the
// file is dropped without a word. The program names the file at start-up;
// until then (and in tools that never name one) nothing is written.
//
// A thread's line written in pieces is held until its line end comes and
// then written whole, so that no line of another thread lands between its
// pieces; a piece whose line end has not come LOG_PIECE_WAIT_MS after its
// last part is written by log_flush_repeats with a line end added (as when
// the log is named anew), so that it is neither lost nor joined by another
// thread's line. Up to LOG_HELD_PIECES threads can hold one at a time; a
// further one writes out the piece held longest.
//
// A line that repeats fast is written a few times and then counted, so that
// nothing outside (a DamExchange peer that sends the same bad message without
// end) can fill the disk. A write of one whole line is a copy of an earlier
// one when the two are equal but for their numbers (every run of digits
// counts as the same), and a copy that comes less than LOG_REPEAT_GAP_MS
// after the one before it continues that line's run. Of a run, the first
// LOG_REPEATS_WRITTEN copies are written as usual, and up to the
// LOG_ALIKE_WRITTENth those whose numbers differ from the copy before (a
// list of menu items or sizes stays whole); the others are only counted, and
// "(N more times) LINE", with the last copy counted, is written when the run
// ends (a copy after a longer gap, or log_flush_repeats a gap after the last
// copy) and every LOG_COUNT_INTERVAL_MS while it lasts. Runs of up to
// LOG_REPEAT_LINES different lines and blocks are followed at once, so lines
// that take turns are counted too: room for what the searches on
// LOG_REPEAT_POSITIONS positions write (LOG_RUNS_PER_SEARCH each: the board,
// the FEN and the line), as many as a peer's take-backs may return to in turn.
//
// A write of several lines (a board diagram, a FEN tag and its blank line)
// is a block, run and counted as a line is, but its copies are only the
// blocks equal to it to the letter, a copy continues the run for
// LOG_SEARCH_REPEAT_GAP_MS (a turn of 64 positions' take-backs at the
// program's pace), and only the first LOG_BLOCK_REPEATS_WRITTEN copies are
// written. A block written as usual ends the runs of single lines, writing
// their counts, so the lines of a fast game's searches, each on a board of
// its own, are all written. A block counted makes the lines that its thread
// writes after it, up to its next block written, copies to count, with the
// same gap: so a search restarted again and again on the same positions (a
// peer's take-backs) writes its board, FEN and line a few times and then
// counts them.
//
// The log's disk use is bounded whatever is written: a write that finds the
// file at LOG_FILE_LIMIT bytes or more first renames it to the name with
// "-old" before its extension, in place of the old copy before, and starts
// the file anew with "The log reached N bytes: the earlier lines are in
// NAME" (where that rename fails, the file is emptied all the same, and the
// line says the earlier lines could not be kept). The file and its old copy
// hold at most LOG_FILE_LIMIT bytes and a write each.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/board.h"

constexpr size_t LOG_FILE_NAME_SIZE = 324;
constexpr int LOG_REPEATS_WRITTEN = 5;
constexpr int LOG_BLOCK_REPEATS_WRITTEN = 3;
constexpr int LOG_ALIKE_WRITTEN = 50;
constexpr uint32_t LOG_REPEAT_GAP_MS = 1000;
constexpr uint32_t LOG_SEARCH_REPEAT_GAP_MS = 10000;
constexpr uint32_t LOG_COUNT_INTERVAL_MS = 60000;
constexpr int LOG_REPEAT_POSITIONS = 64;
constexpr int LOG_RUNS_PER_SEARCH = 3;
constexpr int LOG_REPEAT_LINES = LOG_REPEAT_POSITIONS * LOG_RUNS_PER_SEARCH;
constexpr uint32_t LOG_PIECE_WAIT_MS = 1000;
constexpr int LOG_HELD_PIECES = 8;
constexpr uint64_t LOG_FILE_LIMIT = 4u << 20;

#ifdef _WIN32
#define LOG_PRINTF_FORMAT __attribute__((format(gnu_printf, 1, 2)))
#else
#define LOG_PRINTF_FORMAT __attribute__((format(printf, 1, 2)))
#endif

// Copies the name (cut to LOG_FILE_NAME_SIZE - 1 characters); null or empty
// stops the log. Set before other threads write to it. Writes the pieces
// held to the file named before, and forgets every run.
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
// Empties the log and forgets every run (pieces held stay held); only the
// engine's start does this.
void clear_log();
// Writes the count of every run whose last copy came LOG_REPEAT_GAP_MS ago
// or more, and every piece held LOG_PIECE_WAIT_MS; the program calls it from
// its timer, so that a flood that stops is counted in the log soon after.
void log_flush_repeats();
// Tests only: the millisecond clock the runs and pieces are timed with
// (null: the steady clock).
void set_log_clock(uint32_t (*now_ms)());
// Tests only: the size at which the log is started anew (0: LOG_FILE_LIMIT).
void set_log_size_limit(uint64_t bytes);
// Tests only: a function that sees every write as it comes, on the writing
// thread, outside the log's lock and whether or not a file is named (null:
// none), so that a test can act at the moment a line is written.
typedef void (*LogSink)(const char* text, size_t length);
void set_log_sink(LogSink sink);
