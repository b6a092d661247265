#include <cstdlib>
#include <cstring>

#include "egdb/egdb_driver.h"
#include "egdb/egdb_identify.h"
#include "egdb/egdb_mtc.h"
#include "egdb/egdb_rle.h"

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
    switch (id.type) {
    case EGDB_WLD_RUNLEN:
        return rle_open(limit, maxkings, cache_mb, directory, msg, id.own ? own : EgdbKnownCrcs{rle_crc_table, 5});
    case EGDB_MTC: return mtc_open(limit, cache_mb, directory, msg, id.own ? own : EgdbKnownCrcs{mtc_crc_table, 1});
    default:
        // The catalog-coded, value-mapped and prefix-coded formats have no driver yet.
        if (msg) msg("No driver for this database type\n");
        return nullptr;
    }
}
