#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "egdb/egdb_cache.h"
#include "egdb/egdb_core_steps.h"
#include "egdb/egdb_driver.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_identify.h"

static void parse_item(const char* options, const char* key, int* value) {
    const char* p = strstr(options, key);
    if (!p) return;
    p = strchr(p + strlen(key), '=');
    if (!p) return;
    *value = (int)strtol(p + 1, nullptr, 10);  // strtol skips the white space itself
}

// The index file that an identification row of the folder's format names,
// of more pieces than the folder is used with and no more than its files
// name, that is not there: deleted, it cost the folder its pieces.
static const char* missing_identifying_file(const EgdbCore* core, int used, int named) {
    for (int pieces = named; pieces > used; --pieces)
        for (const EgdbIdentifyRows* t : {&egdb_fixed_identify_rows, &egdb_own_identify_rows})
            for (int i = 0; i < t->count; ++i) {
                const EgdbIdentifyEntry& row = t->rows[i];
                if ((int)row.pieces != pieces || row.type != core->type) continue;
                char path[EGDB_PATH_SIZE];
                if (egdb_join_path(path, core->directory, row.index_file) && !egdb_regular_file(path))
                    return row.index_file;
            }
    return nullptr;
}

// A folder identified by a smaller index than its largest (one damaged, of
// no identification row, or missing) is used with fewer pieces than it
// holds: say so, since nothing else would, and name the file of more pieces
// that identifies nothing, or the one that is missing.
static void note_named_pieces(EgdbCore* core, const EgdbIdentity& id) {
    core->identified_pieces = id.pieces;
    const int named = egdb_folder_named_pieces(core);
    if (named <= id.pieces) return;
    core->named_pieces = named;
    const char* missing = id.unidentified[0] ? nullptr : missing_identifying_file(core, id.pieces, named);
    const char* file = id.unidentified[0] ? id.unidentified : missing;
    char which[EGDB_PATH_SIZE + 48] = "";
    if (file) {
        char path[EGDB_PATH_SIZE];
        egdb_join_path(path, core->directory, file);
        snprintf(which, sizeof which, ": %s %s", path, missing ? "is missing" : "identifies no database");
        egdb_note_unidentified(core, file);
    }
    egdb_message(core,
                 "The folder %s holds index files of %d pieces, but it is used with %d pieces: no index file of more "
                 "pieces identifies it (%s)%s\n",
                 core->directory, named, id.pieces, missing ? "one is missing" : "one is damaged or unknown", which);
}

// Foreign index files that the open did not read (another suffix, or more
// pieces than it reads) are still named: they do not belong to the folder.
static void note_foreign_files_left_out(EgdbCore* core, const EgdbIdentity& id) {
    for (int i = 0; i < id.foreign_count; ++i) {
        const EgdbForeignFile& ff = id.foreign[i];
        if (egdb_file_refused(core, ff.name)) continue;
        char path[EGDB_PATH_SIZE];
        egdb_join_path(path, core->directory, ff.name);
        egdb_say_foreign_index(core, path, ff.type, "it is not used");
        egdb_note_foreign(core, ff.name);
    }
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
    const EgdbFormatRow* row = egdb_format_of_type(id.type);
    if (!row) return nullptr;
    if (!egdb_identity_decodable(id)) {
        if (msg) {
            char text[EGDB_PATH_SIZE + 200];
            snprintf(text, sizeof text,
                     "The %s database in %s was not written by this program: its blocks cannot be decoded "
                     "without the token tables they were written with\n",
                     row->description, directory);
            msg(text);
        }
        return nullptr;
    }
    // Our folders' index files are all in our tables; those of a release
    // that identify folders are in the identification rows.
    EgdbKnownCrcs crcs = id.own ? *row->own_crcs : row->released_crcs;
    crcs.open_check = id.own ? &egdb_own_identify_rows : &egdb_fixed_identify_rows;
    crcs.identity = &id;
    EgdbDriver* d = row->open(limit, maxkings, cache_mb, directory, msg, crcs);
    if (!d) return nullptr;
    EgdbCore* core = egdb_core_of(d);
    core->known_crcs.identity = nullptr;  // the identity is the caller's
    note_named_pieces(core, id);
    note_foreign_files_left_out(core, id);
    return d;
}

EgdbHealth egdb_health(EgdbDriver* driver) {
    EgdbHealth h{};
    if (!driver) return h;
    const EgdbCore* core = egdb_core_of(driver);
    h.pieces = core->identified_pieces;
    h.named_pieces = core->named_pieces > core->identified_pieces ? core->named_pieces : core->identified_pieces;
    h.damaged_files = egdb_damaged_files(core);
    memcpy(h.first_damaged, core->first_damaged, sizeof h.first_damaged);
    return h;
}
