// Writing opening books: entries placed by the book's hash and probing, king
// boards shared between the entries that need them, both stored parts passed
// through the byte substitution. The book builder and the tests write with it.
#pragma once
#include <vector>

#include "engine/book.h"

// One book position as the builder scored it.
struct BookSource {
    Position pos;
    Color side;
    int best;    // index in the position's generated move list
    int second;  // BOOK_NO_SECOND for none; positions with kings keep none
    int value;   // Black's view, BOOK_VALUE_MIN..BOOK_VALUE_MAX
};

// A book before substitution, as the loader sees it after its own.
struct BookParts {
    BookHeader header;
    std::vector<u64> kings;
    std::vector<BookEntry> slots;
};

enum BookWriteError {
    BOOK_WRITE_OK = 0,
    BOOK_WRITE_BAD_POSITION = 1,  // impossible, or without black pieces (an empty slot)
    BOOK_WRITE_BAD_MOVE = 2,      // a move index beyond the position's moves
    BOOK_WRITE_BAD_VALUE = 3,
    BOOK_WRITE_DUPLICATE = 4,
    BOOK_WRITE_TOO_MANY_KING_BOARDS = 5,
    BOOK_WRITE_TABLE_FULL = 6,
    BOOK_WRITE_FILE = 7,
};

constexpr char BOOK_WRITE_VERSION[] = "3.00";

// `king_or_second` is the king board index for a position with kings, else
// the second move index.
u32 book_encode_info(bool has_kings, Color side, int best, int king_or_second, int value);

// Places the positions in `slots` slots (0: half as many again as there are
// positions, at least one). Returns a BookWriteError.
int place_book_entries(const BookSource* sources, int count, i32 slots, BookParts* parts);
std::vector<u8> encode_book_image(const BookParts& parts);
int write_opening_book(const char* path, const BookSource* sources, int count, i32 slots);
