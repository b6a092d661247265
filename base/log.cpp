#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/fen.h"
#include "os/clock.h"
#include "os/file.h"
#include "os/thread.h"

// One line's or block's run of fast copies.
struct RepeatRun {
    std::string shape;      // a line with every run of digits as one '#', a block as it is; empty: a free slot
    std::string previous;   // the copy before, written or counted
    std::string last_copy;  // the last copy counted, for the count line
    bool block;             // a run of blocks, which a block written leaves going
    int copies;             // copies in this run, written or counted
    u32 counted;            // copies counted since the last line written for the run
    u32 last_copy_ms;
    u32 gap_ms;             // the gap after the last copy that ends the run
    u32 last_written_ms;    // the last copy or count written
};

// A thread's line written in pieces, waiting for its line end.
struct HeldPiece {
    bool used;
    u32 thread;
    u32 last_part_ms;
    std::string text;
};

struct LogState {
    char file_name[LOG_FILE_NAME_SIZE];
    char old_name[LOG_FILE_NAME_SIZE + 4];  // the file name with "-old" before its extension
    // Guards the runs and the pieces and orders the writes, so that a count
    // line comes out where its run ends.
    std::mutex lock;
    RepeatRun runs[LOG_REPEAT_LINES];
    HeldPiece pieces[LOG_HELD_PIECES];
    // Runs with a count not yet written, and pieces held: let the timer's
    // flush pass by.
    std::atomic<int> counting{0};
    std::atomic<int> holding{0};
    // The thread whose last block was a copy counted: the lines of its
    // search that follow the block are counted with it.
    bool search_counted = false;
    u32 search_thread = 0;
    u32 (*clock)() = nullptr;
    u64 size_limit = 0;  // 0: LOG_FILE_LIMIT
};

static LogState state;
static std::atomic<LogSink> sink{nullptr};

static u32 now_ms() { return state.clock ? state.clock() : os_tick_ms(); }

// The file that has reached the limit becomes the old copy, in place of the
// one before, and a new file says where its earlier lines went. Where the
// old copy cannot be made, the file is emptied all the same: the log's size
// stays bounded whatever comes.
static FILE* start_anew(FILE* f, long size) {
    fclose(f);
    const bool kept = os_file_replace(state.file_name, state.old_name) == 0;
    f = fopen(state.file_name, "w");
    if (!f) return nullptr;
    if (kept)
        fprintf(f, "The log reached %ld bytes: the earlier lines are in %s\n", size, state.old_name);
    else
        fprintf(f, "The log reached %ld bytes: the earlier lines could not be kept in %s\n", size, state.old_name);
    return f;
}

// Every write reaches the file as whole lines, ending with a line end. The
// size is the file's end, found with the handle the write opens anyway.
static void write_raw(const char* text, size_t length) {
    if (!state.file_name[0] || length == 0) return;
    FILE* f = fopen(state.file_name, "a");
    if (!f) return;
    const long size = fseek(f, 0, SEEK_END) == 0 ? ftell(f) : -1;
    const u64 limit = state.size_limit ? state.size_limit : LOG_FILE_LIMIT;
    if (size > 0 && (u64)size >= limit && !(f = start_anew(f, size))) return;
    fwrite(text, 1, length, f);
    fclose(f);
}

// "-old" before the extension of the file's own name, or at its end.
static void name_old_copy(const char* name) {
    const char* base = name;
    for (const char* p = name; *p; ++p)
        if (*p == '/' || *p == '\\') base = p + 1;
    const char* dot = strrchr(base, '.');
    const size_t stem = dot && dot != base ? (size_t)(dot - name) : strlen(name);
    snprintf(state.old_name, sizeof state.old_name, "%.*s-old%s", (int)stem, name, name + stem);
}

static void forget_runs() {
    for (RepeatRun& r : state.runs) r = RepeatRun{};
    state.counting.store(0);
    state.search_counted = false;
}

static void write_count(RepeatRun& r, u32 now) {
    if (r.counted == 0) return;
    char head[32];
    snprintf(head, sizeof head, "(%u more %s) ", (unsigned)r.counted, r.counted == 1 ? "time" : "times");
    std::string line = head + r.last_copy;
    write_raw(line.data(), line.size());
    r.counted = 0;
    r.last_written_ms = now;
    state.counting.fetch_sub(1);
}

