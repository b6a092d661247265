/*
 * Turns FEN text into a Position and judges whether a position may be used. The parser is lenient:
 * it stops at the first thing it cannot read, keeps the pieces found so far and still returns 0.
 * It does not look for contradictions such as two colours on one square, so its result has to pass
 * check_fen_position before it is taken over.
 */
#include "app/game/fen_read.h"

#include <bit>
#include <cstring>

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
static bool is_digit(char c) { return c >= '0' && c <= '9'; }

// Reads a decimal number, saturating far above any square number.
static int read_number(const char* text, size_t length, size_t& i) {
    int n = 0;
    while (i < length && is_digit(text[i])) {
        // The cap is tested before multiplying, so n never exceeds 999999 and cannot overflow.
        // Further digits are still consumed, so the caller continues after the whole number.
        if (n < 100000) n = n * 10 + (text[i] - '0');
        ++i;
    }
    return n;
}

static void add_piece(Position& pos, Color colour, bool king, int square) {
    if (square < 1 || square > NUM_SQUARES) return;
    u64 m = square_mask(square);
    (colour == WHITE ? pos.white : pos.black) |= m;
    if (king) pos.kings |= m;
}

int parse_fen_n(const char* text, size_t length, Position& position, Color& side) {
    size_t i = 0;
    while (i < length && is_blank(text[i])) ++i;
    if (i < length && text[i] == '"') ++i;
    while (i < length && is_blank(text[i])) ++i;
    if (i >= length) return 1;
    char s = text[i];
    if (s == 'W' || s == 'w')
        side = WHITE;
    else if (s == 'B' || s == 'b')
        side = BLACK;
    else
        return 1;
    ++i;
    position = Position{0, 0, 0};
    if (i >= length) return 0;
    ++i;  // normally ':'
    Color colour = BLACK;
    // Each round consumes at least one character or leaves the loop. In "W:W31-33,K40:B1" the
    // second W selects white, 31 to 33 become men and 40 a king, then B switches to black for
    // square 1.
    while (i < length) {
        char c = text[i];
        if (c == '"') {
            ++i;
        } else if (c == 'W' || c == 'w' || c == 'B' || c == 'b') {
            colour = (c == 'W' || c == 'w') ? WHITE : BLACK;
            ++i;
            // The writer leaves an empty list as "W:" before ":B"; the colon
            // must not end the reading there, or the other side's pieces go.
            if (i < length && text[i] == ':') ++i;
        } else {
            bool king = false;
            if (c == 'K' || c == 'k') {
                king = true;
                ++i;
            }
            if (i >= length || !is_digit(text[i])) break;
            int first = read_number(text, length, i);
            int last = first;
            if (i < length && text[i] == '-') {
                ++i;
                last = read_number(text, length, i);
            }
            // A "K" before a range holds for all of it: K1-3 sets three kings. A reversed range,
            // or one with no number after the dash (last is then 0), adds nothing.
            if (first != 0 && first <= last) {
                // Numbers past the board add nothing; stopping there also keeps
                // a huge range from looping for long.
                int end = last < NUM_SQUARES ? last : NUM_SQUARES;
                for (int sq = first; sq <= end; ++sq) add_piece(position, colour, king, sq);
            }
            if (i < length && (text[i] == ',' || text[i] == '.' || text[i] == ':' || is_blank(text[i]))) ++i;
        }
    }
    return 0;
}

int parse_fen(const char* text, Position& position, Color& side) {
    return parse_fen_n(text, std::strlen(text), position, side);
}

FenCheck check_fen_position(const Position& position) {
    // The first failing test decides the answer, so the order matters: the reasons that can name a
    // square or a count come before the general setup test, which can name neither.
    const u64 both = position.black & position.white;
    if (both) return {FEN_SQUARE_OF_BOTH_COLOURS, WHITE, bit_to_square(both), 0};
    const u64 black_crowned = position.black & ~position.kings & BLACK_PROMOTION_MASK;
    if (black_crowned) return {FEN_MAN_ON_CROWNING_ROW, BLACK, bit_to_square(black_crowned), 0};
    const u64 white_crowned = position.white & ~position.kings & WHITE_PROMOTION_MASK;
    if (white_crowned) return {FEN_MAN_ON_CROWNING_ROW, WHITE, bit_to_square(white_crowned), 0};
    const int white = std::popcount(position.white), black = std::popcount(position.black);
    if (white > FEN_MAX_PIECES_PER_SIDE) return {FEN_TOO_MANY_PIECES, WHITE, 0, white};
    if (black > FEN_MAX_PIECES_PER_SIDE) return {FEN_TOO_MANY_PIECES, BLACK, 0, black};
    if (!is_legal_setup(position)) return {FEN_OFF_THE_BOARD, WHITE, 0, 0};
    return {FEN_ACCEPTED, WHITE, 0, 0};
}

bool fen_position_acceptable(const Position& position) {
    return check_fen_position(position).refusal == FEN_ACCEPTED;
}
