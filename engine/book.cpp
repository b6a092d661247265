/*
 * Loads a hash table of known positions, refuses it whole when a check on its header or entries
 * fails, and draws a move from it. Loading copies and unscrambles the two stored parts into
 * book_state and sets book_loaded only after the entries have passed too. A choice probes the
 * position, clears the scratch records, follows the stored line behind each legal move, sorts the
 * moves by what it found and picks among those the mode accepts. Everything shares the one
 * book_state without a lock, and a choice writes to its scratch, so neither two choices nor a load
 * and a choice may overlap.
 */
#include "engine/book.h"

#include <algorithm>
#include <bit>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <new>
#include <vector>

#include "base/log.h"
#include "engine/lookup2.h"
#include "engine/mersenne_twister.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "os/file.h"

static_assert(std::endian::native == std::endian::little, "the book file is read as little-endian words");

BookState book_state;

static u8 scramble_table[256];
static u8 unscramble_table[256];

// ---------------------------------------------------------------- substitution

void init_book_scramble_tables() {
    // A fixed shuffle: any permutation serves, this one is reproducible.
    for (int i = 0; i < 256; ++i) scramble_table[i] = (u8)i;
    // Start value of a xorshift generator; it must not be 0, because the three shifts would then
    // yield 0 for ever. Another value or other shifts give another permutation, and bytes
    // scrambled under the old one would no longer come back.
    u32 x = 0x2545f491u;
    for (int i = 255; i > 0; --i) {
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        int j = (int)(x % (u32)(i + 1));
        std::swap(scramble_table[i], scramble_table[j]);
    }
    // The inverse exists because the swaps above only permute 0-255: if 7 scrambles to 200, entry
    // 200 here is 7.
    for (int i = 0; i < 256; ++i) unscramble_table[scramble_table[i]] = (u8)i;
}

void book_scramble_bytes(u8* bytes, size_t count) {
    init_book_scramble_tables();
    for (size_t i = 0; i < count; ++i) bytes[i] = scramble_table[bytes[i]];
}

// Unlike the scrambling direction this does not build the tables itself. Before
// init_book_scramble_tables has run, unscramble_table is all zeros and every byte would turn into
// 0.
void book_unscramble_bytes(u8* bytes, size_t count) {
    for (size_t i = 0; i < count; ++i) bytes[i] = unscramble_table[bytes[i]];
}

// ---------------------------------------------------------------- loading

void free_opening_book() {
    delete[] book_state.book_kings;
    delete[] book_state.book_entries;
    delete[] book_state.book_scratch;
    delete[] book_state.book_path;
    // Resetting the pointers to null makes a second call harmless and makes probe_slot report that
    // nothing is found.
    book_state = BookState{};
}

// Also drops a book that was loaded before, so a refusal leaves no book at all. Returning 1 lets
// the checks end with a single return statement.
static int refuse(const char* name, const char* reason) {
    log_printf("%s refused: %s\n", name, reason);
    free_opening_book();
    return 1;
}

// Computed in 64 bits, since 8 bytes for each of up to 2^31 - 1 king boards would overflow 32. For
// 100 king boards and 1,000 slots it gives 32 + 800 + 20,000 = 20,832 bytes.
static u64 expected_file_size(const BookHeader& h) {
    return (u64)BOOK_HEADER_SIZE + 8 * (u64)(u32)h.king_boards + (u64)BOOK_ENTRY_SIZE * (u64)(u32)h.slots;
}

