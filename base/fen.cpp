/*
 * Writes a position as FEN text into the caller's buffer. Each printer ends the buffer with a NUL
 * first, then passes a running length through append, which alone adds text and keeps that length
 * within the buffer. A size of 0 returns 0 and leaves the buffer untouched.
 */
#include "base/fen.h"

#include <cstdarg>
#include <cstdio>

// Appends with snprintf semantics but keeps len at the text actually stored,
// so a short buffer yields a truncated, terminated text instead of an overrun.
__attribute__((format(printf, 4, 5)))
static void append(char* buffer, size_t size, size_t& len, const char* fmt, ...) {
    // With one byte left there is room only for the NUL. Stopping here also keeps size - len from
    // wrapping.
    if (len + 1 >= size) return;
    va_list args;
    va_start(args, fmt);
    int n = vsnprintf(buffer + len, size - len, fmt, args);
    va_end(args);
    if (n < 0) return;
    // vsnprintf returns the full length wanted, not the length stored. With size 10, len 8 and n
    // 3, one character fits and len becomes 9, the index of the NUL.
    len += (size_t)n < size - len ? (size_t)n : size - len - 1;
}

static void append_pieces(char* buffer, size_t size, size_t& len, u64 pieces, u64 kings) {
    bool first = true;
    for (int sq = 1; sq <= NUM_SQUARES; ++sq) {
        u64 m = square_mask(sq);
        if (!(pieces & m)) continue;
        if (!first) append(buffer, size, len, ",");
        append(buffer, size, len, (kings & m) ? "K%d" : "%d", sq);
        first = false;
    }
}

static size_t write_fen(const Position& pos, Color side, char* buffer, size_t size, size_t len) {
    append(buffer, size, len, side == WHITE ? "W" : "B");
    append(buffer, size, len, ":W");
    append_pieces(buffer, size, len, pos.white, pos.kings);
    append(buffer, size, len, ":B");
    append_pieces(buffer, size, len, pos.black, pos.kings);
    return len;
}

int print_fen(const Position& pos, Color side, char* buffer, size_t size) {
    if (size == 0) return 0;
    buffer[0] = 0;
    return (int)write_fen(pos, side, buffer, size, 0);
}

int print_fen_tag(const Position& pos, Color side, char* buffer, const char* suffix, size_t size) {
    if (size == 0) return 0;
    buffer[0] = 0;
    size_t len = 0;
    append(buffer, size, len, "[FEN \"");
    len = write_fen(pos, side, buffer, size, len);
    append(buffer, size, len, "\"]");
    // The suffix goes in as an argument, so a percent sign in it is printed as it is.
    append(buffer, size, len, "%s", suffix ? suffix : "");
    return (int)len;
}

int print_fen_line(const Position& pos, Color side, char* buffer, size_t size) {
    if (size == 0) return 0;
    buffer[0] = 0;
    size_t len = write_fen(pos, side, buffer, size, 0);
    append(buffer, size, len, "\n");
    return (int)len;
}
