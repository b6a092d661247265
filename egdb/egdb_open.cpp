#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "egdb/egdb_driver.h"
#include "egdb/egdb_identify.h"
#include "egdb/egdb_cpr1.h"
#include "egdb/egdb_huff.h"
#include "egdb/egdb_mtc.h"
#include "egdb/egdb_rle.h"
#include "egdb/egdb_vmap.h"

static void parse_item(const char* options, const char* key, int* value) {
    const char* p = strstr(options, key);
    if (!p) return;
    p = strchr(p + strlen(key), '=');
    if (!p) return;
    *value = (int)strtol(p + 1, nullptr, 10);  // strtol skips the white space itself
}

void egdb_parse_options(const char* options, int* maxpieces, int* maxkings_1side_8pcs) {
    *maxpieces = 0;
    *maxkings_1side_8pcs = -1;
    if (!options) return;
    // "maxpieces" is also the tail of no other key, so a plain search finds it.
    parse_item(options, "maxpieces", maxpieces);
    parse_item(options, "maxkings_1side_8pcs", maxkings_1side_8pcs);
}

EgdbDriver* egdb_open(const char* options, int cache_mb, const char* directory, EgdbMessageFn msg) {
    EgdbIdentity id;
    if (identify_egdb_folder(directory, &id)) {
        if (msg) msg("No egdb found\n");
        return nullptr;
    }
    return egdb_open_identified(id, options, cache_mb, directory, msg);
}

EgdbDriver* egdb_open_identified(const EgdbIdentity& id, const char* options, int cache_mb, const char* directory,
                                 EgdbMessageFn msg) {
    int maxpieces, maxkings;
    egdb_parse_options(options, &maxpieces, &maxkings);
    int limit = id.pieces;
    if (maxpieces > 0 && maxpieces < limit) limit = maxpieces;
    const EgdbKnownCrcs own = egdb_own_known_crcs;
    if ((id.type == EGDB_WLD_VMAP || id.type == EGDB_WLD_CPR1) && !id.own) {
        // The blocks of files made elsewhere need token tables we do not
        // have: decoded with ours they would give wrong values.
        if (msg) {
            char text[EGDB_PATH_SIZE + 200];
            snprintf(text, sizeof text,
                     "The %s database in %s was not written by this program: its blocks cannot be decoded "
                     "without the token tables they were written with\n",
                     id.type == EGDB_WLD_CPR1 ? "catalog-coded" : "value-mapped", directory);
            msg(text);
        }
        return nullptr;
    }
    switch (id.type) {
    case EGDB_WLD_RUNLEN:
        return rle_open(limit, maxkings, cache_mb, directory, msg, id.own ? own : EgdbKnownCrcs{rle_crc_table, 5});
    case EGDB_MTC: return mtc_open(limit, cache_mb, directory, msg, id.own ? own : EgdbKnownCrcs{mtc_crc_table, 1});
    case EGDB_WLD_HUFF:
        return huff_open(limit, maxkings, cache_mb, directory, msg,
                         id.own ? egdb_own_huff_crcs : EgdbKnownCrcs{huff_crc_table, 5});
    case EGDB_WLD_VMAP: return vmap_open(limit, maxkings, cache_mb, directory, msg, egdb_own_vmap_crcs);
    case EGDB_WLD_CPR1: return cpr1_open(limit, maxkings, cache_mb, directory, msg, egdb_own_cpr1_crcs);
    default: return nullptr;
    }
}