// 0 when the header may be used with a file of `size` bytes; otherwise the
// book has been refused (and logged).
static int check_header(const char* name, const BookHeader& h, u64 size) {
    char reason[160];
    // Has to come first: strcmp below and the log line after loading both read the version up to
    // its zero byte.
    if (!memchr(h.version, 0, sizeof h.version)) return refuse(name, "version text without its end");
    if (strcmp(h.version, BOOK_MIN_VERSION) < 0) {
        log_string("Old version of Velmora.odb incompatible with this engine\n");
        free_opening_book();
        return 1;
    }
    // probe_slot takes the hash modulo the slot count, so 0 would divide by zero.
    if (h.slots < 1) return refuse(name, "no slots");
    if (h.slots > BOOK_MAX_SLOTS) {
        snprintf(reason, sizeof reason, "%d slots are more than the %d its scratch memory holds", h.slots,
                 BOOK_MAX_SLOTS);
        return refuse(name, reason);
    }
    // A probe longer than the table would go round it and look at the same slots again.
    if (h.max_probe > h.slots) {
        snprintf(reason, sizeof reason, "probe length %d over the slot count %d", h.max_probe, h.slots);
        return refuse(name, reason);
    }
    if (h.king_boards < 0) return refuse(name, "negative king board count");
    if (size != expected_file_size(h)) {
        snprintf(reason, sizeof reason, "file of %llu bytes, its header says %llu", (unsigned long long)size,
                 (unsigned long long)expected_file_size(h));
        return refuse(name, reason);
    }
    return 0;
}

static bool entry_has_kings(const BookEntry& e) { return (e.info & 1u) != 0; }
static u32 entry_king_index(const BookEntry& e) { return (e.info >> 9) & 0x7ffu; }
static Color entry_side(const BookEntry& e) { return (e.info >> 1) & 1u; }

// Reads book_kings without a range check, so check_entries tests the king index before it calls
// this.
static Position entry_position(const BookEntry& e) {
    return Position{e.black, e.white, entry_has_kings(e) ? book_state.book_kings[entry_king_index(e)] : 0};
}

// Every index an entry holds must be usable before the choice follows it.
static int check_entries(const char* name) {
    char reason[160];
    for (i32 slot = 0; slot < book_state.book_header.slots; ++slot) {
        const BookEntry& e = book_state.book_entries[slot];
        if (e.black == 0) continue;
        if (entry_has_kings(e) && entry_king_index(e) >= (u32)book_state.book_header.king_boards) {
            snprintf(reason, sizeof reason, "king board index %u out of range in slot %d", entry_king_index(e),
                     slot);
            return refuse(name, reason);
        }
        Position pos = entry_position(e);
        if (!is_legal_setup(pos)) {
            snprintf(reason, sizeof reason, "impossible position in slot %d", slot);
            return refuse(name, reason);
        }
        MoveList moves;
        gen_legal_moves(pos, moves, entry_side(e));
        int best = book_decode_entry(e, entry_has_kings(e)).best;
        // Also refuses a stored position without legal moves, since even index 0 is then out of
        // range. The index counts moves in the order of gen_legal_moves; a change to that order
        // would make existing books name other moves.
        if (best >= (int)moves.count) {
            snprintf(reason, sizeof reason, "best move index %d beyond the %u moves in slot %d", best,
                     moves.count, slot);
            return refuse(name, reason);
        }
    }
    return 0;
}

int load_opening_book_image(const char* name, const u8* image, size_t size) {
    if (size < (size_t)BOOK_HEADER_SIZE) return refuse(name, "shorter than its header");
    BookHeader h;
    memcpy(&h, image, sizeof h);
    if (check_header(name, h, size) != 0) return 1;

    init_book_scramble_tables();
    // Releases the previous book before the new one is allocated. The header survives because h is
    // a local copy.
    free_opening_book();
    book_state.book_header = h;
    book_state.book_kings = new (std::nothrow) u64[h.king_boards > 0 ? h.king_boards : 1];
    book_state.book_entries = new (std::nothrow) BookEntry[h.slots];
    // The parentheses zero the records; book_line_length would take a stray visited value for a
    // finished line.
    book_state.book_scratch = new (std::nothrow) BookLine[h.slots]();
    book_state.book_path = new (std::nothrow) i32[h.slots];
    if (!book_state.book_kings || !book_state.book_entries || !book_state.book_scratch || !book_state.book_path)
        return refuse(name, "no memory for its slots");

    const u8* kings_part = image + BOOK_HEADER_SIZE;
    const u8* entries_part = kings_part + 8 * (size_t)h.king_boards;
    memcpy(book_state.book_kings, kings_part, 8 * (size_t)h.king_boards);
    book_unscramble_bytes((u8*)book_state.book_kings, 8 * (size_t)h.king_boards);
    memcpy(book_state.book_entries, entries_part, (size_t)BOOK_ENTRY_SIZE * h.slots);
    book_unscramble_bytes((u8*)book_state.book_entries, (size_t)BOOK_ENTRY_SIZE * h.slots);
    // Runs on the unscrambled copies in book_state, as it needs the king boards to rebuild
    // positions. On failure refuse has already released the arrays.
    if (check_entries(name) != 0) return 1;

    book_state.book_loaded = 1;
    log_printf("Loading open book file %s, version %s, %d positions read\n", name, h.version, h.positions);
    // Seeds from the processor time used so far, in milliseconds; the OR keeps the seed from being
    // 0 when the clock still reads 0.
    mt_seed((u32)((u64)std::clock() * 1000 / CLOCKS_PER_SEC) | 0xAAAu);
    return 0;
}

