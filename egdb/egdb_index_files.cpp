// The file names of a format, the rows of the file table, and which of them
// the folder holds.
#include "egdb/egdb_core_steps.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "egdb/egdb_formats.h"

// Any failure to open counts as absent, and no handle stays open.
bool egdb_regular_file(const char* path) {
    OsFile h;
    if (os_file_open_read(path, &h) != OS_FILE_OK) return false;
    os_file_close(&h);
    return true;
}

// A full table drops further names silently. The copy adds no terminator: it leaves the last byte
// alone and relies on the row being zeroed.
static void add_name(EgdbFile* files, int* count, int pieces, int max_per_side, const char* name) {
    if (*count >= EGDB_MAX_FILES) return;
    EgdbFile& f = files[(*count)++];
    f.pieces = (u8)pieces;
    f.max_per_side = (u8)max_per_side;
    memcpy(f.name, name, strnlen(name, sizeof f.name - 1));
    f.handle.handle = -1;
}

// The rows of the format's file names up to `top` pieces, into zeroed rows.
void egdb_build_names(const EgdbFormat* fm, int top, int kings, EgdbFile* files, int* count) {
    char name[24];
    *count = 0;
    // Small piece counts have one file for all materials, and these rows are made whatever top is.
    for (int n = 2; n <= fm->whole_db_pieces; ++n) {
        snprintf(name, sizeof name, "db%d", n);
        add_name(files, count, n, n - 1, name);
    }
    if (top > fm->max_name_pieces) top = fm->max_name_pieces;
    for (int n = fm->whole_db_pieces + 1; n <= top; ++n)
        for (int nb = 1; nb < n; ++nb) {
            int nw = n - nb;
            // Only the side with more pieces comes first, as the reversed material shares its
            // file; no side exceeds 5 pieces.
            if (nw > nb || nb > 5) continue;
            for (int bk = 0; bk <= nb; ++bk)
                for (int wk = 0; wk <= nw; ++wk) {
                    // With equal sides the one with more kings comes first, matching
                    // egdb_reverse_colors_needed: of the 9 king splits of 2 against 2, 6 remain.
                    if (nb == nw && wk > bk) continue;
                    // A negative limit means none; otherwise it bounds each side's kings at 8
                    // pieces only.
                    if (fm->king_limit && n == 8 && kings >= 0 && (bk > kings || wk > kings)) continue;
                    // The digits are black men, black kings, white men, white kings. The index
                    // parser rebuilds this name to find a file's slices, so both must change
                    // together.
                    snprintf(name, sizeof name, "db%d-%d%d%d%d", n, nb - bk, bk, nw - wk, wk);
                    add_name(files, count, n, nb, name);
                }
        }
}

void egdb_build_db_names(EgdbCore* core) {
    egdb_build_names(core->format, core->maxpieces, core->maxkings_1side_8pcs, core->files, &core->file_count);
}

// Returns the highest piece count found, or 0 with indexed true when nothing is. If index files
// reach 6 pieces but an identifying block file of 7 exists, it returns 7 with indexed false.
int egdb_folder_named_pieces(const EgdbCore* core, bool* indexed) {
    const EgdbFormat* fm = core->format;
    std::vector<EgdbFile> names(EGDB_MAX_FILES);
    int count = 0, most = 0;
    egdb_build_names(fm, fm->max_name_pieces, -1, names.data(), &count);
    for (int r = 0; r < count; ++r) {
        char path[EGDB_PATH_SIZE];
        // Rows come in rising piece count, so after one hit the other names of that count cost no
        // file access. A path too long to build counts as absent.
        if (names[r].pieces > most && egdb_join_path(path, core->directory, names[r].name, fm->index_suffix) &&
            egdb_regular_file(path))
            most = names[r].pieces;
    }
    *indexed = true;
    // Above them the folder holds no index file of the format, so the block
    // file of the identifying index is the one looked for: one look per
    // piece count, where a look for every name's block file would double
    // what this costs the open of an intact folder.
    for (int pieces = fm->max_name_pieces; pieces > most; --pieces) {
        const char* index = egdb_identifying_index(fm->type, pieces);
        if (!index) continue;
        char path[EGDB_PATH_SIZE];
        if (egdb_block_path_of(core, index, path) && egdb_regular_file(path)) {
            *indexed = false;
            return pieces;
        }
    }
    return most;
}

// The suffix is cut by length without comparing its text, so index_file must end in the format's
// index suffix.
bool egdb_block_path_of(const EgdbCore* core, const char* index_file, char* path) {
    const EgdbFormat* fm = core->format;
    const size_t n = strlen(index_file), suffix = strlen(fm->index_suffix);
    char base[EGDB_DAMAGED_NAME_SIZE];
    // The first test must come first: the lengths are unsigned, and a shorter name would wrap the
    // subtraction.
    if (n <= suffix || n - suffix >= sizeof base) return false;
    snprintf(base, sizeof base, "%.*s", (int)(n - suffix), index_file);
    return egdb_join_path(path, core->directory, base, fm->block_suffix);
}

// A row noted twice still counts once, and the name kept is that of the first damage.
void egdb_note_damaged(EgdbCore* core, EgdbFile* f, const char* suffix) {
    f->damaged = 1;
    if (!core->first_damaged[0]) snprintf(core->first_damaged, sizeof core->first_damaged, "%s%s", f->name, suffix);
}

// For index files counted apart from the rows, so each call adds one to the total.
void egdb_note_foreign(EgdbCore* core, const char* name) {
    ++core->unread_index_files;
    if (!core->first_damaged[0]) snprintf(core->first_damaged, sizeof core->first_damaged, "%s", name);
}

void egdb_note_unidentified(EgdbCore* core, const char* name) {
    ++core->unread_index_files;
    // Unlike the two functions above, this replaces a name noted earlier.
    snprintf(core->first_damaged, sizeof core->first_damaged, "%s", name);
}

void egdb_say_foreign_index(const EgdbCore* core, const char* path, int type, const char* outcome) {
    const EgdbFormatRow* theirs = egdb_format_of_type(type);
    const EgdbFormatRow* ours = egdb_format_of_type((int)core->type);
    egdb_message(core, "Index file %s is of a %s database, but the other index files of the folder are %s: %s\n", path,
                 theirs ? theirs->description : "other", ours ? ours->description : "other", outcome);
}

// The flag also covers damage noted for the block file, so a row's index name matches then too.
bool egdb_file_refused(const EgdbCore* core, const char* name) {
    for (int i = 0; i < core->file_count; ++i) {
        char own[40];
        snprintf(own, sizeof own, "%s%s", core->files[i].name, core->format->index_suffix);
        if (core->files[i].damaged && egdb_same_file_name(own, name)) return true;
    }
    return false;
}

// Adds the separately counted index files to the damaged rows.
int egdb_damaged_files(const EgdbCore* core) {
    int n = core->unread_index_files;
    for (int i = 0; i < core->file_count; ++i) n += core->files[i].damaged != 0;
    return n;
}
