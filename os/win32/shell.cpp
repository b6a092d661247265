/*
 * Wraps the Win32 calls for folders, files, the program's own path and a named lock that tells a
 * first running copy from a later one. The int functions give 0 for success and 1 for failure.
 * Text goes into the caller's buffer, which holds an empty string after a failure if it has room
 * for one.
 */
#include <windows.h>
#include <shlobj.h>

#include <cstring>

#include "os/shell.h"

int os_documents_folder(char* out, size_t size) {
    if (size) out[0] = 0;
    char path[MAX_PATH];
    if (SHGetFolderPathA(nullptr, CSIDL_PERSONAL, nullptr, SHGFP_TYPE_CURRENT, path) != S_OK) return 1;
    size_t len = strlen(path);
    // The terminator needs a place too: with size 10 a path of 9 characters fits and one of 10 is
    // refused.
    if (len == 0 || len >= size) return 1;
    memcpy(out, path, len + 1);
    return 0;
}

int os_create_folder(const char* path) {
    if (CreateDirectoryA(path, nullptr)) return 0;
    // A name that is already there counts as success only if it is a folder.
    if (GetLastError() != ERROR_ALREADY_EXISTS) return 1;
    DWORD attrs = GetFileAttributesA(path);
    return attrs != INVALID_FILE_ATTRIBUTES && (attrs & FILE_ATTRIBUTE_DIRECTORY) ? 0 : 1;
}

bool os_file_exists(const char* name) {
    // The file must open for reading, so a folder gives false here and true in os_path_exists.
    HANDLE h = CreateFileA(name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) return false;
    CloseHandle(h);
    return true;
}

bool os_path_exists(const char* name) { return GetFileAttributesA(name) != INVALID_FILE_ATTRIBUTES; }

bool os_name_is_file(const char* name) {
    const DWORD attributes = GetFileAttributesA(name);
    return attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY);
}

int os_program_file_name(char* out, size_t size) {
    if (size == 0) return 1;
    DWORD n = GetModuleFileNameA(nullptr, out, (DWORD)size);
    // A name that fills the buffer has been cut short.
    if (n == 0 || n >= size) {
        out[0] = 0;
        return 1;
    }
    return 0;
}

int os_set_current_folder(const char* path) { return SetCurrentDirectoryA(path) ? 0 : 1; }

// The handle of a new semaphore is never closed: the system frees the name
// when this process ends, and the number becomes free for the next copy.
InstanceLock os_create_instance_lock(const char* name) {
    HANDLE h = CreateSemaphoreA(nullptr, 1, 1, name);
    if (!h) return INSTANCE_LOCK_FAILED;
    if (GetLastError() == ERROR_ALREADY_EXISTS) {
        // An open handle here would keep the name alive after the first copy ends.
        CloseHandle(h);
        return INSTANCE_LOCK_TAKEN;
    }
    return INSTANCE_LOCK_CREATED;
}
