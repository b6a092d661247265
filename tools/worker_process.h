// The tools' worker processes: a copy of the running program started with
// "--worker", talking over its standard input and output (POSIX only).
#pragma once
#ifndef _WIN32
#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cstdio>
#include <vector>

// Starts the worker; `to` writes its input, `from` reads its output. Returns
// false when no process or pipe could be had.
inline bool spawn_worker_process(int argc, char** argv, pid_t* pid, FILE** to, FILE** from) {
    // Close-on-exec: a later worker must not hold an earlier one's pipes,
    // or that one never sees the end of its input.
    int in[2], out[2];
    if (pipe2(in, O_CLOEXEC) || pipe2(out, O_CLOEXEC)) return false;
    pid_t child = fork();
    if (child < 0) return false;
    if (child == 0) {
        dup2(in[0], 0);
        dup2(out[1], 1);
        close(in[0]);
        close(in[1]);
        close(out[0]);
        close(out[1]);
        std::vector<char*> args(argv, argv + argc);
        args.push_back((char*)"--worker");
        args.push_back(nullptr);
        execv("/proc/self/exe", args.data());
        execvp(argv[0], args.data());
        _exit(127);
    }
    close(in[0]);
    close(out[1]);
    *pid = child;
    *to = fdopen(in[1], "w");
    *from = fdopen(out[0], "r");
    return *to && *from;
}
#endif