static void end_line_runs(u32 now) {
    for (RepeatRun& r : state.runs) {
        if (r.block) continue;
        write_count(r, now);
        r = RepeatRun{};
    }
}

static bool is_digit(char c) { return c >= '0' && c <= '9'; }

static std::string shape_of(const char* text, size_t length) {
    std::string shape;
    shape.reserve(length);
    for (size_t i = 0; i < length; ++i) {
        if (!is_digit(text[i]))
            shape += text[i];
        else if (i == 0 || !is_digit(text[i - 1]))
            shape += '#';
    }
    return shape;
}

// The run of this shape; else a free slot, else the one whose last copy is
// the oldest, whose count is written first.
static RepeatRun& run_for(const std::string& shape, u32 now) {
    for (RepeatRun& r : state.runs)
        if (r.shape == shape) return r;
    RepeatRun* slot = nullptr;
    for (RepeatRun& r : state.runs) {
        if (r.shape.empty()) return r;
        if (!slot || now - r.last_copy_ms > now - slot->last_copy_ms) slot = &r;
    }
    write_count(*slot, now);
    *slot = RepeatRun{};
    return *slot;
}

// Whole lines, one or a block of several, from the thread given.
static void write_lines(const char* text, size_t length, u32 now, u32 thread) {
    const bool block = memchr(text, '\n', length - 1) != nullptr;
    const bool of_counted_search = !block && state.search_counted && state.search_thread == thread;
    std::string shape = block ? std::string(text, length) : shape_of(text, length);
    RepeatRun& r = run_for(shape, now);
    const u32 gap = block || of_counted_search ? LOG_SEARCH_REPEAT_GAP_MS : LOG_REPEAT_GAP_MS;
    if (r.shape.empty() || now - r.last_copy_ms >= gap) {
        // A new run: its first copies are written as usual.
        write_count(r, now);
        r.shape = std::move(shape);
        r.block = block;
        r.copies = 0;
    }
    r.last_copy_ms = now;
    r.gap_ms = gap;
    ++r.copies;
    const bool same_as_before = r.previous.size() == length && memcmp(r.previous.data(), text, length) == 0;
    r.previous.assign(text, length);
    const bool written = block ? r.copies <= LOG_BLOCK_REPEATS_WRITTEN
                               : !of_counted_search && (r.copies <= LOG_REPEATS_WRITTEN ||
                                                        (!same_as_before && r.copies <= LOG_ALIKE_WRITTEN));
    if (written) {
        if (block) {
            end_line_runs(now);
            if (state.search_thread == thread) state.search_counted = false;
        }
        write_raw(text, length);
        r.last_written_ms = now;
        return;
    }
    if (block) {
        state.search_counted = true;
        state.search_thread = thread;
    }
    if (r.counted++ == 0) state.counting.fetch_add(1);
    r.last_copy.assign(text, length);
    if (now - r.last_written_ms >= LOG_COUNT_INTERVAL_MS) write_count(r, now);
}

static HeldPiece* piece_of(u32 thread) {
    for (HeldPiece& p : state.pieces)
        if (p.used && p.thread == thread) return &p;
    return nullptr;
}

static void release_piece(HeldPiece& p) {
    p = HeldPiece{};
    state.holding.fetch_sub(1);
}

// A piece whose line end has not come: written with one, so that the next
// line of any thread starts a line of its own.
static void write_out_piece(HeldPiece& p, u32 now) {
    std::string line = std::move(p.text);
    line += '\n';
    const u32 thread = p.thread;
    release_piece(p);
    write_lines(line.data(), line.size(), now, thread);
}

static void hold_piece(u32 thread, const char* text, size_t length, u32 now) {
    HeldPiece* p = piece_of(thread);
    if (!p) {
        HeldPiece* longest = nullptr;
        for (HeldPiece& q : state.pieces) {
            if (!q.used) {
                p = &q;
                break;
            }
            if (!longest || now - q.last_part_ms > now - longest->last_part_ms) longest = &q;
        }
        if (!p) {
            write_out_piece(*longest, now);
            p = longest;
        }
        p->used = true;
        p->thread = thread;
        state.holding.fetch_add(1);
    }
    p->text.append(text, length);
    p->last_part_ms = now;
}

