// make_book [--out FILE] [--weights FILE] [--depth D] [--plies P] [--margin M]
//           [--branch B] [--positions N] [--forced-plies F] [--workers W] [--hash MB]
//           [--cache FILE]
// Builds the opening book from the engine's own analysis. From the start
// position (White to move) every book position gets every move scored by the
// all-scores driver at a fixed depth; the best move and every move within the
// margin of it (at most B of them) are followed, for both colours, up to P
// plies and N positions. Positions are scored by worker processes, each with
// its own engine; the cache file keeps every score, so a build that was cut
// short picks up where it stopped (it is used only with the same depth and
// weights). Prints each level, the totals and the time.
#include <array>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "engine/book.h"
#include "engine/book_build.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/weights.h"
#include "os/clock.h"
#include "tools/worker_process.h"

#ifndef _WIN32
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

// Runs in two roles from one executable. The builder walks the book level by level, while a
// process started with --worker reads task lines on stdin and answers each with a score line.
// build_book_sources hands a whole level to score_level, which fills in the scores the store
// already knows and sends the rest to the workers, or searches them in its own process on Windows.
// New scores go through remember into both the map and the cache file. The weights have to be
// loaded before the cache is opened, because their checksum is part of the cache header.
struct Options {
    std::string out = "data/Velmora.odb";
    std::string weights = "data/weights.bin";
    std::string cache = "build/make_book.cache";
    int depth = 12;
    int hash_mb = 16;
    int workers = 4;
    bool worker = false;
    // The values reach the fields of BookBuildOptions by position, so reordering that struct
    // changes these defaults without any message.
    BookBuildOptions build{20, 10, 2, 8000, 4};
};

static Options opts;

static int usage() {
    fprintf(stderr,
            "usage: make_book [--out FILE] [--weights FILE] [--depth D] [--plies P] [--margin M]\n"
            "                 [--branch B] [--positions N] [--forced-plies F] [--workers W] [--hash MB]\n"
            "                 [--cache FILE]\n");
    return 2;
}

static bool parse_args(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        // This switch takes no value, so it is handled before the test below that demands one.
        if (!strcmp(a, "--worker")) {
            opts.worker = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (!strcmp(a, "--out"))
            opts.out = v;
        else if (!strcmp(a, "--weights"))
            opts.weights = v;
        else if (!strcmp(a, "--cache"))
            opts.cache = v;
        else if (!strcmp(a, "--depth"))
            opts.depth = atoi(v);
        else if (!strcmp(a, "--hash"))
            opts.hash_mb = atoi(v);
        else if (!strcmp(a, "--workers"))
            opts.workers = atoi(v);
        else if (!strcmp(a, "--plies"))
            opts.build.max_plies = atoi(v);
        else if (!strcmp(a, "--margin"))
            opts.build.margin = atoi(v);
        else if (!strcmp(a, "--branch"))
            opts.build.max_branch = atoi(v);
        else if (!strcmp(a, "--positions"))
            opts.build.max_positions = atoi(v);
        else if (!strcmp(a, "--forced-plies"))
            opts.build.forced_plies = atoi(v);
        else
            return false;
    }
    // atoi gives 0 for text that is no number. Where the minimum is 1 that ends in the usage
    // message; where 0 is allowed it counts as a real 0.
    return opts.depth >= 1 && opts.workers >= 1 && opts.build.max_plies >= 0 && opts.build.max_branch >= 1 &&
           opts.build.max_positions >= 1 && opts.build.margin >= 0 && opts.build.forced_plies >= 0;
}

// ---- lines between the builder and its workers, and in the cache ----

static void format_task(char* line, size_t size, const BookTask& t) {
    // Three 64-bit values of at most 16 hex digits, the side, the spaces and the terminator need
    // 62 bytes at most, well within the 128 that the callers supply. parse_task reads the same
    // layout back.
    snprintf(line, size, "%llx %llx %llx %u", (unsigned long long)t.pos.black, (unsigned long long)t.pos.white,
             (unsigned long long)t.pos.kings, (unsigned)t.side);
}

