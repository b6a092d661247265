#include "base/log.h"

#include <cstdarg>
#include <cstdio>

#include "base/fen.h"

static char log_file_name[LOG_FILE_NAME_SIZE];

void set_log_file(const char* name) { snprintf(log_file_name, sizeof log_file_name, "%s", name ? name : ""); }

const char* log_file() { return log_file_name; }

static FILE* open_log() { return log_file_name[0] ? fopen(log_file_name, "a") : nullptr; }

void log_printf(const char* format, ...) {
    if (!format) return;
    FILE* f = open_log();
    if (!f) return;
    va_list args;
    va_start(args, format);
    vfprintf(f, format, args);
    va_end(args);
    fclose(f);
}

void log_string(const char* text) {
    if (!text) return;
    FILE* f = open_log();
    if (!f) return;
    fputs(text, f);
    fclose(f);
}

void log_fen(const Position& pos, Color side) {
    char tag[FEN_TAG_SIZE];
    print_fen_tag(pos, side, tag, "", sizeof tag);
    FILE* f = open_log();
    if (!f) return;
    fputs(tag, f);
    fputs("\n\n", f);
    fclose(f);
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
    FILE* f = open_log();
    if (!f) return;
    fputs(label ? label : "", f);
    for (int i = 0; i < count; ++i) fprintf(f, "%d  ", (int)table[indices[i]]);
    fputs("\n", f);
    fclose(f);
}

void clear_log() {
    if (!log_file_name[0]) return;
    FILE* f = fopen(log_file_name, "w");
    if (f) fclose(f);
}