static int read_book_file(const char* path, OsFile* file, std::vector<u8>& image) {
    u64 size = 0;
    if (os_file_size(file, &size) != 0) return refuse(path, "cannot be read");
    // A file shorter than a header skips this early check and is refused by
    // load_opening_book_image, which also repeats the check on the bytes finally read.
    if (size >= (u64)BOOK_HEADER_SIZE) {
        // A header that does not fit its file is refused before the rest is read.
        BookHeader h;
        if (os_file_read_at(file, 0, &h, sizeof h) != (int64_t)sizeof h) return refuse(path, "cannot be read");
        if (check_header(path, h, size) != 0) return 1;
    }
    image.resize((size_t)size);
    if (os_file_read_at(file, 0, image.data(), image.size()) != (int64_t)image.size())
        return refuse(path, "cannot be read");
    return 0;
}

int load_opening_book_file(const char* path) {
    OsFile file;
    if (os_file_open_read(path, &file) != 0) return 1;
    std::vector<u8> image;
    // The result is kept until the file is closed, so that a failed read does not leave it open.
    int failed = read_book_file(path, &file, image);
    os_file_close(&file);
    if (failed) return 1;
    return load_opening_book_image(path, image.data(), image.size());
}

int load_opening_book() { return load_opening_book_file(BOOK_FILE_NAME); }

// ---------------------------------------------------------------- lookup

BookMoveInfo book_decode_entry(const BookEntry& entry, bool has_kings) {
    BookMoveInfo m;
    m.best = (int)((entry.info >> 2) & 0x7fu);
    // With kings, bits 9-19 hold the king board index, which leaves no room for a second move.
    if (has_kings) {
        m.second = BOOK_NO_SECOND;
        m.value = (i32)entry.info >> 20;
    } else {
        m.second = (int)((entry.info >> 9) & 0x7fu);
        // Shifting left by 4 drops bits 28-31 and puts the value's sign bit at bit 31, so that the
        // shift back extends the sign: a stored 0xFF6 becomes -10, not 4,086.
        m.value = (i32)(entry.info << 4) >> 20;
    }
    return m;
}

// King boards are compared by content, not by index. A position without kings matches only an
// entry whose kings bit is clear, so callers may decode a found entry by pos.kings != 0.
static bool entry_matches(const BookEntry& e, const Position& pos, Color side) {
    if (e.black != pos.black || e.white != pos.white || entry_side(e) != side) return false;
    if (pos.kings == 0) return !entry_has_kings(e);
    return entry_has_kings(e) && book_state.book_kings[entry_king_index(e)] == pos.kings;
}

u32 book_hash(const Position& pos, Color side) {
    // The words are copied one by one, so the hash depends on their order here and not on the
    // layout of Position. The same order must be used when a book is written, or its entries will
    // not be found.
    u8 key[24];
    memcpy(key, &pos.black, 8);
    memcpy(key + 8, &pos.white, 8);
    memcpy(key + 16, &pos.kings, 8);
    return hash_bytes(key, sizeof key, side);
}

