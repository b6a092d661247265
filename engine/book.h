// The opening book: a hash file of positions, each with its best move, a
// second good move and a value, loaded whole at start-up and checked before
// use; the choice rates every legal move by the book line that follows it,
// keeps the moves that the book mode allows and takes one at random.
#pragma once
#include <cstddef>

#include "engine/movegen.h"

constexpr char BOOK_FILE_NAME[] = "Velmora.odb";
constexpr char BOOK_MIN_VERSION[] = "3.00";
constexpr int BOOK_VERSION_SIZE = 16;
constexpr int BOOK_HEADER_SIZE = 32;
constexpr int BOOK_ENTRY_SIZE = 20;
constexpr int BOOK_NO_SECOND = 127;
constexpr int BOOK_MAX_KING_BOARDS = 1 << 11;  // the index field has 11 bits
// The scratch records of a choice (8 bytes a slot) stay within 128 MB.
constexpr i32 BOOK_MAX_SLOTS = 1 << 24;
constexpr int BOOK_VALUE_MIN = -2048;  // values are signed 12-bit numbers
constexpr int BOOK_VALUE_MAX = 2047;

// Book modes live with the engine options (options.h): BOOK_OFF 0,
// BOOK_ALL_KINDS 1, BOOK_GOOD 2, BOOK_BEST 3.

struct BookHeader {
    char version[BOOK_VERSION_SIZE];  // ended by a zero byte
    i32 positions;                    // only reported
    i32 slots;
    i32 max_probe;
    i32 king_boards;
};
static_assert(sizeof(BookHeader) == BOOK_HEADER_SIZE, "the header is stored as it is");

#pragma pack(push, 1)
// info: bit 0 kings, bit 1 side to move, bits 2-8 best move index; without
// kings bits 9-15 second move index and bits 16-27 the value; with kings bits
// 9-19 the king board index and bits 20-31 the value. Values are Black's view.
struct BookEntry {
    u32 info;
    u64 black;  // 0 marks an empty slot
    u64 white;
};
#pragma pack(pop)
static_assert(sizeof(BookEntry) == BOOK_ENTRY_SIZE, "entries are stored packed");

// Scratch of a choice, one per slot.
struct BookLine {
    u8 visited;
    u8 length;  // book positions after this one along the stored best moves
    i16 value;  // the value stored at the line's last book position
};

struct BookCandidate {
    i8 move_index;
    i8 line_length;
    u8 candidate;
    u8 in_book;
    u8 is_best;
    u8 is_second;
    i16 value;
};

struct BookMoveInfo {
    int best;
    int second;  // BOOK_NO_SECOND when there is none
    int value;
};

// The loaded book and the scratch of a choice, written by this module only:
// the header, the king boards and the slots on the heap, and book_loaded 1
// after a successful load. The scratch is the book's own, so that a choice
// never borrows memory a search may be using: a line record per slot and the
// slots of the line being followed.
struct BookState {
    BookHeader book_header;
    u64* book_kings;
    BookEntry* book_entries;
    u32 book_loaded;
    BookLine* book_scratch;
    i32* book_path;
};
extern BookState book_state;
inline bool book_is_loaded() { return book_state.book_loaded != 0; }

// Loads BOOK_FILE_NAME from the current folder. 0 when loaded; 1 when the file
// is missing (silently), too old or damaged (both logged), leaving no book.
int load_opening_book();
int load_opening_book_file(const char* path);
// The same checks on a file image in memory; `name` is used in the log lines.
int load_opening_book_image(const char* name, const u8* image, size_t size);
void free_opening_book();

// lookup2 over the position's three words with the side as initial value.
u32 book_hash(const Position& pos, Color side);
const BookEntry* book_probe(const Position& pos, Color side);
BookMoveInfo book_decode_entry(const BookEntry& entry, bool has_kings);
// The scratch record of the position's slot, null when it is not in the book.
BookLine* book_line_length(const Position& pos, Color side);

// `moves` must be the legal moves of the position in generation order; `mode`
// is a BookMode. Returns 1 with the chosen index and its value (Black's view)
// and the report in `text` (cut at text_size), or 0 when the book has no move
// here.
int book_choose_move(const Position& pos, Color side, const MoveList& moves, u32 mode, int* move_index, int* value,
                     char* text, size_t text_size);

// The byte substitution of the stored parts; loading builds both tables.
void init_book_scramble_tables();
// The direction in which a book file is written.
void book_scramble_bytes(u8* bytes, size_t count);
void book_unscramble_bytes(u8* bytes, size_t count);
