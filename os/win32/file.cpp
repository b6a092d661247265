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

static thread_local DWORD last_error;

static int failed() {
    last_error = GetLastError();
    return 1;
}

// A reader that holds the old file open (a viewer, a virus scanner, a
// backup) refuses the rename for as long as it holds it: the rename is tried
// again while the wait lasts, so that a file written just then is not lost.
int os_file_replace_within(const char* from, const char* to, int* wait_ms) {
    constexpr int PAUSE_MS = 50;
    for (;;) {
        if (MoveFileExA(from, to, MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) return 0;
        failed();
        const bool held = last_error == ERROR_ACCESS_DENIED || last_error == ERROR_SHARING_VIOLATION ||
                          last_error == ERROR_LOCK_VIOLATION;
        if (!held || *wait_ms <= 0) return 1;
        const int pause = *wait_ms < PAUSE_MS ? *wait_ms : PAUSE_MS;
        Sleep((DWORD)pause);
        *wait_ms -= pause;
    }
}

int os_file_replace(const char* from, const char* to) {
    int wait_ms = OS_FILE_REPLACE_WAIT_MS;
    return os_file_replace_within(from, to, &wait_ms);
}

int os_file_cut(const char* path, uint64_t size) {
    HANDLE h = CreateFileA(path, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return failed();
    LARGE_INTEGER at;
    at.QuadPart = (LONGLONG)size;
    const bool cut = SetFilePointerEx(h, at, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    if (!cut) failed();
    CloseHandle(h);
    return cut ? 0 : 1;
}

void os_file_error_text(char* out, size_t size) {
    if (size == 0) return;
    DWORD n = FormatMessageA(FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr, last_error,
                             MAKELANGID(LANG_NEUTRAL, SUBLANG_DEFAULT), out, (DWORD)size, nullptr);
    // The system's sentence ends with a full stop and a line end; the
    // caller's text goes on after it.
    while (n > 0 && (out[n - 1] == '\r' || out[n - 1] == '\n' || out[n - 1] == ' ' || out[n - 1] == '.')) --n;
    if (n == 0)
        snprintf(out, size, "system error %lu", (unsigned long)last_error);
    else
        out[n] = 0;
}
