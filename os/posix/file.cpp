#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/file.h"

// A plain open of a FIFO waits for a writer, for ever if none comes; opened
// without waiting, anything but a regular file is refused before it is read.
// Windows refuses to open a folder as a file; the same happens here.
static int open_regular(const char* path, int* fd_out) {
    *fd_out = -1;
    int fd = open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return errno == EACCES || errno == EPERM ? OS_FILE_NO_ACCESS : OS_FILE_NOT_FOUND;
    struct stat st;
    int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 || fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return OS_FILE_NOT_FOUND;
    }
    *fd_out = fd;
    return OS_FILE_OK;
}

int os_file_open_read(const char* path, OsFile* file) {
    int fd;
    int rc = open_regular(path, &fd);
    file->handle = fd;
    return rc;
}

FILE* os_file_open_stream(const char* path, const char* mode) {
    int fd;
    if (open_regular(path, &fd) != OS_FILE_OK) return nullptr;
    FILE* f = fdopen(fd, mode);
    if (!f) close(fd);
    return f;
}

bool os_file_is_open(const OsFile* file) {
    return file->handle >= 0;
}

int os_file_size(const OsFile* file, uint64_t* size) {
    *size = 0;
    if (file->handle < 0) return OS_FILE_NOT_OPEN;
    struct stat st;
    if (fstat((int)file->handle, &st) != 0) return OS_FILE_IO_ERROR;
    *size = (uint64_t)st.st_size;
    return OS_FILE_OK;
}

int64_t os_file_read_at(const OsFile* file, uint64_t offset, void* buffer, size_t count) {
    if (file->handle < 0 || offset > (uint64_t)INT64_MAX) return -1;
    // pread may return less than asked before the end of the file; keep
    // reading until the count is met or the file ends.
    char* out = (char*)buffer;
    size_t done = 0;
    while (done < count) {
        size_t piece = count - done;
        if (piece > ((size_t)1 << 30)) piece = (size_t)1 << 30;
        ssize_t n = pread((int)file->handle, out + done, piece, (off_t)(offset + done));
        if (n < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (n == 0) break;
        done += (size_t)n;
    }
    return (int64_t)done;
}

void os_file_close(OsFile* file) {
    if (file->handle >= 0) close((int)file->handle);
    file->handle = -1;
}

static thread_local int last_error;

static int failed() {
    last_error = errno;
    return 1;
}

// Nothing holds a file against a rename here: there is nothing to wait for.
int os_file_replace_within(const char* from, const char* to, int*) {
    return std::rename(from, to) == 0 ? 0 : failed();
}

int os_file_replace(const char* from, const char* to) {
    int wait_ms = 0;
    return os_file_replace_within(from, to, &wait_ms);
}

int os_file_cut(const char* path, uint64_t size) {
    return truncate(path, (off_t)size) == 0 ? 0 : failed();
}

void os_file_error_text(char* out, size_t size) {
    snprintf(out, size, "%s", strerror(last_error));
}