static std::string format_score(const BookScore& s) {
    // Two moves, number 5 worth 30 and number 7 worth -4, become "2 5 30 7 -4". The text serves as
    // a worker's answer and as the tail of a cache line, so a new layout also needs a new cache
    // header.
    std::string line = std::to_string(s.count);
    for (int i = 0; i < s.count; ++i) {
        line += ' ';
        line += std::to_string(s.moves[i].move_index);
        line += ' ';
        line += std::to_string(s.moves[i].value);
    }
    return line;
}

// Reads "count index value ..." from `p`; false on a malformed line.
static bool parse_score(const char* p, BookScore* s) {
    char* end;
    long n = strtol(p, &end, 10);
    // The upper bound limits the writes to moves below. The -1 that a worker sends for a failed
    // search is refused here as well.
    if (end == p || n < 0 || n > MAX_MOVES) return false;
    s->count = (int)n;
    for (int i = 0; i < s->count; ++i) {
        p = end;
        s->moves[i].move_index = (i32)strtol(p, &end, 10);
        // An end pointer that has not moved means the numbers ran out before the count was
        // reached. By then *s is partly overwritten, so a caller must not use it after false.
        if (end == p) return false;
        p = end;
        s->moves[i].value = (i32)strtol(p, &end, 10);
        if (end == p) return false;
    }
    return true;
}

static bool parse_task(const char* p, BookTask* t, const char** rest) {
    unsigned long long b, w, k;
    unsigned side;
    int used = 0;
    // %n stores the number of characters read but is not counted in the result, so success is 4
    // although five arguments are filled.
    if (sscanf(p, "%llx %llx %llx %u%n", &b, &w, &k, &side, &used) != 4 || side > 1) return false;
    t->pos = Position{b, w, k};
    t->side = side;
    // In a cache line this is where the score begins. The worker passes null because nothing
    // follows the task on its line.
    if (rest) *rest = p + used;
    return true;
}

// Both roles go through this: a worker needs the engine for its searches, the builder needs the
// weights for the cache checksum. Errors go to stderr because a worker's stdout carries its
// answers.
static bool set_up_engine() {
    init_popcount();
    init_search_threads();
    if (load_weights_file(opts.weights.c_str()) != 0) {
        fprintf(stderr, "make_book: cannot load the weights file %s\n", opts.weights.c_str());
        return false;
    }
    set_hashtable_mb((u32)opts.hash_mb);
    return true;
}

// Serves tasks until stdin ends or a line is not a valid task, such as the "quit" from
// retire_worker. Each task gets exactly one line in reply, even when its search fails, because the
// builder waits for that line.
static int worker_main() {
    if (!set_up_engine()) return 1;
    char line[256];
    BookScore score;
    while (fgets(line, sizeof line, stdin)) {
        BookTask t;
        if (strncmp(line, "task ", 5) != 0 || !parse_task(line + 5, &t, nullptr)) break;
        if (score_book_position(t.pos, t.side, opts.depth, &score) != 0) score.count = -1;
        printf("%s\n", score.count < 0 ? "-1" : format_score(score).c_str());
        // Output that does not go to a terminal is held back in blocks. Without the flush the
        // builder would wait for an answer still sitting in this process.
        fflush(stdout);
    }
    return 0;
}

// ---- the cache of scored positions ----

struct ScoreStore {
    // Holds the scores read from the cache file and those of this run, so a position that turns up
    // again at a later ply is not searched twice.
    std::map<std::array<u64, 4>, BookScore> known;
    // Null when the cache cannot be written; the build then relies on the map alone.
    FILE* file = nullptr;
    int reused = 0, searched = 0;
};

// The side is part of the key because the same pieces get a different score when the other side is
// to move.
static std::array<u64, 4> key_of(const BookTask& t) { return {t.pos.black, t.pos.white, t.pos.kings, t.side}; }

static u32 weights_crc() {
    // The weights are identified by content, so new weights saved under the old file name still
    // make the cache stale.
    return crc32_bytes(&weights, sizeof(WeightsImage));
}

