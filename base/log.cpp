#include "base/log.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/fen.h"
#include "os/clock.h"

// One line's run of fast copies.
struct RepeatRun {
    std::string shape;      // the line with every run of digits as one '#'; empty: a free slot
    std::string previous;   // the copy before, written or counted
    std::string last_copy;  // the last copy counted, for the count line
    int copies;             // copies in this run, written or counted
    u32 counted;            // copies counted since the last line written for the run
    u32 last_copy_ms;
    u32 last_written_ms;    // the last copy or count written
};

struct LogState {
    char file_name[LOG_FILE_NAME_SIZE];
    // Guards the runs and orders the writes, so that a count line comes out
    // where its run ends.
    std::mutex lock;
    RepeatRun runs[LOG_REPEAT_LINES];
    // Runs with a count not yet written: lets the timer's flush pass by.
    std::atomic<int> counting{0};
    // The last write ended its line; a whole line can only follow one.
    bool at_line_start = true;
    u32 (*clock)() = nullptr;
};

static LogState state;

static u32 now_ms() { return state.clock ? state.clock() : os_tick_ms(); }

static void append_to_file(const char* text, size_t length) {
    if (!state.file_name[0] || length == 0) return;
    FILE* f = fopen(state.file_name, "a");
    if (!f) return;
    fwrite(text, 1, length, f);
    fclose(f);
}

static void write_raw(const char* text, size_t length) {
    append_to_file(text, length);
    if (length) state.at_line_start = text[length - 1] == '\n';
}

static void forget_runs() {
    for (RepeatRun& r : state.runs) r = RepeatRun{};
    state.counting.store(0);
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

static void end_all_runs(u32 now) {
    for (RepeatRun& r : state.runs) {
        write_count(r, now);
        r = RepeatRun{};
    }
}

// One whole line: a single line end, at the end, after some text.
static bool whole_line(const char* text, size_t length) {
    return state.at_line_start && length >= 2 && text[length - 1] == '\n' && memchr(text, '\n', length - 1) == nullptr;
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

static void write_line(const char* text, size_t length, u32 now) {
    std::string shape = shape_of(text, length);
    RepeatRun& r = run_for(shape, now);
    if (r.shape.empty() || now - r.last_copy_ms >= LOG_REPEAT_GAP_MS) {
        // A new run: its first copies are written as usual.
        write_count(r, now);
        r.shape = std::move(shape);
        r.copies = 0;
    }
    r.last_copy_ms = now;
    ++r.copies;
    const bool same_as_before = r.previous.size() == length && memcmp(r.previous.data(), text, length) == 0;
    r.previous.assign(text, length);
    if (r.copies <= LOG_REPEATS_WRITTEN || (!same_as_before && r.copies <= LOG_ALIKE_WRITTEN)) {
        write_raw(text, length);
        r.last_written_ms = now;
        return;
    }
    if (r.counted++ == 0) state.counting.fetch_add(1);
    r.last_copy.assign(text, length);
    if (now - r.last_written_ms >= LOG_COUNT_INTERVAL_MS) write_count(r, now);
}

static void log_write(const char* text, size_t length) {
    if (length == 0) return;
    std::lock_guard<std::mutex> hold(state.lock);
    if (!state.file_name[0]) return;
    const u32 now = now_ms();
    if (whole_line(text, length)) {
        write_line(text, length, now);
        return;
    }
    end_all_runs(now);
    write_raw(text, length);
}

void set_log_file(const char* name) {
    std::lock_guard<std::mutex> hold(state.lock);
    snprintf(state.file_name, sizeof state.file_name, "%s", name ? name : "");
    forget_runs();
    state.at_line_start = true;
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
    state.at_line_start = true;
    if (!state.file_name[0]) return;
    FILE* f = fopen(state.file_name, "w");
    if (f) fclose(f);
}

void log_flush_repeats() {
    if (state.counting.load() == 0) return;
    std::lock_guard<std::mutex> hold(state.lock);
    const u32 now = now_ms();
    for (RepeatRun& r : state.runs) {
        if (r.counted == 0 || now - r.last_copy_ms < LOG_REPEAT_GAP_MS) continue;
        write_count(r, now);
        r = RepeatRun{};
    }
}

void set_log_clock(uint32_t (*now)()) {
    std::lock_guard<std::mutex> hold(state.lock);
    state.clock = now;
}
