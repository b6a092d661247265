#include "os/shell.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

static bool is_folder(const char* path) {
    struct stat st;
    return stat(path, &st) == 0 && S_ISDIR(st.st_mode);
}

static int copy_fitting(char* out, size_t size, const char* text) {
    size_t len = strlen(text);
    if (len >= size) return 1;
    memcpy(out, text, len + 1);
    return 0;
}

// $HOME/Documents when that folder exists, else $HOME itself.
int os_documents_folder(char* out, size_t size) {
    if (size) out[0] = 0;
    const char* home = getenv("HOME");
    if (!home || !*home) return 1;
    size_t len = strlen(home);
    while (len > 1 && home[len - 1] == '/') --len;
    char candidate[4096];
    int n = snprintf(candidate, sizeof candidate, "%.*s/Documents", (int)len, home);
    if (n > 0 && (size_t)n < sizeof candidate && is_folder(candidate)) return copy_fitting(out, size, candidate);
    if (len >= size) return 1;
    memcpy(out, home, len);
    out[len] = 0;
    return 0;
}

int os_create_folder(const char* path) {
    if (mkdir(path, 0777) == 0) return 0;
    return errno == EEXIST && is_folder(path) ? 0 : 1;
}

// A folder opens for reading on POSIX but not on Windows; refuse it here too
// so both answer alike.
bool os_file_exists(const char* name) {
    int fd = open(name, O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool regular = fstat(fd, &st) == 0 && !S_ISDIR(st.st_mode);
    close(fd);
    return regular;
}

bool os_path_exists(const char* name) {
    struct stat st;
    return stat(name, &st) == 0;
}

bool os_name_is_file(const char* name) {
    struct stat st;
    return stat(name, &st) == 0 && !S_ISDIR(st.st_mode);
}

int os_program_file_name(char* out, size_t size) {
    if (size == 0) return 1;
    ssize_t n = readlink("/proc/self/exe", out, size);
    if (n <= 0 || (size_t)n >= size) {
        out[0] = 0;
        return 1;
    }
    out[n] = 0;
    return 0;
}

int os_set_current_folder(const char* path) { return chdir(path) == 0 ? 0 : 1; }

// A lock file held with flock: the kernel drops the lock when the process
// dies however it ends, which a named POSIX semaphore would not. The file lives
// in $TMPDIR (else /tmp), so each test can give its processes a private set.
InstanceLock os_create_instance_lock(const char* name) {
    const char* dir = getenv("TMPDIR");
    if (!dir || !*dir) dir = "/tmp";
    char path[4096];
    int n = snprintf(path, sizeof path, "%s/%s.lock", dir, name);
    if (n < 0 || (size_t)n >= sizeof path) return INSTANCE_LOCK_FAILED;
    int fd = open(path, O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) return INSTANCE_LOCK_FAILED;
    if (flock(fd, LOCK_EX | LOCK_NB) == 0) return INSTANCE_LOCK_CREATED;  // fd stays open
    int err = errno;
    close(fd);
    return err == EWOULDBLOCK ? INSTANCE_LOCK_TAKEN : INSTANCE_LOCK_FAILED;
}