static void open_cache(ScoreStore& store) {
    char head[128];
    snprintf(head, sizeof head, "make_book cache depth %d weights %08x\n", opts.depth, (unsigned)weights_crc());
    FILE* f = fopen(opts.cache.c_str(), "r");
    bool same = false;
    if (f) {
        char line[4096];
        // The whole header line must match, depth and checksum included. The hash size is not in
        // it, so a run with another --hash still uses the cache.
        same = fgets(line, sizeof line, f) && !strcmp(line, head);
        while (same && fgets(line, sizeof line, f)) {
            BookTask t;
            BookScore s;
            const char* rest;
            // A line that does not parse is passed over and its position is searched again. If a
            // position is listed twice, the later line wins.
            if (parse_task(line, &t, &rest) && parse_score(rest, &s)) store.known[key_of(t)] = s;
        }
        fclose(f);
    }
    // A matching file is kept and extended. In the other case it is emptied, which discards scores
    // made with another depth or other weights.
    store.file = fopen(opts.cache.c_str(), same ? "a" : "w");
    if (!store.file) {
        fprintf(stderr, "make_book: cannot write the cache %s; going on without it\n", opts.cache.c_str());
        return;
    }
    if (!same) fputs(head, store.file);
    if (!store.known.empty()) printf("cache %s: %zu positions already scored\n", opts.cache.c_str(), store.known.size());
}

static void remember(ScoreStore& store, const BookTask& t, const BookScore& s) {
    store.known[key_of(t)] = s;
    ++store.searched;
    if (!store.file) return;
    char line[128];
    format_task(line, sizeof line, t);
    fprintf(store.file, "%s %s\n", line, format_score(s).c_str());
    fflush(store.file);
}

// ---- scoring a level ----

#ifndef _WIN32
struct Worker {
    pid_t pid = -1;
    FILE* to = nullptr;
    FILE* from = nullptr;
    // An index into the tasks and scores of the current level, or -1 while the worker is idle.
    int busy = -1;  // the task being scored
};

static bool spawn_worker(Worker& w, int argc, char** argv) {
    w.busy = -1;
    return spawn_worker_process(argc, argv, &w.pid, &w.to, &w.from);
}

// The worker finishes any search in progress, then reads "quit" or the end of its input and leaves
// its loop. Its input must therefore be closed before waitpid, which blocks until the process is
// gone. The fields are reset, so a second call does nothing.
static void retire_worker(Worker& w) {
    if (w.to) {
        fputs("quit\n", w.to);
        fclose(w.to);
    }
    if (w.from) fclose(w.from);
    w.to = w.from = nullptr;
    if (w.pid > 0) waitpid(w.pid, nullptr, 0);
    w.pid = -1;
}

struct WorkerPool {
    std::vector<Worker> workers;
    int argc;
    char** argv;
};

