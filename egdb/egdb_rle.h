// The run-length WLD driver: ".idx" index files and ".cpr" files of 4096-byte
// blocks whose bytes either pack the values of a few positions or stand for a
// run of one value, in a three-valued or (with "haspartials") six-valued form.
#pragma once
#include "egdb/egdb_cache.h"

extern u32 runlen3_length[256], runlen3_value[256];
extern u32 runlen6_length[256], runlen6_value[256];
extern u32 mtc_run_lengths[256];
extern SpinLock rle_lock;

// Builds the byte tables of the run-length and the MTC formats.
void init_decompress_tables();

// The value of position d (0-based) within byte b, or EGDB_UNKNOWN for a run
// byte that no value is coded for.
int rle_byte_value(u8 b, int d, bool haspartials);

EgdbDriver* rle_open(int maxpieces, int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                     EgdbKnownCrcs crcs);
int rle_lookup(EgdbDriver* driver, const Position* pos, int color, int conditional);
int rle_get_pieces(EgdbDriver* driver, int* maxpieces, int* maxpieces_1side, int* maxkings_9pcs,
                   int* maxkings_1side_8pcs);

// The known CRCs of the released run-length folders (index files only).
extern const KnownCrc rle_crc_table[5];
