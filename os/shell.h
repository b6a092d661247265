// What the program asks of the system shell: the user's documents folder,
// folders and file tests, the running program file, the current folder, and a
// named per-copy lock that the system frees when the process ends.
#pragma once
#include <cstddef>

// 0 and the folder (no trailing separator) in out, or 1 when it is unknown or
// does not fit.
int os_documents_folder(char* out, size_t size);
// 0 when the folder exists afterwards, created now or before.
int os_create_folder(const char* path);
// The file can be opened for reading while others read it too.
bool os_file_exists(const char* name);
// A file or a folder of that name is there.
bool os_path_exists(const char* name);
// A file, not a folder, of that name is there, whoever holds it open.
bool os_name_is_file(const char* name);
// 0 and the full name of the running program file, or 1.
int os_program_file_name(char* out, size_t size);
int os_set_current_folder(const char* path);

enum InstanceLock {
    INSTANCE_LOCK_CREATED = 0,  // nobody held the name: it is ours until we exit
    INSTANCE_LOCK_TAKEN = 1,    // another running process holds it
    INSTANCE_LOCK_FAILED = -1,  // the system could not create it at all
};
// Creates the named lock (on Windows a semaphore of count 1, max 1) and keeps
// it for the life of the process when it is new.
InstanceLock os_create_instance_lock(const char* name);