// Each score goes into the cache as it arrives, so a build cut short loses
// only the positions being searched.
static int score_in_workers(WorkerPool& pool, ScoreStore& store, const std::vector<int>& todo, const BookTask* tasks,
                            BookScore* scores) {
    size_t next = 0;
    int running = 0;
    // Gives the next open task to an idle worker, or leaves it idle when none remain. A worker
    // never holds two tasks: a second answer could already lie in the stdio buffer of w.from,
    // where poll does not see it.
    auto give = [&](Worker& w) {
        if (next >= todo.size()) return;
        w.busy = todo[next++];
        char line[128];
        format_task(line, sizeof line, tasks[w.busy]);
        fprintf(w.to, "task %s\n", line);
        fflush(w.to);
        ++running;
    };
    for (Worker& w : pool.workers) give(w);
    while (running > 0) {
        std::vector<pollfd> fds;
        // Filled in the order of pool.workers, so fds[i] belongs to worker i in the loop below.
        for (Worker& w : pool.workers) fds.push_back(pollfd{fileno(w.from), POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        for (size_t i = 0; i < pool.workers.size(); ++i) {
            Worker& w = pool.workers[i];
            // A hangup or an error also counts as ready. The read then fails and ends the build,
            // where ignoring it would mean waiting for ever on a dead worker.
            if (w.busy < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            char line[4096];
            --running;
            if (!fgets(line, sizeof line, w.from) || !parse_score(line, &scores[w.busy]) || scores[w.busy].count < 0) {
                fprintf(stderr, "make_book: a worker failed on a position\n");
                // Other workers may still be searching at this point; main retires them after the
                // failure has come back through build_book_sources.
                return 1;
            }
            remember(store, tasks[w.busy], scores[w.busy]);
            w.busy = -1;
            give(w);
        }
    }
    return 0;
}
#endif

struct BuildContext {
    ScoreStore store;
#ifndef _WIN32
    WorkerPool pool;
#endif
    u32 start_ms;
};

static int score_level(const BookTask* tasks, int count, BookScore* scores, void* arg) {
    BuildContext* c = (BuildContext*)arg;
    std::vector<int> todo;
    for (int i = 0; i < count; ++i) {
        auto found = c->store.known.find(key_of(tasks[i]));
        if (found != c->store.known.end()) {
            scores[i] = found->second;
            ++c->store.reused;
        } else {
            todo.push_back(i);
        }
    }
#ifndef _WIN32
    return score_in_workers(c->pool, c->store, todo, tasks, scores);
#else
    for (int i : todo) {
        if (score_book_position(tasks[i].pos, tasks[i].side, opts.depth, &scores[i]) != 0) return 1;
        remember(c->store, tasks[i], scores[i]);
    }
    return 0;
#endif
}

static void print_level(int ply, int level_size, int total, void* arg) {
    BuildContext* c = (BuildContext*)arg;
    printf("ply %2d: %6d positions, %7d in all, %7.1f s\n", ply, level_size, total,
           (os_tick_ms() - c->start_ms) / 1000.0);
    fflush(stdout);
}

int main(int argc, char** argv) {
    if (!parse_args(argc, argv)) return usage();
    if (opts.worker) return worker_main();
    if (!set_up_engine()) return 1;

    static BuildContext context;
    context.start_ms = os_tick_ms();
    open_cache(context.store);
#ifndef _WIN32
    // Every worker is started before the first level and lives through the whole build, so the
    // weights are loaded once per process and not once per level.
    context.pool = WorkerPool{std::vector<Worker>(opts.workers), argc, argv};
    for (Worker& w : context.pool.workers)
        if (!spawn_worker(w, argc, argv)) {
            fprintf(stderr, "make_book: cannot start a worker\n");
            return 1;
        }
#else
    opts.workers = 1;
#endif
    printf("depth %d, plies %d (+%d through forced captures), margin %d, branch %d, at most %d positions, %d workers\n",
           opts.depth, opts.build.max_plies, opts.build.forced_plies, opts.build.margin, opts.build.max_branch,
           opts.build.max_positions, opts.workers);

    std::vector<BookSource> sources;
    int failed =
        build_book_sources(start_position(), WHITE, opts.build, score_level, print_level, &context, &sources);
#ifndef _WIN32
    // This also runs after a failed build, so no child process is left behind.
    for (Worker& w : context.pool.workers) retire_worker(w);
#endif
    if (context.store.file) fclose(context.store.file);
    if (failed) return 1;

    int written = write_opening_book(opts.out.c_str(), sources.data(), (int)sources.size(), 0);
    if (written != BOOK_WRITE_OK) {
        fprintf(stderr, "make_book: cannot write %s (error %d)\n", opts.out.c_str(), written);
        return 1;
    }
    int with_second = 0;
    for (const BookSource& s : sources) with_second += s.second != BOOK_NO_SECOND;
    printf("book %s: %zu positions, %d with a second move; %d searched, %d from the cache; %.1f s\n",
           opts.out.c_str(), sources.size(), with_second, context.store.searched, context.store.reused,
           (os_tick_ms() - context.start_ms) / 1000.0);
    return 0;
}
