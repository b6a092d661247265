// The moves-to-conversion driver: ".idx_mtc" index files and ".cpr_mtc" files
// of 16,384-byte blocks whose bytes are runs of positions without a distance
// or one position's even distance in plies. Only the thread that runs
// getmove looks up, so the cache takes no lock.
#pragma once
#include "egdb/egdb_cache.h"

EgdbDriver* mtc_open(int maxpieces, int cache_mb, const char* directory, EgdbMessageFn msg, EgdbKnownCrcs crcs);
int mtc_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional);
int mtc_get_pieces(EgdbDriver* driver, int* maxpieces, int* maxpieces_1side, int* maxkings_9pcs,
                   int* maxkings_1side_8pcs);
// The distance of byte b, or MTC_UNKNOWN for a run byte.
int mtc_byte_value(u8 b);

// The positions that two consecutive bytes cover, for every pair
// (first byte << 8 | second), built on the first call.
const u32* mtc_pair_run_lengths();

// The known CRCs of released MTC folders: a row that no file matches.
extern const KnownCrc mtc_crc_table[1];
