// Read-only files opened for shared reading and read at explicit 64-bit
// offsets, so threads can read one handle without a shared file position; and
// the rename that puts a finished file in place of an old one.
#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdio>

struct OsFile {
    intptr_t handle;  // platform handle; -1 when not open
};

constexpr int OS_FILE_OK = 0;
constexpr int OS_FILE_NOT_FOUND = 1;   // missing, or not a regular file
constexpr int OS_FILE_NO_ACCESS = 2;
constexpr int OS_FILE_IO_ERROR = 3;
constexpr int OS_FILE_NOT_OPEN = 4;

// On failure the handle is -1 and the result tells why. Only a regular file
// opens: a folder, a pipe or a device is refused at once, never waited on.
int os_file_open_read(const char* path, OsFile* file);
// The same rule for a stdio stream opened for reading ("r" or "rb"); null
// when the path names no regular file or it cannot be opened.
FILE* os_file_open_stream(const char* path, const char* mode);
bool os_file_is_open(const OsFile* file);
int os_file_size(const OsFile* file, uint64_t* size);
// Reads up to count bytes at offset; returns the bytes read, fewer only where
// the file ends (0 at or past its end), or -1 on a read error.
int64_t os_file_read_at(const OsFile* file, uint64_t offset, void* buffer, size_t count);
void os_file_close(OsFile* file);

// Renames `from` to `to`, replacing a file of that name in one step, so a
// reader finds the old file or the new one and never a half-written one.
// 0 on success. Windows refuses while another process holds either file
// open; the rename is then tried again for OS_FILE_REPLACE_WAIT_MS.
constexpr int OS_FILE_REPLACE_WAIT_MS = 950;
int os_file_replace(const char* from, const char* to);
// The same, trying again for at most *wait_ms in all and taking the time
// waited from it, so that the renames of one task share one wait.
int os_file_replace_within(const char* from, const char* to, int* wait_ms);
// Cuts a file back to `size` bytes, taking off what a failed append wrote.
// 0 on success.
int os_file_cut(const char* path, uint64_t size);
// The system's words for why the last rename or cut of this thread failed.
void os_file_error_text(char* out, size_t size);
