#include "os/file_write.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <vector>

#include "os/file.h"
#include "os/shell.h"

int os_write_failure(OsWriteFailure* why, const char* file, int err) {
    snprintf(why->file, sizeof why->file, "%s", file);
    why->target[0] = 0;
    snprintf(why->reason, sizeof why->reason, "%s", strerror(err ? err : EIO));
    return OS_WRITE_FAILED;
}

static void move_failed(OsWriteFailure* why, const char* from, const char* to) {
    snprintf(why->file, sizeof why->file, "%s", from);
    snprintf(why->target, sizeof why->target, "%s", to);
    os_file_error_text(why->reason, sizeof why->reason);
}

// Writes all of the text and closes the file; the first errno on failure, 0
// when every byte reached the file.
static int write_and_close(FILE* f, const char* text, size_t size) {
    int err = 0;
    if (fwrite(text, 1, size, f) != size) err = errno ? errno : EIO;
    if (fflush(f) != 0 && err == 0) err = errno ? errno : EIO;
    if (fclose(f) != 0 && err == 0) err = errno ? errno : EIO;
    return err;
}

int os_file_append_whole(const char* path, const char* text, size_t size, OsWriteFailure* why) {
    const bool existed = os_name_is_file(path);
    errno = 0;
    FILE* f = fopen(path, "a");
    if (!f) {
        os_write_failure(why, path, errno);
        return OS_WRITE_NOT_OPENED;
    }
    long before = 0;
    if (fseek(f, 0, SEEK_END) != 0 || (before = ftell(f)) < 0) {
        const int err = errno ? errno : EIO;
        fclose(f);
        return os_write_failure(why, path, err);
    }
    errno = 0;
    const int err = write_and_close(f, text, size);
    if (err == 0) return 0;
    // What was written of the text would run into the next one appended.
    if (!existed && before == 0)
        remove(path);
    else
        os_file_cut(path, (uint64_t)before);
    return os_write_failure(why, path, err);
}

int os_file_write_whole(const char* path, const char* text, size_t size, int* wait_ms, OsWriteFailure* why) {
    char temporary[sizeof why->file];
    snprintf(temporary, sizeof temporary, "%s.tmp", path);
    errno = 0;
    FILE* f = fopen(temporary, "w");
    // The user knows the file, not the name it is written under.
    if (!f) return os_write_failure(why, path, errno);
    errno = 0;
    const int err = write_and_close(f, text, size);
    if (err != 0) {
        remove(temporary);
        return os_write_failure(why, path, err);
    }
    if (os_file_replace_within(temporary, path, wait_ms) != 0) {
        move_failed(why, temporary, path);
        remove(temporary);
        return 1;
    }
    return 0;
}

namespace {
struct MoveStep {
    bool set_aside = false;  // `to` was kept as its ".old" name
    bool moved = false;      // `from` is at `to`
    char old_name[sizeof(OsWriteFailure::file)] = {};
};
}  // namespace

// Puts back the steps done so far, the last first. Each rename back gets a
// try even when the wait is used up: it undoes a rename that just worked.
static void undo_moves(const OsFileMove* moves, std::vector<MoveStep>& steps, int done, int* wait_ms) {
    for (int i = done - 1; i >= 0; --i) {
        int wait = *wait_ms > 0 ? *wait_ms : 0;
        if (steps[i].moved) os_file_replace_within(moves[i].to, moves[i].from, &wait);
        if (steps[i].set_aside) os_file_replace_within(steps[i].old_name, moves[i].to, &wait);
        *wait_ms = wait;
    }
}

int os_file_move_all(const OsFileMove* moves, int count, int* wait_ms, OsWriteFailure* why) {
    std::vector<MoveStep> steps((size_t)(count > 0 ? count : 0));
    for (int i = 0; i < count; ++i) {
        MoveStep& s = steps[i];
        snprintf(s.old_name, sizeof s.old_name, "%s.old", moves[i].to);
        if (os_name_is_file(moves[i].to)) {
            if (os_file_replace_within(moves[i].to, s.old_name, wait_ms) != 0) {
                move_failed(why, moves[i].to, s.old_name);
                undo_moves(moves, steps, i, wait_ms);
                return 1;
            }
            s.set_aside = true;
        }
        if (os_name_is_file(moves[i].from)) {
            if (os_file_replace_within(moves[i].from, moves[i].to, wait_ms) != 0) {
                move_failed(why, moves[i].from, moves[i].to);
                undo_moves(moves, steps, i + 1, wait_ms);
                return 1;
            }
            s.moved = true;
        }
    }
    for (int i = 0; i < count; ++i)
        if (steps[i].set_aside) remove(steps[i].old_name);
    return 0;
}