// Linear probing from the hash slot, wrapping at the end: with 10 slots, a hash slot of 8 and
// max_probe 4 it looks at 8, 9, 0 and 1. An empty slot ends the search, so an entry is found only
// if no empty slot lies between its hash slot and itself. Returns -1 when the position is absent
// or no book is held.
static i32 probe_slot(const Position& pos, Color side) {
    if (!book_state.book_entries) return -1;
    u32 slot = book_hash(pos, side) % (u32)book_state.book_header.slots;
    for (i32 n = 0; n < book_state.book_header.max_probe; ++n) {
        const BookEntry& e = book_state.book_entries[slot];
        if (e.black == 0) return -1;
        if (entry_matches(e, pos, side)) return (i32)slot;
        if (++slot == (u32)book_state.book_header.slots) slot = 0;
    }
    return -1;
}

const BookEntry* book_probe(const Position& pos, Color side) {
    i32 slot = probe_slot(pos, side);
    return slot < 0 ? nullptr : &book_state.book_entries[slot];
}

// Follows the stored best moves without recursion (a book line may be as long
// as the book has slots); each slot of the line takes the length and value of
// the line after it, as a recursive walk would on its way back.
BookLine* book_line_length(const Position& pos, Color side) {
    i32 first = probe_slot(pos, side);
    if (first < 0) return nullptr;
    // Already rated during this choice, by a walk from another move that passed through here. This
    // relies on the scratch having been cleared when the choice began.
    if (book_state.book_scratch[first].visited) return &book_state.book_scratch[first];

    int depth = 0;
    const BookLine* tail = nullptr;
    Position p = pos;
    Color s = side;
    for (i32 slot = first;;) {
        BookLine& line = book_state.book_scratch[slot];
        const BookEntry& e = book_state.book_entries[slot];
        BookMoveInfo m = book_decode_entry(e, entry_has_kings(e));
        // Marks the slot visited at once, with its own value and length 0. No slot can therefore
        // enter the path twice, which is why book_path needs no more than one entry per slot and a
        // cycle ends the walk.
        line = BookLine{1, 0, (i16)m.value};
        book_state.book_path[depth++] = slot;
        MoveList moves;
        gen_legal_moves(p, moves, s);
        if (m.best >= (int)moves.count) break;
        p = moves.moves[m.best];
        s ^= 1;
        slot = probe_slot(p, s);
        if (slot < 0) break;
        // Either a line finished by an earlier walk, whose totals are reused, or a slot of this
        // very walk, which still has length 0 and its own value.
        if (book_state.book_scratch[slot].visited) {
            tail = &book_state.book_scratch[slot];
            break;
        }
    }
    // The line's end is read before the walk back may rewrite it (a cycle).
    BookLine next = tail ? *tail : BookLine{0, 0, 0};
    bool has_next = tail != nullptr;
    // Walks back from the end. For A, B, C with C last, C keeps length 0 and its own value, B gets
    // 1 and A gets 2, both with C's value. In a cycle A, B, A the end is A's first record, so B
    // gets 1 and A gets 2, both with A's stored value.
    for (int i = depth - 1; i >= 0; --i) {
        BookLine& line = book_state.book_scratch[book_state.book_path[i]];
        if (has_next) {
            line.length = next.length < 255 ? (u8)(next.length + 1) : (u8)255;
            line.value = next.value;
        }
        next = line;
        has_next = true;
    }
    return &book_state.book_scratch[first];
}

// ---------------------------------------------------------------- choice

static bool sorts_before(const BookCandidate& a, const BookCandidate& b, Color side) {
    // Values are Black's view, so White prefers the smaller one. On equal values the stored best
    // move comes first, then the second, then the longer line.
    if (a.value != b.value) return side == WHITE ? a.value < b.value : a.value > b.value;
    if (a.is_best != b.is_best) return a.is_best;
    if (a.is_second != b.is_second) return a.is_second;
    return a.line_length > b.line_length;
}

static void append_text(char* text, size_t size, size_t* used, const char* format, const char* move, int value,
                        int length, char mark) {
    // Stops once only the closing zero would fit; this also covers a size of 0.
    if (*used + 1 >= size) return;
    int n = snprintf(text + *used, size - *used, format, move, value, length, mark);
    // snprintf returns the length it wanted, not what it wrote. With size 20, 15 used and a
    // 10-character piece, 4 characters fit and used becomes 19, not 25, so later calls add
    // nothing.
    if (n > 0) *used = std::min(*used + (size_t)n, size - 1);
}

