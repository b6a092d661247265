// The value-mapped WLD driver: ".idx" index files whose stored subslices name
// in a comment line " vmap %d: %d,%d,%d,%d,%d,%d" one of 30 token tables and
// the result of each of its six value classes, and ".cpr" files of
// 4096-byte blocks of tokens; cached blocks are found through a hashtable of
// (file, block). Positions of at most 8 pieces.
#pragma once
#include "egdb/egdb_cache.h"

extern SpinLock vmap_lock;

EgdbDriver* vmap_open(int maxpieces, int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                      EgdbKnownCrcs crcs);
int vmap_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional);
// Stores the average chain length of the block hashtable first.
EgdbStats* vmap_get_stats(EgdbDriver* driver);

constexpr int VMAP_CRC_ROWS = 10;
extern const KnownCrc vmap_crc_table[VMAP_CRC_ROWS];
