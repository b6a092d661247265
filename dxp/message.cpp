/*
 * Turns a DxpMessage into a line of text and back: a letter for the kind, then fields at fixed
 * columns. Encoding goes through put and format helpers that clamp, cut or pad, so that no value
 * shifts the fields behind it. Decoding wraps the line in a Line, whose readers stop at its end,
 * so a short line leaves fields empty or zero. The columns are written out separately in both
 * directions and have to be changed together.
 */
#include "dxp/message.h"

#include <cmath>
#include <cstring>

#include "dxp/number_text.h"

void dxp_clear_message(DxpMessage* message) { memset((void*)message, 0, sizeof *message); }

i32 dxp_kind_of_header(char letter) {
    switch (letter) {
    case 'R': return DXP_GAMEREQ;
    case 'A': return DXP_GAMEACC;
    case 'M': return DXP_MOVE;
    case 'E': return DXP_GAMEEND;
    case 'C': return DXP_CHAT;
    case 'B': return DXP_BACKREQ;
    case 'K': return DXP_BACKACC;
    case 'F': return DXP_GAMEREQ_FISCHER;
    default: return DXP_NONE;
    }
}

// Encoding: every field is written at its own position and width.

static void put_number(char* out, int width, int value) {
    // The limit becomes 10 to the power of width: at width 3 it is 1000, so 1234 is written as 999
    // and -5 as 000.
    int limit = 1;
    for (int i = 0; i < width; ++i) limit *= 10;
    if (value < 0) value = 0;
    if (value >= limit) value = limit - 1;
    // Filled from the last digit back, which gives leading zeros: 42 at width 3 is "042". No NUL
    // is added; the caller ends the line.
    for (int i = width - 1; i >= 0; --i, value /= 10) out[i] = (char)('0' + value % 10);
}

static void put_digit(char* out, int value) { put_number(out, 1, value); }

// Blanks over the whole field, then the text's first characters.
static void put_padded(char* out, const char* text, int width) {
    memset(out, ' ', (size_t)width);
    for (int i = 0; i < width && text[i]; ++i) out[i] = text[i];
}

// A character field never holds the NUL that would end the message early.
static char field_char(char c) { return c ? c : ' '; }

// Every one of the DXP_SQUARE_CHARS entries is read, even behind a NUL, so the array has to be
// that long.
static void put_squares(char* out, const char* squares) {
    bool ended = false;
    for (int i = 0; i < DXP_SQUARE_CHARS; ++i) {
        if (!squares[i]) ended = true;
        out[i] = ended ? 'e' : squares[i];  // the NUL ends the squares given
    }
}

void format_gamereq_time(f64 minutes, char* out) {
    // Written as a negation so that NaN, which fails every comparison, becomes 0 too.
    if (!(minutes >= 0)) minutes = 0;
    if (minutes > 999) minutes = 999;
    // A fraction below 0.01 counts as whole minutes: 5 is written as "005", while 5.5 goes through
    // format_fixed with one decimal.
    if (minutes - std::floor(minutes) < 0.01) {
        put_number(out, 3, (int)minutes);
    } else {
        char text[32];
        format_fixed(text, sizeof text, minutes, 1, 3);
        memcpy(out, text, 3);
    }
    out[3] = 0;
}

void format_fischer_time(f64 seconds, char* out) {
    if (!(seconds >= 0)) seconds = 0;
    if (seconds > 999999) seconds = 999999;
    // From 1 to below 10000 seconds, digits, point and decimals together fill the six characters:
    // 12.5 gets 3 decimals for "12.500", and 1500 gets 1 for "1500.0".
    int decimals = seconds >= 10000 ? 0 : seconds >= 1000 ? 1 : seconds >= 100 ? 2 : seconds >= 10 ? 3 : seconds >= 1 ? 4 : 5;
    char text[32];
    format_fixed(text, sizeof text, seconds, decimals, 6);
    memcpy(out, text, 6);
    out[6] = 0;
}

