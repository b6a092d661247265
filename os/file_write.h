// Writing a user's file so that a failure leaves it as it was and says why:
// an append that fails is cut off again, a file written anew goes to a
// temporary file beside it that takes its place only when written whole, and
// a set of files moves to new names all together or not at all.
#pragma once
#include <cstddef>

struct OsWriteFailure {
    char file[1024];    // the file that could not be written or moved
    char target[1024];  // where it was to move; empty for a write
    char reason[256];   // the system's words
};

constexpr int OS_WRITE_FAILED = 1;      // a write failed; the file as it was
constexpr int OS_WRITE_NOT_OPENED = 2;  // the file could not be opened at all

// Fills `why` with the file and the words for errno `err` (EIO for 0);
// returns OS_WRITE_FAILED, for the writers that do their own writing.
int os_write_failure(OsWriteFailure* why, const char* file, int err);

// Appends text in text mode (as fopen's "a"), making the file when it is
// missing. 0 written whole; otherwise one of the codes above, the file back
// at its old length (or not made), with `why` filled.
int os_file_append_whole(const char* path, const char* text, size_t size, OsWriteFailure* why);

// Writes a file anew in text mode through "<path>.tmp", which replaces it
// only when written whole. The rename waits as os_file_replace_within. 0
// written; 1 not, the old file untouched, with `why` filled.
int os_file_write_whole(const char* path, const char* text, size_t size, int* wait_ms, OsWriteFailure* why);

struct OsFileMove {
    const char* from;
    const char* to;
};
// Moves each file of the list to its new name, in order, all or none. A file
// that a move replaces is kept as "<name>.old" until every move is done; when
// one fails, what moved goes back and the kept files return, so neither the
// moved files nor the ones they were to replace are lost. A missing `from`
// takes its `to` away with the others, so nothing stale joins them. The
// renames wait as os_file_replace_within. 0 moved; 1 nothing moved, with
// `why` naming the move that failed.
int os_file_move_all(const OsFileMove* moves, int count, int* wait_ms, OsWriteFailure* why);