static void log_write(const char* text, size_t length) {
    if (length == 0) return;
    if (LogSink f = sink.load()) f(text, length);
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.file_name[0]) return;
    const u32 now = now_ms();
    const u32 thread = os_current_thread_id();
    size_t whole = length;
    while (whole > 0 && text[whole - 1] != '\n') --whole;
    if (whole > 0) {
        if (HeldPiece* p = piece_of(thread)) {
            std::string lines = std::move(p->text);
            lines.append(text, whole);
            release_piece(*p);
            write_lines(lines.data(), lines.size(), now, thread);
        } else {
            write_lines(text, whole, now, thread);
        }
    }
    if (whole < length) hold_piece(thread, text + whole, length - whole, now);
}

void set_log_file(const char* name) {
    std::lock_guard<std::mutex> hold(state.lock);
    const u32 now = now_ms();
    for (HeldPiece& p : state.pieces)
        if (p.used) write_out_piece(p, now);
    snprintf(state.file_name, sizeof state.file_name, "%s", name ? name : "");
    name_old_copy(state.file_name);
    forget_runs();
}

const char* log_file() { return state.file_name; }

void log_printf(const char* format, ...) {
    if (!format) return;
    char small[512];
    va_list args;
    va_start(args, format);
    int n = vsnprintf(small, sizeof small, format, args);
    va_end(args);
    if (n < 0) return;
    if ((size_t)n < sizeof small) {
        log_write(small, (size_t)n);
        return;
    }
    std::string text((size_t)n + 1, '\0');
    va_start(args, format);
    vsnprintf(text.data(), text.size(), format, args);
    va_end(args);
    log_write(text.data(), (size_t)n);
}

void log_string(const char* text) {
    if (text) log_write(text, strlen(text));
}

void log_fen(const Position& pos, Color side) {
    char tag[FEN_TAG_SIZE];
    print_fen_tag(pos, side, tag, "", sizeof tag);
    std::string text = tag;
    text += "\n\n";
    log_write(text.data(), text.size());
}

static char square_char(const Position& pos, int square) {
    u64 m = square_mask(square);
    bool king = pos.kings & m;
    if (pos.black & m) return king ? 'B' : 'b';
    if (pos.white & m) return king ? 'W' : 'w';
    return '-';
}

void log_board(const Position& pos) {
    // 2 + 10 rows of at most 12 characters + 1, built whole and written once.
    char text[160];
    size_t len = 0;
    text[len++] = '\n';
    text[len++] = '\n';
    for (int sq = 1; sq <= NUM_SQUARES; ++sq) {
        // Rows that start with a light square are drawn one place to the right.
        if ((sq - 1) % 10 == 0) text[len++] = ' ';
        text[len++] = square_char(pos, sq);
        text[len++] = ' ';
        if (sq % 5 == 0) text[len++] = '\n';
    }
    text[len++] = '\n';
    text[len] = 0;
    log_string(text);
}

void log_values(const char* label, const i32* table, const int* indices, int count) {
    std::string text = label ? label : "";
    char value[24];
    for (int i = 0; i < count; ++i) {
        snprintf(value, sizeof value, "%d  ", (int)table[indices[i]]);
        text += value;
    }
    text += "\n";
    log_write(text.data(), text.size());
}

void clear_log() {
    std::lock_guard<std::mutex> hold(state.lock);
    forget_runs();
    if (!state.file_name[0]) return;
    FILE* f = fopen(state.file_name, "w");
    if (f) fclose(f);
}

void log_flush_repeats() {
    if (state.counting.load() == 0 && state.holding.load() == 0) return;
    std::lock_guard<std::mutex> hold(state.lock);
    const u32 now = now_ms();
    for (RepeatRun& r : state.runs) {
        if (r.counted == 0 || now - r.last_copy_ms < r.gap_ms) continue;
        write_count(r, now);
        r = RepeatRun{};
    }
    for (HeldPiece& p : state.pieces)
        if (p.used && now - p.last_part_ms >= LOG_PIECE_WAIT_MS) write_out_piece(p, now);
}

void set_log_clock(uint32_t (*now)()) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.clock = now;
}

void set_log_size_limit(uint64_t bytes) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.size_limit = bytes;
}

void set_log_sink(LogSink f) { sink.store(f); }