// 'R' and 'F' share the head and the position; `tail` is where the 'A' or
// 'B' of the start goes.
static int encode_gamereq(const DxpGameReq& r, char letter, char* out) {
    out[0] = letter;
    put_number(out + 1, 2, r.version);
    put_padded(out + 3, r.name, DXP_NAME_CHARS);
    out[35] = field_char(r.follower_color);
    int tail;
    if (letter == 'R') {
        // This also puts a NUL at out + 39, which the next field overwrites, so the fields must be
        // written from left to right.
        format_gamereq_time(r.think_time, out + 36);
        put_number(out + 39, 3, r.num_moves);
        tail = 42;
    } else {
        // Each of these two calls leaves a NUL just behind its field; the increment covers the
        // first, the 'A' or 'B' at `tail` the second.
        format_fischer_time(r.think_time, out + 36);
        format_fischer_time(r.increment, out + 42);
        tail = 48;
    }
    if (r.start_side == 'A') {
        out[tail] = 'A';
        out[tail + 1] = 0;
        return tail + 1;
    }
    out[tail] = 'B';
    out[tail + 1] = field_char(r.start_side);
    put_squares(out + tail + 2, r.squares);
    out[tail + 2 + DXP_SQUARE_CHARS] = 0;
    return tail + 2 + DXP_SQUARE_CHARS;
}

// Returns the length without the closing NUL; an unknown kind gives an empty line and 0.
int dxp_encode_message(const DxpMessage* m, char* out) {
    switch (m->kind) {
    case DXP_GAMEREQ: return encode_gamereq(m->gamereq, 'R', out);
    case DXP_GAMEREQ_FISCHER: return encode_gamereq(m->gamereq, 'F', out);
    case DXP_GAMEACC:
        out[0] = 'A';
        put_padded(out + 1, m->gameacc.name, DXP_NAME_CHARS);
        put_digit(out + 33, m->gameacc.accept_code);
        out[34] = 0;
        return 34;
    case DXP_MOVE: {
        const DxpMove& mv = m->move;
        // Bounded before use, so that the loop stays inside `captured` and the count sent agrees
        // with the squares that follow. Two captures give a length of 11 + 4 = 15.
        int n = mv.num_captured < 0 ? 0 : mv.num_captured > DXP_MAX_CAPTURED ? DXP_MAX_CAPTURED : mv.num_captured;
        out[0] = 'M';
        put_number(out + 1, 4, mv.time);
        put_number(out + 5, 2, mv.from);
        put_number(out + 7, 2, mv.to);
        put_number(out + 9, 2, n);
        for (int i = 0; i < n; ++i) put_number(out + 11 + 2 * i, 2, mv.captured[i]);
        out[11 + 2 * n] = 0;
        return 11 + 2 * n;
    }
    case DXP_GAMEEND:
        out[0] = 'E';
        put_digit(out + 1, m->gameend.reason);
        put_digit(out + 2, m->gameend.stop_code);
        out[3] = 0;
        return 3;
    case DXP_CHAT: {
        out[0] = 'C';
        // strnlen lets a text fill the whole field without a NUL; anything longer is cut.
        size_t n = strnlen(m->chat.text, DXP_CHAT_CHARS);
        memcpy(out + 1, m->chat.text, n);
        out[1 + n] = 0;
        return (int)(1 + n);
    }
    case DXP_BACKREQ:
        out[0] = 'B';
        put_number(out + 1, 3, m->backreq.move_number);
        out[4] = field_char(m->backreq.side);
        out[5] = 0;
        return 5;
    case DXP_BACKACC:
        out[0] = 'K';
        put_digit(out + 1, m->backacc.accept_code);
        out[2] = 0;
        return 2;
    default:
        out[0] = 0;
        return 0;
    }
}

// Decoding: each field is read within its own characters of the line.

namespace {
// A view that does not own its text, which must outlive it. `length` leaves out the NUL.
struct Line {
    const char* text;
    int length;

