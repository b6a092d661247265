#include <windows.h>
// After windows.h.
#include <io.h>

#include "os/file.h"

static HANDLE file_handle(const OsFile* file) {
    return (HANDLE)file->handle;
}

int os_file_open_read(const char* path, OsFile* file) {
    file->handle = -1;
    HANDLE h = CreateFileA(path, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_READONLY, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
        DWORD err = GetLastError();
        // A folder is refused with "access denied"; it is not a file to be found.
        DWORD attributes = GetFileAttributesA(path);
        if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY))
            return OS_FILE_NOT_FOUND;
        return err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION ? OS_FILE_NO_ACCESS
                                                                            : OS_FILE_NOT_FOUND;
    }
    if (GetFileType(h) != FILE_TYPE_DISK) {  // a pipe or a device, not a file
        CloseHandle(h);
        return OS_FILE_NOT_FOUND;
    }
    file->handle = (intptr_t)h;
    return OS_FILE_OK;
}

FILE* os_file_open_stream(const char* path, const char* mode) {
    DWORD attributes = GetFileAttributesA(path);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return nullptr;
    FILE* f = fopen(path, mode);
    if (!f) return nullptr;
    // A pipe or a device named like a file is no file to read whole.
    HANDLE h = (HANDLE)_get_osfhandle(_fileno(f));
    if (h == INVALID_HANDLE_VALUE || GetFileType(h) != FILE_TYPE_DISK) {
        fclose(f);
        return nullptr;
    }
    return f;
}

bool os_file_is_open(const OsFile* file) {
    return file->handle != -1;
}

int os_file_size(const OsFile* file, uint64_t* size) {
    *size = 0;
    if (file->handle == -1) return OS_FILE_NOT_OPEN;
    LARGE_INTEGER n;
    if (!GetFileSizeEx(file_handle(file), &n)) return OS_FILE_IO_ERROR;
    *size = (uint64_t)n.QuadPart;
    return OS_FILE_OK;
}

int64_t os_file_read_at(const OsFile* file, uint64_t offset, void* buffer, size_t count) {
    if (file->handle == -1 || offset > (uint64_t)INT64_MAX) return -1;
    // One ReadFile moves at most a DWORD of bytes; the offset travels in the
    // OVERLAPPED record, so no shared file position is involved.
    char* out = (char*)buffer;
    size_t done = 0;
    while (done < count) {
        size_t rest = count - done;
        DWORD piece = rest > ((size_t)1 << 30) ? (DWORD)1 << 30 : (DWORD)rest;
        uint64_t at = offset + done;
        OVERLAPPED ov = {};
        ov.Offset = (DWORD)at;
        ov.OffsetHigh = (DWORD)(at >> 32);
        DWORD n = 0;
        if (!ReadFile(file_handle(file), out + done, piece, &n, &ov)) {
            if (GetLastError() == ERROR_HANDLE_EOF) break;
            return -1;
        }
        if (n == 0) break;
        done += n;
    }
    return (int64_t)done;
}

void os_file_close(OsFile* file) {
    if (file->handle != -1) CloseHandle(file_handle(file));
    file->handle = -1;
}

// A reader that holds the old file open (a viewer, a virus scanner, a
// backup) refuses the replace for as long as it holds it: the replace is
// tried again for about a second before it counts as failed, so that a
// score written just then is not lost.
int os_file_replace(const char* from, const char* to) {
    constexpr int TRIES = 20;
    constexpr DWORD PAUSE_MS = 50;
    for (int attempt = 1;; ++attempt) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
        const DWORD err = GetLastError();
        const bool held = err == ERROR_ACCESS_DENIED || err == ERROR_SHARING_VIOLATION || err == ERROR_LOCK_VIOLATION;
        if (!held || attempt == TRIES) return 1;
        Sleep(PAUSE_MS);
    }
}
