// FEN text from outside: reading must never fail loudly, and any position
// fit for the board must read back the same from its own FEN.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/game/fen_read.h"
#include "base/fen.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const char* text = reinterpret_cast<const char*>(data);
    Position pos;
    Color side;
    if (parse_fen_n(text, size, pos, side) != 0) return 0;
    if ((pos.black | pos.white | pos.kings) & ~BOARD_MASK) __builtin_trap();
    if (pos.kings & ~(pos.black | pos.white)) __builtin_trap();
    std::string copy(text, size);
    Position again;
    Color side_again;
    parse_fen(copy.c_str(), again, side_again);
    if (!fen_position_acceptable(pos)) return 0;
    char fen[FEN_TEXT_SIZE];
    print_fen(pos, side, fen, sizeof fen);
    Position back;
    Color back_side;
    if (parse_fen(fen, back, back_side) != 0 || !(back == pos) || back_side != side) __builtin_trap();
    return 0;
}