    // The characters of [pos, pos + width) that lie inside the line.
    int width_at(int pos, int width) const {
        // In a line of 8 characters, a field of width 2 has 1 character at position 7 and none at
        // 9.
        if (pos >= length) return 0;
        return pos + width > length ? length - pos : width;
    }
    char at(int pos) const { return pos < length ? text[pos] : 0; }
    i16 int_at(int pos, int width) const {
        // A start behind the end is moved to the end, so no pointer past the line is formed.
        i32 v = parse_int_field(text + (pos < length ? pos : length), (size_t)width_at(pos, width));
        // Clamped before the cast: 40000 becomes 32767 instead of wrapping to a negative number.
        return (i16)(v > 32767 ? 32767 : v < -32768 ? -32768 : v);
    }
    f64 decimal_at(int pos, int width) const {
        return parse_decimal_field(text + (pos < length ? pos : length), (size_t)width_at(pos, width));
    }
    // `out` needs room for width + 1 characters; a field outside the line gives an empty string.
    void copy_at(int pos, int width, char* out) const {
        int n = width_at(pos, width);
        if (n > 0) memcpy(out, text + pos, (size_t)n);
        out[n > 0 ? n : 0] = 0;
    }
};
}  // namespace

static void decode_gamereq(const Line& l, bool fischer, DxpGameReq& r) {
    r.version = l.int_at(1, 2);
    l.copy_at(3, DXP_NAME_CHARS, r.name);
    trim_trailing_spaces(r.name);
    r.follower_color = l.at(35);
    int tail;
    if (!fischer) {
        r.think_time = l.decimal_at(36, 3);
        r.num_moves = l.int_at(39, 3);
        tail = 42;
    } else {
        r.think_time = l.decimal_at(36, 6);
        r.increment = l.decimal_at(42, 6);
        tail = 48;
    }
    // Any character but 'A', or a line that ends before `tail`, takes the other branch; a missing
    // side then reads as 0 and missing squares as an empty string.
    if (l.at(tail) == 'A') {
        r.start_side = 'A';
    } else {
        r.start_side = l.at(tail + 1);
        l.copy_at(tail + 2, DXP_SQUARE_CHARS, r.squares);
    }
}

void dxp_decode_message(const char* line, DxpMessage* m) {
    // Cleared first, so that whatever the line does not supply is zero rather than left from an
    // earlier message.
    dxp_clear_message(m);
    Line l{line, (int)strnlen(line, DXP_MAX_LINE)};
    if (l.length == 0) return;
    i32 kind = dxp_kind_of_header(line[0]);
    m->kind = kind;
    switch (kind) {
    case DXP_GAMEREQ: decode_gamereq(l, false, m->gamereq); break;
    case DXP_GAMEREQ_FISCHER: decode_gamereq(l, true, m->gamereq); break;
    case DXP_GAMEACC:
        l.copy_at(1, DXP_NAME_CHARS, m->gameacc.name);
        trim_trailing_spaces(m->gameacc.name);
        // DXP_MAX_LINE as the width means the rest of the line, which width_at trims to what is
        // there.
        m->gameacc.accept_code = l.int_at(33, DXP_MAX_LINE);
        break;
    case DXP_MOVE: {
        DxpMove& mv = m->move;
        mv.time = l.int_at(1, 4);
        mv.from = l.int_at(5, 2);
        mv.to = l.int_at(7, 2);
        mv.num_captured = l.int_at(9, 2);
        // The last test wants both digits present: at length 14 the first square ends at 13 and is
        // read, the second would end at 15 and is not. num_captured keeps the number received, so
        // it can exceed the entries filled.
        for (int i = 0; i < mv.num_captured && i < DXP_MAX_CAPTURED && 11 + 2 * i + 2 <= l.length; ++i)
            mv.captured[i] = l.int_at(11 + 2 * i, 2);
        break;
    }
    case DXP_GAMEEND:
        m->gameend.reason = (i16)(l.length > 1 ? line[1] - '0' : 0);
        m->gameend.stop_code = (i16)(l.length > 2 ? line[2] - '0' : 0);
        break;
    case DXP_CHAT: l.copy_at(1, DXP_CHAT_CHARS, m->chat.text); break;
    case DXP_BACKREQ:
        m->backreq.move_number = l.int_at(1, 3);
        m->backreq.side = l.at(4);
        break;
    case DXP_BACKACC: m->backacc.accept_code = l.int_at(1, DXP_MAX_LINE); break;
    default: break;
    }
}

// Undoes the padding of put_padded in place. Blanks inside the text stay, and a text of blanks
// alone becomes empty.
void trim_trailing_spaces(char* text) {
    size_t n = strlen(text);
    while (n > 0 && text[n - 1] == ' ') text[--n] = 0;
}
