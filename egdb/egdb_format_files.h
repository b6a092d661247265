// The files of each database format: its type, the suffixes of its index and
// block files and up to which piece count its "db%d" files hold every slice.
// The format registry's rows and the drivers' file layouts both take them
// from here, so a suffix is written once and a driver needs no registry.
#pragma once
#include "egdb/egdb_cache.h"
#include "egdb/egdb_driver.h"

struct EgdbFormatFiles {
    EgdbType type;
    const char* index_suffix;
    const char* block_suffix;
    int whole_pieces;  // "db%d" files hold every slice of their count up to this count
};

inline constexpr EgdbFormatFiles rle_files = {EGDB_WLD_RUNLEN, ".idx", ".cpr", 4};
inline constexpr EgdbFormatFiles mtc_files = {EGDB_MTC, ".idx_mtc", ".cpr_mtc", 4};
inline constexpr EgdbFormatFiles cpr1_files = {EGDB_WLD_CPR1, ".idx1", ".cpr1", 5};
inline constexpr EgdbFormatFiles vmap_files = {EGDB_WLD_VMAP, ".idx", ".cpr", 4};
inline constexpr EgdbFormatFiles huff_files = {EGDB_WLD_HUFF, ".idx", ".cpr", 4};

// The driver's file layout of a WLD format of 4096-byte blocks, with its
// files and the token tables its blocks are decoded with (null: none).
constexpr EgdbFormat egdb_wld_format_of(const EgdbFormatFiles& files, int max_name_pieces, SpinLock* lock,
                                        const u32* (*byte_lengths)(const EgdbSubslice* s, int k),
                                        int (*build_tables)()) {
    EgdbFormat f = egdb_wld_format(files.type, files.index_suffix, files.block_suffix, max_name_pieces,
                                   files.whole_pieces, lock, byte_lengths);
    f.build_tables = build_tables;
    return f;
}
