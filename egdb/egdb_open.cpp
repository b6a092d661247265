#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "egdb/egdb_cache.h"
#include "egdb/egdb_core_steps.h"
#include "egdb/egdb_driver.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_identify.h"

// The most index files a folder can miss between the 2 pieces it is used
// with at least and the 9 its files name at most.
constexpr int EGDB_MAX_MISSING_NAMED = 7;

static void parse_item(const char* options, const char* key, int* value) {
    const char* p = strstr(options, key);
    if (!p) return;
    p = strchr(p + strlen(key), '=');
    if (!p) return;
    *value = (int)strtol(p + 1, nullptr, 10);  // strtol skips the white space itself
}

// The identifying index files of the folder's format, of more pieces than
// the folder is used with and no more than its files name, that are not
// there, the largest first: the one of the most pieces, whose absence cost
// the folder them, and each other whose block file is still there, deleted
// beside it, which the folder needs as well.
static int missing_identifying_files(const EgdbCore* core, int used, int named, const char* missing[]) {
    int count = 0;
    for (int pieces = named; pieces > used && count < EGDB_MAX_MISSING_NAMED; --pieces) {
        const char* file = egdb_identifying_index(core->type, pieces);
        char path[EGDB_PATH_SIZE];
        if (!file || !egdb_join_path(path, core->directory, file) || egdb_regular_file(path)) continue;
        if (pieces == named || (egdb_block_path_of(core, file, path) && egdb_regular_file(path)))
            missing[count++] = file;
    }
    return count;
}

// ": A is missing", ": A and B are missing", ": A, B and C are missing",
// with the files' paths.
static void say_missing(const EgdbCore* core, const char* const missing[], int count, char* out, size_t size) {
    size_t n = 0;
    for (int i = 0; i < count && n < size; ++i) {
        char path[EGDB_PATH_SIZE];
        egdb_join_path(path, core->directory, missing[i]);
        const char* before = i == 0 ? ": " : i == count - 1 ? " and " : ", ";
        n += snprintf(out + n, size - n, "%s%s", before, path);
    }
    if (n < size) snprintf(out + n, size - n, count == 1 ? " is missing" : " are missing");
}

// A folder identified by a smaller index than its largest file (an index
// damaged, of no identification row, or missing beside its block file) is
// used with fewer pieces than it holds: say so, since nothing else would,
// and name the file of more pieces that identifies nothing, or the ones
// that are missing.
static void note_named_pieces(EgdbCore* core, const EgdbIdentity& id) {
    core->identified_pieces = id.pieces;
    bool indexed;
    const int named = egdb_folder_named_pieces(core, &indexed);
    if (named <= id.pieces) return;
    core->named_pieces = named;
    static const char* const counts[EGDB_MAX_MISSING_NAMED + 1] = {"",     "one",  "two", "three",
                                                                   "four", "five", "six", "seven"};
    char why[48] = "one is damaged or unknown";
    char which[EGDB_MAX_MISSING_NAMED * (EGDB_PATH_SIZE + 8)] = "";
    if (id.unidentified[0]) {
        char path[EGDB_PATH_SIZE];
        egdb_join_path(path, core->directory, id.unidentified);
        snprintf(which, sizeof which, ": %s identifies no database", path);
        egdb_note_unidentified(core, id.unidentified);
    } else {
        const char* missing[EGDB_MAX_MISSING_NAMED];
        const int count = missing_identifying_files(core, id.pieces, named, missing);
        if (count > 0) {
            snprintf(why, sizeof why, "%s %s missing", counts[count], count == 1 ? "is" : "are");
            say_missing(core, missing, count, which, sizeof which);
        }
        // The largest is noted last, so that it is the one named first.
        for (int i = count - 1; i >= 0; --i) egdb_note_unidentified(core, missing[i]);
    }
    egdb_message(core,
                 "The folder %s holds %s files of %d pieces, but it is used with %d pieces: no index file of more "
                 "pieces identifies it (%s)%s\n",
                 core->directory, indexed ? "index" : "block", named, id.pieces, why, which);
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
