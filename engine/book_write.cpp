/*
 * Turns scored positions into a book file in three stages: place, encode, write. Placing checks
 * each source and puts it in an open-addressed hash table with linear probing, while distinct king
 * boards are gathered in a side table that entries refer to by index. Encoding lays out header,
 * king boards and slots in that order and scrambles all but the header. The file is opened only
 * after every source has been accepted.
 */
#include "engine/book_write.h"

#include <cstdio>
#include <cstring>
#include <unordered_map>

// Bit 0 marks kings, bit 1 is the side and bits 2 to 8 the best move. Without kings, bits 9 to 15
// hold the second move and bits 16 to 27 the value; with kings, bits 9 to 19 hold the board index
// and bits 20 to 31 the value. Without kings, side 1, best 3, second 5 and value -2 give
// 0x0FFE0A0E.
u32 book_encode_info(bool has_kings, Color side, int best, int king_or_second, int value) {
    u32 info = (has_kings ? 1u : 0u) | ((side & 1u) << 1) | (((u32)best & 0x7fu) << 2);
    // The value needs no mask here, as the shift pushes its upper sign bits out of the word.
    if (has_kings) return info | (((u32)king_or_second & 0x7ffu) << 9) | ((u32)value << 20);
    return info | (((u32)king_or_second & 0x7fu) << 9) | (((u32)value & 0xfffu) << 16);
}

static int check_source(const BookSource& s) {
    // A slot with no black pieces counts as empty, so such a position would be overwritten by a
    // later one.
    if (s.pos.black == 0 || !is_legal_setup(s.pos) || s.side > 1) return BOOK_WRITE_BAD_POSITION;
    MoveList moves;
    gen_legal_moves(s.pos, moves, s.side);
    // A position without moves fails here too, since no index is below zero moves.
    if (s.best < 0 || s.best >= (int)moves.count) return BOOK_WRITE_BAD_MOVE;
    bool second_ok = s.second == BOOK_NO_SECOND || (s.second >= 0 && s.second < (int)moves.count);
    if (!second_ok) return BOOK_WRITE_BAD_MOVE;
    if (s.value < BOOK_VALUE_MIN || s.value > BOOK_VALUE_MAX) return BOOK_WRITE_BAD_VALUE;
    return BOOK_WRITE_OK;
}

static bool same_position(const BookParts& parts, const BookEntry& e, const BookSource& s) {
    if (e.black != s.pos.black || e.white != s.pos.white || ((e.info >> 1) & 1u) != s.side) return false;
    bool kings = (e.info & 1u) != 0;
    if (s.pos.kings == 0) return !kings;
    // The entry holds only an index, so the king board itself is compared through the shared
    // table.
    return kings && parts.kings[(e.info >> 9) & 0x7ffu] == s.pos.kings;
}

int place_book_entries(const BookSource* sources, int count, i32 slots, BookParts* parts) {
    // Ten positions get 15 slots, one gets 1, and none still gets 1.
    if (slots == 0) slots = count + count / 2 > 0 ? count + count / 2 : 1;
    // A completely full table is allowed: while an entry is being placed at least one slot is
    // still empty, so the probe loop ends.
    if (count > slots || slots > BOOK_MAX_SLOTS) return BOOK_WRITE_TABLE_FULL;
    parts->kings.clear();
    parts->slots.assign((size_t)slots, BookEntry{0, 0, 0});
    memset(&parts->header, 0, sizeof parts->header);
    snprintf(parts->header.version, sizeof parts->header.version, "%s", BOOK_WRITE_VERSION);
    parts->header.positions = count;
    parts->header.slots = slots;

    std::unordered_map<u64, int> king_index;
    int longest_probe = 1;
    for (int n = 0; n < count; ++n) {
        const BookSource& s = sources[n];
        int failed = check_source(s);
        if (failed) return failed;
        u32 slot = book_hash(s.pos, s.side) % (u32)slots;
        int probe = 1;
        while (parts->slots[slot].black != 0) {
            // Equal positions start at the same slot and entries are never moved, so a duplicate
            // is met before the first empty slot.
            if (same_position(*parts, parts->slots[slot], s)) return BOOK_WRITE_DUPLICATE;
            // Probing wraps round: with 15 slots, an entry that finds slot 14 taken tries slot 0
            // next, as its second probe.
            if (++slot == (u32)slots) slot = 0;
            ++probe;
        }
        int king_or_second = s.second;
        if (s.pos.kings) {
            auto found = king_index.find(s.pos.kings);
            if (found == king_index.end()) {
                if ((int)parts->kings.size() == BOOK_MAX_KING_BOARDS) return BOOK_WRITE_TOO_MANY_KING_BOARDS;
                // The index is the table's size before the board is appended, which is where the
                // board then lands.
                found = king_index.emplace(s.pos.kings, (int)parts->kings.size()).first;
                parts->kings.push_back(s.pos.kings);
            }
            king_or_second = found->second;
        }
        parts->slots[slot] =
            BookEntry{book_encode_info(s.pos.kings != 0, s.side, s.best, king_or_second, s.value), s.pos.black,
                      s.pos.white};
        if (probe > longest_probe) longest_probe = probe;
    }
    // No entry lies more than this many probes from its hash slot, counting that slot as the
    // first.
    parts->header.max_probe = longest_probe;
    parts->header.king_boards = (i32)parts->kings.size();
    return BOOK_WRITE_OK;
}

std::vector<u8> encode_book_image(const BookParts& parts) {
    size_t kings_bytes = 8 * parts.kings.size();
    size_t slots_bytes = sizeof(BookEntry) * parts.slots.size();
    std::vector<u8> image(BOOK_HEADER_SIZE + kings_bytes + slots_bytes);
    memcpy(image.data(), &parts.header, BOOK_HEADER_SIZE);
    // An empty vector may have a null data pointer, which memcpy must not be given even for zero
    // bytes.
    if (kings_bytes) memcpy(image.data() + BOOK_HEADER_SIZE, parts.kings.data(), kings_bytes);
    if (slots_bytes) memcpy(image.data() + BOOK_HEADER_SIZE + kings_bytes, parts.slots.data(), slots_bytes);
    book_scramble_bytes(image.data() + BOOK_HEADER_SIZE, kings_bytes + slots_bytes);
    return image;
}

int write_opening_book(const char* path, const BookSource* sources, int count, i32 slots) {
    BookParts parts;
    int failed = place_book_entries(sources, count, slots, &parts);
    if (failed) return failed;
    std::vector<u8> image = encode_book_image(parts);
    FILE* f = fopen(path, "wb");
    if (!f) return BOOK_WRITE_FILE;
    size_t put = fwrite(image.data(), 1, image.size(), f);
    // Closing flushes buffered bytes, so a full fwrite alone does not prove the file was written.
    int closed = fclose(f);
    return put == image.size() && closed == 0 ? BOOK_WRITE_OK : BOOK_WRITE_FILE;
}
