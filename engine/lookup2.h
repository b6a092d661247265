// Bob Jenkins' lookup2 hash of a byte string: the opening book places and
// finds its positions by it.
#pragma once
#include <cstddef>

#include "base/board.h"

u32 hash_bytes(const u8* bytes, size_t length, u32 initial);
