// FEN text of a position as the program writes it: "W:W31,32,K45:B1,2", the
// side to move first, each colour's pieces in ascending square order, kings
// marked "K". Reading FEN lives beside this, in its own module.
#pragma once
#include <cstddef>

#include "base/board.h"

// Room for the longest FEN: 50 pieces of "K50," plus "W:W:B" and the NUL.
constexpr size_t FEN_TEXT_SIZE = 256;
// Room for a FEN tag with a short suffix such as "\r\n".
constexpr size_t FEN_TAG_SIZE = FEN_TEXT_SIZE + 16;

// Each writer returns the length of the text in the buffer; output that does
// not fit in size is cut short (and still ends with a NUL).
int print_fen(const Position& pos, Color side, char* buffer, size_t size = FEN_TEXT_SIZE);
// [FEN "..."] followed by suffix.
int print_fen_tag(const Position& pos, Color side, char* buffer, const char* suffix,
                  size_t size = FEN_TAG_SIZE);
// The FEN followed by "\n".
int print_fen_line(const Position& pos, Color side, char* buffer, size_t size = FEN_TEXT_SIZE);
