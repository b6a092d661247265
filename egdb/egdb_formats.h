// The database formats, one row each: its type, names, default folder and
// file suffixes, its open, its writer, the token tables its blocks are
// decoded with and its known-CRC tables. The open, the drivers' file names,
// the generator, the comparison tool, the engine's database rules and the
// benchmarks read the rows, so a format is added by adding a row and its files.
#pragma once
#include "egdb/cpr1_tables.h"
#include "egdb/cpr1_write.h"
#include "egdb/egdb_cpr1.h"
#include "egdb/egdb_driver.h"
#include "egdb/egdb_format_files.h"
#include "egdb/egdb_huff.h"
#include "egdb/egdb_identify.h"
#include "egdb/egdb_mtc.h"
#include "egdb/egdb_rle.h"
#include "egdb/egdb_vmap.h"
#include "egdb/huff_tables.h"
#include "egdb/huff_write.h"
#include "egdb/mtc_write.h"
#include "egdb/rle_write.h"
#include "egdb/vmap_tables.h"
#include "egdb/vmap_write.h"

// Every open takes the king option; the MTC one ignores it.
using EgdbOpenFn = EgdbDriver* (*)(int maxpieces, int maxkings_1side_8pcs, int cache_mb, const char* directory,
                                   EgdbMessageFn msg, EgdbKnownCrcs crcs);
// One subslice record from the values of its positions (results, or MTC
// stored distances).
using EgdbWriteFn = int (*)(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, WldValueFn value,
                            const void* ctx, u64 count);

inline EgdbDriver* mtc_open_with_kings(int maxpieces, int, int cache_mb, const char* directory, EgdbMessageFn msg,
                                       EgdbKnownCrcs crcs) {
    return mtc_open(maxpieces, cache_mb, directory, msg, crcs);
}

struct EgdbFormatRow {
    EgdbType type;
    const char* name;         // as egdb_gen --formats names it
    const char* description;  // as messages name it
    const char* folder;       // in egdb_gen's output folder
    const char* index_suffix;
    const char* block_suffix;
    int whole_pieces;      // "db%d" files hold every slice of their count up to this count
    bool distances;        // MTC distances rather than win/loss/draw values
    bool identified;       // our generated folders have identification rows
    bool released_decodable;  // folders of the released rows decode with the tables we have
    // Values of positions where the side not to move can capture are not
    // trusted in the cases egdb_capture_untrusted gives.
    bool capture_untrusted;
    EgdbOpenFn open;
    EgdbWriteFn write;
    int (*build_tables)();  // the token tables of its blocks (0 on success); null: none
    EgdbKnownCrcs released_crcs;    // what a folder of the released rows verifies against
    const EgdbKnownCrcs* own_crcs;  // what our generated folders verify against
    // The names of that table in the source file the generator writes:
    // formats that share a table give the same names.
    const char* own_crcs_array;
    const char* own_crcs_table;
};

constexpr int EGDB_FORMATS = 5;
// In the order the generator writes them.
inline constexpr EgdbFormatRow egdb_formats[EGDB_FORMATS] = {
    // type, names and folder; files; distances, identified, released decodable, capture untrusted;
    // open and writer; token tables; CRC tables.
    {rle_files.type, "rle", "run-length", "wld_database",
     rle_files.index_suffix, rle_files.block_suffix, rle_files.whole_pieces,
     false, true, true, false,
     rle_open, rle_write_subslice, nullptr,
     {rle_crc_table, 5}, &egdb_own_known_crcs, "own_crcs", "egdb_own_known_crcs"},
    {mtc_files.type, "mtc", "MTC", "mtc_database",
     mtc_files.index_suffix, mtc_files.block_suffix, mtc_files.whole_pieces,
     true, true, true, false,
     mtc_open_with_kings, mtc_write_subslice, nullptr,
     {mtc_crc_table, 1}, &egdb_own_known_crcs, "own_crcs", "egdb_own_known_crcs"},
    {cpr1_files.type, "cpr1", "catalog-coded", "cpr1_database",
     cpr1_files.index_suffix, cpr1_files.block_suffix, cpr1_files.whole_pieces,
     false, true, false, true,
     cpr1_open, cpr1_write_subslice, init_cpr1_tables,
     {cpr1_crc_table, CPR1_CRC_ROWS}, &egdb_own_cpr1_crcs, "own_cpr1_crcs", "egdb_own_cpr1_crcs"},
    {vmap_files.type, "vmap", "value-mapped", "vmap_database",
     vmap_files.index_suffix, vmap_files.block_suffix, vmap_files.whole_pieces,
     false, true, false, false,
     vmap_open, vmap_write_subslice, init_vmap_tables,
     {vmap_crc_table, VMAP_CRC_ROWS}, &egdb_own_vmap_crcs, "own_vmap_crcs", "egdb_own_vmap_crcs"},
    {huff_files.type, "huff", "prefix-coded", "huff_database",
     huff_files.index_suffix, huff_files.block_suffix, huff_files.whole_pieces,
     false, false, true, false,
     huff_open, huff_write_subslice, init_huff_tables,
     {huff_crc_table, 5}, &egdb_own_huff_crcs, "own_huff_crcs", "egdb_own_huff_crcs"},
};

// The row of a type; null for a type no row has.
constexpr const EgdbFormatRow* egdb_format_of_type(int type) {
    for (const EgdbFormatRow& row : egdb_formats)
        if (row.type == type) return &row;
    return nullptr;
}
// The row egdb_gen --formats names so; null when none is.
const EgdbFormatRow* egdb_format_named(const char* name);

// Whether this program can decode the blocks of an identified folder: not
// those of the released rows of a format whose row says their blocks need
// token tables it does not have.
bool egdb_identity_decodable(const EgdbIdentity& id);

// Whether a position of this many pieces and kings is one whose value a
// capture_untrusted database does not give when the side not to move can
// capture.
constexpr bool egdb_capture_untrusted(int pieces, int kings) { return pieces >= 7 && (kings >= 2 || pieces >= 9); }