int book_choose_move(const Position& pos, Color side, const MoveList& moves, u32 mode, int* move_index, int* value,
                     char* text, size_t text_size) {
    const BookEntry* root = book_probe(pos, side);
    if (!root) return 0;
    BookMoveInfo stored = book_decode_entry(*root, pos.kings != 0);

    BookCandidate cand[MAX_MOVES];
    int count = (int)std::min<u32>(moves.count, MAX_MOVES);
    memset(cand, 0, sizeof cand);
    // Clears the records of the previous choice; within this one they stay, so lines that meet are
    // followed once.
    memset(book_state.book_scratch, 0, sizeof(BookLine) * (size_t)book_state.book_header.slots);

    for (int i = 0; i < count; ++i) {
        BookCandidate& c = cand[i];
        c.move_index = (i8)i;
        c.is_best = i == stored.best;
        c.is_second = !c.is_best && i == stored.second;
        // The successor is looked up with the other side to move, and its record describes the
        // line from there on.
        const BookLine* r = book_line_length(moves.moves[i], side ^ 1);
        if (r) {
            c.in_book = 1;
            // The 1 added counts the successor itself; the cap keeps the sum, which may reach 256,
            // within an i8.
            c.line_length = (i8)std::min(r->length + 1, 127);
            c.value = r->value;
        } else {
            c.in_book = 0;
            c.line_length = 0;
            // Without a successor in the book the best move keeps the value stored at the root.
            // The others get 4001 against the mover, beyond the 12-bit range of stored values, so
            // they sort behind every rated move.
            c.value = (i16)(c.is_best ? stored.value : side == BLACK ? -4001 : 4001);
        }
    }

    std::stable_sort(cand, cand + count,
                     [side](const BookCandidate& a, const BookCandidate& b) { return sorts_before(a, b, side); });

    // A stored second move whose successor the book lacks would be played with
    // the score of a lost game, so it is offered only when its line is known.
    int candidates = 0;
    for (int i = 0; i < count; ++i) {
        BookCandidate& c = cand[i];
        bool take = c.is_best || (c.is_second && c.in_book);
        if (!take && c.in_book) {
            // After the sort cand[0] holds the best value for the mover. With values 30, 22 and 15
            // for Black this mode takes 30 and 22 but not 15, which is 15 away; BOOK_GOOD takes
            // only those equal to 30. The stored best move stays in whatever its value, and any
            // other mode adds nothing to it and the second move.
            if (mode == BOOK_ALL_KINDS) take = std::abs(c.value - cand[0].value) <= 10;
            if (mode == BOOK_GOOD) take = c.value == cand[0].value;
        }
        c.candidate = take;
        candidates += take;
    }
    if (candidates == 0) return 0;

    int k = (int)(genrand_int32() % (u32)candidates);
    int chosen = 0;
    for (int i = 0; i < count; ++i) {
        if (!cand[i].candidate) continue;
        // Counts down over the candidates only, so k = 0 takes the first of them and k =
        // candidates - 1 the last.
        if (k-- == 0) {
            chosen = i;
            break;
        }
    }
    *move_index = cand[chosen].move_index;
    *value = cand[chosen].value;

    char move[MOVE_TEXT_SIZE];
    size_t used = 0;
    if (text_size > 0) text[0] = 0;
    // The chosen move leads the report as move(value/line length)*. The index stored above refers
    // to the caller's move list, not to the sorted candidates.
    append_text(text, text_size, &used, "%s(%d/%d)%c", move_text_from_positions(move, pos, moves.moves[*move_index]),
                cand[chosen].value, cand[chosen].line_length, '*');
    for (int i = 0; i < count; ++i) {
        const BookCandidate& c = cand[i];
        // Moves without a book successor are left out, as their value is only a placeholder or the
        // root's own; a question mark shows a book move that the mode did not admit.
        if (i == chosen || !c.in_book) continue;
        append_text(text, text_size, &used, "  %s(%d/%d)%c",
                    move_text_from_positions(move, pos, moves.moves[c.move_index]), c.value, c.line_length,
                    c.candidate ? '*' : '?');
    }
    return 1;
}
