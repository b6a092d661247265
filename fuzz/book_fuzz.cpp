// Opening book files from outside: any bytes must be refused or loaded without
// a fault, and a loaded book must choose only moves of the list it is given,
// with its report inside the buffer.
//
// The first byte steers the input. Bit 0 clear: the rest is a whole file image.
// Bit 0 set: the rest is a header and the parts before substitution; the
// counts are fitted to the bytes given and the parts substituted here, so the
// entry checks and the choice are reached, not only the header tests. Bit 1
// then also sets a valid version; bit 2 fits every entry to a possible
// position and a best move within its list.
#include <cstddef>
#include <cstdio>
#include <cstdint>
#include <cstring>
#include <vector>

#include "engine/book.h"
#include "engine/book_write.h"
#include "engine/options.h"

static void fit_entries(std::vector<u8>& plain, i32 king_boards, i32 slots) {
    u64* kings = (u64*)(plain.data() + BOOK_HEADER_SIZE);
    BookEntry* entries = (BookEntry*)(plain.data() + BOOK_HEADER_SIZE + 8 * (size_t)king_boards);
    for (i32 i = 0; i < slots; ++i) {
        BookEntry e = entries[i];
        e.black &= BOARD_MASK & ~BLACK_PROMOTION_MASK;
        e.white &= BOARD_MASK & ~WHITE_PROMOTION_MASK & ~e.black;
        Position pos{e.black, e.white, 0};
        if ((e.info & 1u) && king_boards > 0) {
            u32 index = ((e.info >> 9) & 0x7ffu) % (u32)king_boards;
            e.info = (e.info & ~(0x7ffu << 9)) | (index << 9);
            kings[index] &= e.black | e.white;
            pos.kings = kings[index];
        } else {
            e.info &= ~1u;
        }
        MoveList moves;
        u32 count = (u32)gen_legal_moves(pos, moves, (e.info >> 1) & 1u);
        if (count > 0) {
            u32 best = ((e.info >> 2) & 0x7fu) % count;
            e.info = (e.info & ~(0x7fu << 2)) | (best << 2);
        }
        entries[i] = e;
    }
}

static std::vector<u8> fitted_image(const uint8_t* data, size_t size, uint8_t mode) {
    std::vector<u8> plain(data, data + size);
    if (plain.size() < (size_t)BOOK_HEADER_SIZE) return plain;
    BookHeader h;
    memcpy(&h, plain.data(), sizeof h);
    size_t rest = plain.size() - BOOK_HEADER_SIZE;
    size_t most_kings = rest / 8 < (size_t)BOOK_MAX_KING_BOARDS ? rest / 8 : (size_t)BOOK_MAX_KING_BOARDS;
    h.king_boards = h.king_boards < 0 ? 0 : (i32)((size_t)h.king_boards % (most_kings + 1));
    h.slots = (i32)((rest - 8 * (size_t)h.king_boards) / BOOK_ENTRY_SIZE);
    if (h.slots > 0 && (h.max_probe < 1 || h.max_probe > h.slots)) h.max_probe = 1 + (i32)((u32)h.max_probe % (u32)h.slots);
    if (mode & 2) snprintf(h.version, sizeof h.version, "3.00");
    plain.resize(BOOK_HEADER_SIZE + 8 * (size_t)h.king_boards + BOOK_ENTRY_SIZE * (size_t)h.slots);
    memcpy(plain.data(), &h, sizeof h);
    if (mode & 4) fit_entries(plain, h.king_boards, h.slots);
    book_scramble_bytes(plain.data() + BOOK_HEADER_SIZE, plain.size() - BOOK_HEADER_SIZE);
    return plain;
}

static void choose_at(const Position& pos, Color side, u32 mode_used) {
    MoveList moves;
    gen_legal_moves(pos, moves, side);
    for (size_t text_size : {(size_t)0, (size_t)9, (size_t)2000}) {
        std::vector<char> text(text_size + 1, '#');
        int index = -1, value = 0;
        if (book_choose_move(pos, side, moves, mode_used, &index, &value, text.data(), text_size)) {
            if (index < 0 || index >= (int)moves.count) __builtin_trap();
            if (text_size > 0 && !memchr(text.data(), 0, text_size)) __builtin_trap();
        }
        if (text[text_size] != '#') __builtin_trap();
    }
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    uint8_t mode = data[0];
    std::vector<u8> image = (mode & 1) ? fitted_image(data + 1, size - 1, mode) : std::vector<u8>(data + 1, data + size);
    if (load_opening_book_image("fuzz", image.data(), image.size()) != 0) {
        if (book_state.book_loaded || book_probe(start_position(), WHITE)) __builtin_trap();
        return 0;
    }
    const u32 book_mode = (mode >> 3) & 3;
    choose_at(start_position(), WHITE, book_mode);
    int tried = 0;
    for (i32 i = 0; i < book_state.book_header.slots && tried < 64; ++i) {
        const BookEntry& e = book_state.book_entries[i];
        if (e.black == 0) continue;
        Position pos{e.black, e.white, (e.info & 1u) ? book_state.book_kings[(e.info >> 9) & 0x7ffu] : 0};
        Color side = (e.info >> 1) & 1u;
        choose_at(pos, side, book_mode);
        ++tried;
    }
    free_opening_book();
    return 0;
}
