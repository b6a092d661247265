// The prefix-coded WLD driver: ".idx" index files and ".cpr" files of
// 4096-byte blocks that hold a bit stream of prefix codes: runs of positions
// whose values alternate between the two values of the decoder state, codes
// that change the partner value, escapes for long runs and an end code. No
// identification row names this format; it is opened by its type.
#pragma once
#include "egdb/egdb_cache.h"

extern SpinLock huff_lock;

EgdbDriver* huff_open(int maxpieces, int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                      EgdbKnownCrcs crcs);
int huff_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional);

// A decoder state word: partner value * 512 + next value * 64 + the bit
// offset in its sub-block of the first code that begins there.
inline u16 huff_state_word(int w, int v, int bit_offset) { return (u16)(v * 512 + w * 64 + (bit_offset & 63)); }

struct HuffDecoder {
    const u8* bytes;  // the block's data from some byte on
    u32 bits;         // bits in the block from there (reads beyond read zeros)
    u32 bit;          // the next code's bit
    u32 r;            // the next position
    u8 w, v;          // the next run's value and its partner
    bool haspartials;
};
enum HuffStep { HUFF_RUN, HUFF_VALUE, HUFF_END };
// Reads one code; a run's positions r - run to r - 1 have the value v after it.
HuffStep huff_step(HuffDecoder* d, u32* run);

extern const KnownCrc huff_crc_table[5];
