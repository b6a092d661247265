// The catalog-coded WLD driver: ".idx1" index files and ".cpr1" files of
// 4096-byte blocks whose bytes are tokens: the block's catalog says how many
// positions each token covers and which value class each of them has, the
// block's value map turns a class into the result.
#pragma once
#include "egdb/egdb_cache.h"

extern SpinLock cpr1_lock;

EgdbDriver* cpr1_open(int maxpieces, int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                      EgdbKnownCrcs crcs);
int cpr1_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional);
int cpr1_get_pieces(EgdbDriver* driver, int* maxpieces, int* maxpieces_1side, int* maxkings_9pcs,
                    int* maxkings_1side_8pcs);

// The known CRCs of the released catalog-coded folders that we know of.
constexpr int CPR1_CRC_ROWS = 10;
extern const KnownCrc cpr1_crc_table[CPR1_CRC_ROWS];
