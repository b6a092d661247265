// Random numbers for the opening book's choice: the Mersenne Twister MT19937
// with the 1998 seeding (each state word the previous one times 69069).
#pragma once
#include "base/board.h"

void mt_seed(u32 seed);
// The next tempered 32-bit word; seeds with 4357 when nothing seeded first.
u32 genrand_int32();
