/*
 * Turns the solver's raw files into the database files of one format, and writes and reads back
 * the source file of their identification rows and CRC-32 values. A list of file names with their
 * materials drives the writing: worker threads load a file's materials, pass them subslice by
 * subslice to the format's writer under temporary names, and release them. Once every pair is
 * written the files are moved into place together, then measured and summed. Those sums feed the
 * tables, and a later run can compare its own sums with the rows read back.
 */
#include "tools/egdb_gen/db_files.h"

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <thread>

#include "egdb/egdb_driver.h"
#include "egdb/egdb_file.h"

// A reader that holds an old file open for a moment (Windows refuses to
// replace it then) has this long in all to let go.
constexpr int MOVE_WAIT_MS = 2000;

// Lists materials with black having at least as many pieces as white, and at most 5. Piece counts
// up to whole_pieces gather all materials in one file; above that each material has its own. Two
// pieces give three materials, 1010, 0110 and 0101, all in db2 when whole; five pieces split give
// 22 files, from db5-3020 on.
std::vector<DbFileName> db_file_names(int max_pieces, int whole_pieces) {
    std::vector<DbFileName> out;
    for (int n = 2; n <= max_pieces; ++n) {
        DbFileName combined{};
        snprintf(combined.name, sizeof combined.name, "db%d", n);
        combined.pieces = n;
        for (int nb = 1; nb < n; ++nb) {
            const int nw = n - nb;
            if (nw > nb || nb > 5) continue;
            for (int bk = 0; bk <= nb; ++bk)
                for (int wk = 0; wk <= nw; ++wk) {
                    // With equal piece counts, a material and its color-swapped twin would both
                    // come up; the one with more black kings stays. One against one keeps 0110 and
                    // leaves out 1001.
                    if (nb == nw && wk > bk) continue;
                    const int m[4] = {nb - bk, bk, nw - wk, wk};
                    if (n <= whole_pieces) {
                        std::copy(m, m + 4, combined.materials[combined.count++]);
                        continue;
                    }
                    DbFileName one{};
                    snprintf(one.name, sizeof one.name, "db%d-%d%d%d%d", n, m[0], m[1], m[2], m[3]);
                    one.pieces = n;
                    std::copy(m, m + 4, one.materials[0]);
                    one.count = 1;
                    out.push_back(one);
                }
        }
        // Split files were already added one by one, so the combined entry counts only for whole
        // piece counts.
        if (n <= whole_pieces) out.push_back(combined);
    }
    return out;
}

namespace {

// Lets a format's writer number the values of a subslice from 0: the callbacks add base, so with
// base 1000 index 5 reads position 1005 of the slice.
struct SliceValues {
    const u8* data;
    u64 base;
};

// Results are packed several to a byte, so base is added to the position and not to the data
// pointer.
int wld_value(const void* ctx, u64 i) {
    const SliceValues* s = static_cast<const SliceValues*>(ctx);
    return raw_get_wld(s->data, s->base + i);
}

int mtc_value(const void* ctx, u64 i) {
    const SliceValues* s = static_cast<const SliceValues*>(ctx);
    const u8 d = s->data[s->base + i];
    // The raw draw marker is not a distance and must not reach the conversion, so it is replaced
    // first.
    return d == RAW_DTC_DRAW ? MTC_UNKNOWN : mtc_value_of_distance(d);
}

void note_file(const char* dir, const char* name, const char* suffix, std::vector<WrittenFile>* files) {
    char path[1024];
    snprintf(path, sizeof path, "%s/%s%s", dir, name, suffix);
    WrittenFile f;
    f.name = std::string(name) + suffix;
    std::error_code e;
    f.bytes = std::filesystem::file_size(path, e);
    // A sum that cannot be computed is kept as 0, which write_own_tables takes for a missing file
    // when it needs an identification row.
    if (file_crc_by_name(path, &f.crc)) f.crc = 0;
    files->push_back(f);
}

// Every subslice of every stored slice of the file's materials, black to
// move first.
template <class Write>
int write_records(const DbFileName& file, Write write) {
    for (int k = 0; k < file.count; ++k) {
        const int* m = file.materials[k];
        const u64 size = slice_size(m[0], m[1], m[2], m[3]);
        for (int color = 0; color < raw_material_sides(m[0], m[1], m[2], m[3]); ++color)
            for (int q = 0; q < subslices_for_size(size); ++q) {
                const u64 first = static_cast<u64>(q) * EGDB_SUBSLICE_SIZE;
                // The last subslice is shorter unless the slice size is a multiple of
                // EGDB_SUBSLICE_SIZE; reading a full one there would run past the slice.
                const u64 count = size - first < EGDB_SUBSLICE_SIZE ? size - first : EGDB_SUBSLICE_SIZE;
                // The first record that fails ends the whole file.
                if (write(m, color, q, first, count)) return 1;
            }
    }
    return 0;
}

}  // namespace

// The values a format's record holds: results, or MTC stored distances.
static int write_record(const EgdbFormatRow& format, DbWriter* w, const int* m, int color, int q, const RawSlice& s,
                        u64 first, u64 count) {
    // The view lives on this stack frame, so the format's writer may use the context only during
    // the call.
    SliceValues v{format.distances ? s.dtc.data() : s.wld.data(), first};
    return format.write(w, m[0], m[1], m[2], m[3], q, color, format.distances ? mtc_value : wld_value, &v, count);
}

// Counts stored positions, one or two sides per material, the same measure the progress total is
// built from.
static u64 file_positions(const DbFileName& file) {
    u64 n = 0;
    for (int k = 0; k < file.count; ++k) {
        const int* m = file.materials[k];
        n += slice_size(m[0], m[1], m[2], m[3]) * raw_material_sides(m[0], m[1], m[2], m[3]);
    }
    return n;
}

// The path of one of the file's pair in the folder; with `temporary`, the
// name it is written under until the folder's files are all written.
static std::string db_path(const char* dir, const DbFileName& file, const char* suffix, bool temporary) {
    return std::string(dir) + "/" + file.name + suffix + (temporary ? ".tmp" : "");
}

static int failed_because(OsWriteFailure* why, const std::string& file, const char* reason) {
    snprintf(why->file, sizeof why->file, "%s", file.c_str());
    // An empty target marks a failed write; print_failure words its message as a failed move when
    // the target is set.
    why->target[0] = 0;
    snprintf(why->reason, sizeof why->reason, "%s", reason);
    return 1;
}

// One file pair of the format under its temporary names, its materials
// loaded from raw_dir for the time it takes. 0, or 1 with `why` filled.
static int write_db_file(const EgdbFormatRow& format, const char* raw_dir, const char* dir, const DbFileName& file,
                         RawStore* store, OsWriteFailure* why) {
    DbWriter w;
    int failed = db_writer_open(&w, db_path(dir, file, format.index_suffix, true).c_str(),
                                db_path(dir, file, format.block_suffix, true).c_str());
    char reason[128] = "";
    // Every material of the file is in memory before the first record is written. An open that
    // failed skips the loading, and the first material that cannot be read ends it.
    for (int k = 0; k < file.count && !failed; ++k) {
        const int* m = file.materials[k];
        failed = raw_load_material(store, raw_dir, m[0], m[1], m[2], m[3], format.distances);
        if (failed)
            snprintf(reason, sizeof reason, "the raw files of m%d%d%d%d cannot be read", m[0], m[1], m[2], m[3]);
    }
    // Records are written only if opening and loading both succeeded. The lambda turns a refused
    // record into a reason naming the material, which is used below only if the writer holds no
    // system error.
    failed = failed || write_records(file, [&](const int* m, int color, int q, u64 first, u64 count) {
                 const RawSlice& s = store->slices[egdb_slice_number(m[0], m[1], m[2], m[3], color)];
                 if (!write_record(format, &w, m, color, q, s, first, count)) return 0;
                 snprintf(reason, sizeof reason, "the format cannot code the values of m%d%d%d%d", m[0], m[1], m[2],
                          m[3]);
                 return 1;
             });
    // Runs after failures too, also over materials that were not reached, so that a failed file
    // leaves none of its slices in the shared store.
    for (int k = 0; k < file.count; ++k) {
        const int* m = file.materials[k];
        raw_release_material(store, m[0], m[1], m[2], m[3]);
    }
    // The close stands first in the expression so that it runs even after an earlier failure; a
    // failure of the close itself also fails the file.
    failed = db_writer_close(&w) || failed;
    if (!failed) return 0;
    // A writer stops where a write fails, which looks to the records like
    // values it cannot code: the system's reason, when there is one, is the
    // true one.
    if (!w.error) return failed_because(why, db_path(dir, file, format.index_suffix, false), reason);
    // The message names the final file, not the temporary one that was being written.
    const char* suffix = w.error_file == DB_WRITER_INDEX ? format.index_suffix : format.block_suffix;
    return os_write_failure(why, db_path(dir, file, suffix, false).c_str(), w.error);
}

// Works in three stages: threads write all pairs under temporary names, the pairs are moved into
// place, and the new files are measured. The list in files grows only after the move has
// succeeded. The store is static, so two calls must not run at the same time.
int write_db_files(const EgdbFormatRow& format, const char* raw_dir, const char* dir, int max_pieces,
                   std::vector<WrittenFile>* files, int threads, const WriteProgress* progress, OsWriteFailure* why) {
    // The files hold different materials, so the workers share one store.
    static RawStore store;
    OsWriteFailure ignored;
    if (!why) why = &ignored;
    const std::vector<DbFileName> names = db_file_names(max_pieces, format.whole_pieces);
    std::vector<OsWriteFailure> failures(names.size());
    // One int per file lets each worker set its own element without a lock; the packed bits of a
    // vector of bool would share bytes between threads.
    std::vector<int> failed(names.size(), 0);
    // A disk that is full fails every file after the first: no more are begun.
    std::atomic<bool> stop{false};
    std::atomic<size_t> next{0};
    u64 positions_total = 0, positions_done = 0;
    for (const DbFileName& file : names) positions_total += file_positions(file);
    std::mutex progress_lock;
    auto work = [&] {
        // The flag is tested before an index is drawn, so after a failure no new file is begun,
        // while those under way are finished.
        for (size_t i; !stop && (i = next.fetch_add(1)) < names.size();) {
            failed[i] = write_db_file(format, raw_dir, dir, names[i], &store, &failures[i]);
            if (failed[i]) stop = true;
            if (progress && progress->written) {
                // The lock covers the callback as well as the sum, so reports come one at a time
                // with a rising count and the callback needs no lock of its own.
                std::lock_guard<std::mutex> g(progress_lock);
                positions_done += file_positions(names[i]);
                progress->written(progress->context, positions_done, positions_total);
            }
        }
    };
    std::vector<std::thread> workers;
    for (int t = 1; t < threads; ++t) workers.emplace_back(work);
    // The calling thread works too, so threads set to 1 starts no other. After the joins the
    // results are read without a lock.
    work();
    for (std::thread& t : workers) t.join();

    std::vector<std::string> temporary, named;
    for (const DbFileName& file : names)
        for (const char* suffix : {format.index_suffix, format.block_suffix}) {
            temporary.push_back(db_path(dir, file, suffix, true));
            named.push_back(db_path(dir, file, suffix, false));
        }
    int rc = 0;
    // Several files may have failed; the one reported is the first in the order of the names, not
    // the first in time.
    for (size_t i = 0; i < names.size() && !rc; ++i)
        if (failed[i]) {
            *why = failures[i];
            rc = 1;
        }
    if (!rc) {
        std::vector<OsFileMove> moves;
        // The moves hold pointers into the strings of both lists, so neither list may change until
        // the move is done.
        for (size_t k = 0; k < named.size(); ++k) moves.push_back({temporary[k].c_str(), named[k].c_str()});
        int wait_ms = MOVE_WAIT_MS;
        rc = os_file_move_all(moves.data(), (int)moves.size(), &wait_ms, why);
    }
    if (rc) {
        // Covers a failed write and a failed move alike. Some names may not exist, because files
        // were never begun, so the result of remove is ignored.
        for (const std::string& t : temporary) remove(t.c_str());
        return 1;
    }
    // Must follow the move, since the files are opened under their final names.
    for (const DbFileName& file : names) {
        note_file(dir, file.name, format.index_suffix, files);
        note_file(dir, file.name, format.block_suffix, files);
    }
    return 0;
}

// The row found is dereferenced at once, so egdb_formats must have a row of this type.
int write_wld_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files) {
    return write_db_files(*egdb_format_of_type(EGDB_WLD_RUNLEN), raw_dir, dir, max_pieces, files);
}

int write_mtc_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files) {
    return write_db_files(*egdb_format_of_type(EGDB_MTC), raw_dir, dir, max_pieces, files);
}

// The known-CRC tables of the source file, by the names the rows give them
// (formats that share a table give the same names), in the rows' order.
static std::vector<const EgdbFormatRow*> crc_tables() {
    // The first row with a given table name stands for all that share it. A table's place in this
    // list is its number in read_own_tables and crc_table_of, which agree because both build the
    // list here.
    std::vector<const EgdbFormatRow*> tables;
    for (const EgdbFormatRow& row : egdb_formats) {
        bool seen = false;
        for (const EgdbFormatRow* t : tables) seen = seen || !strcmp(t->own_crcs_table, row.own_crcs_table);
        if (!seen) tables.push_back(&row);
    }
    return tables;
}

static int crc_table_of(const EgdbFormatRow& format) {
    const std::vector<const EgdbFormatRow*> tables = crc_tables();
    for (size_t t = 0; t < tables.size(); ++t)
        if (!strcmp(tables[t]->own_crcs_table, format.own_crcs_table)) return (int)t;
    // Not reached for a row of egdb_formats, whose table name is in the list by construction.
    return -1;
}

// The index file that identifies a folder of the given piece count.
static std::string identifying_name(const EgdbFormatRow& kind, int pieces) {
    char name[64];
    // A split piece count is identified by its material of men alone, black having the odd one: 5
    // pieces give db5-3020, 4 give db4-2020. These names must match those db_file_names makes.
    if (pieces <= kind.whole_pieces)
        snprintf(name, sizeof name, "db%d%s", pieces, kind.index_suffix);
    else
        snprintf(name, sizeof name, "db%d-%d0%d0%s", pieces, (pieces + 1) / 2, pieces / 2, kind.index_suffix);
    return name;
}

// One known-CRC table, its rows in name order.
static void add_crc_table(std::string* out, const char* array, const char* table, std::vector<WrittenFile> files) {
    // The list was passed by value, so sorting leaves the caller's order alone.
    std::sort(files.begin(), files.end(), [](const WrittenFile& a, const WrittenFile& b) { return a.name < b.name; });
    char line[256];
    // C++ has no arrays of length zero, so an empty table is written as a null pointer with count
    // 0.
    if (files.empty()) {
        snprintf(line, sizeof line, "const EgdbKnownCrcs %s = {nullptr, 0};\n", table);
        *out += line;
        return;
    }
    snprintf(line, sizeof line, "\nstatic const KnownCrc %s[] = {\n", array);
    *out += line;
    for (const WrittenFile& w : files) {
        // read_own_tables scans this layout and the array heading above it back with fixed
        // patterns; a change here needs the same change there.
        snprintf(line, sizeof line, "    {\"%s\", 0x%08x, 0},\n", w.name.c_str(), w.crc);
        *out += line;
    }
    snprintf(line, sizeof line, "};\nconst EgdbKnownCrcs %s = {%s, %d};\n", table, array,
             static_cast<int>(files.size()));
    *out += line;
}

// Builds the whole text in memory and writes it last, so a missing identifying file returns 1
// before the file at path is touched.
int write_own_tables(const char* path, const std::vector<WrittenFolder>& folders, OsWriteFailure* why) {
    OsWriteFailure ignored;
    if (!why) why = &ignored;
    std::string text =
        "// The identification rows and known CRC-32 values of the databases that our\n"
        "// generator writes (its folders wld_database, mtc_database, cpr1_database,\n"
        "// vmap_database and huff_database). Written by egdb_gen --tables;\n"
        "// regenerated with the databases.\n"
        "#include \"egdb/egdb_identify.h\"\n\n"
        "static const EgdbIdentifyEntry own_rows[] = {\n";
    char line[256];
    int rows = 0, top = 0;
    for (const WrittenFolder& d : folders) top = d.pieces > top ? d.pieces : top;
    // Rows go from the largest piece count down, and by folder within a count. Folders of 5 and 4
    // pieces give one row for 5, then two for 4.
    for (int n = top; n >= 2; --n)
        for (const WrittenFolder& d : folders) {
            const EgdbFormatRow& kind = *d.format;
            if (n > d.pieces || !kind.identified) continue;
            const std::string name = identifying_name(kind, n);
            u32 crc = 0;
            for (const WrittenFile& w : d.files)
                if (w.name == name) crc = w.crc;
            // Zero stands both for a file not in the folder's list and for a sum that could not be
            // computed.
            if (crc == 0) {
                const std::string reason = std::string(kind.folder) + "/" + name + " was not written";
                return failed_because(why, path, reason.c_str());
            }
            snprintf(line, sizeof line, "    {%d, \"%s\", %d, 0x%08x},\n", kind.type, name.c_str(), n, crc);
            text += line;
            ++rows;
        }
    snprintf(line, sizeof line, "};\nconst EgdbIdentifyRows egdb_own_identify_rows = {own_rows, %d};\n", rows);
    text += line;
    // Every table gets a definition, an empty one if no folder feeds it; folders whose formats
    // share a table are merged into one.
    for (const EgdbFormatRow* t : crc_tables()) {
        std::vector<WrittenFile> files;
        for (const WrittenFolder& d : folders)
            if (!strcmp(d.format->own_crcs_table, t->own_crcs_table))
                files.insert(files.end(), d.files.begin(), d.files.end());
        add_crc_table(&text, t->own_crcs_array, t->own_crcs_table, files);
    }
    int wait_ms = MOVE_WAIT_MS;
    return os_file_write_whole(path, text.data(), text.size(), &wait_ms, why);
}

// Reads the generated source line by line by its layout, not as C++, and passes over lines that
// fit no pattern. Returns 1 if the file cannot be opened or gives no rows; the caller's rows are
// cleared only once it is open.
int read_own_tables(const char* path, std::vector<OwnTableRow>* rows) {
    FILE* f = fopen(path, "r");
    if (!f) return 1;
    rows->clear();
    const std::vector<const EgdbFormatRow*> tables = crc_tables();
    // The table that the rows being read belong to. A heading with an unknown array name sets it
    // back to -1, so the rows below it are not credited to the table before.
    int table = -1;
    char line[512], name[128];
    while (fgets(line, sizeof line, f)) {
        OwnTableRow row{};
        unsigned crc = 0;
        if (sscanf(line, "static const KnownCrc %127[A-Za-z0-9_]", name) == 1) {
            table = -1;
            for (size_t t = 0; t < tables.size(); ++t)
                if (!strcmp(name, tables[t]->own_crcs_array)) table = (int)t;
        } else if (sscanf(line, " {\"%127[^\"]\", 0x%x", name, &crc) == 2 && table >= 0) {
            // A type of -1 marks a known-CRC row, and a table of -1 an identification row;
            // unknown_files tells the two kinds apart by this.
            row.type = -1;
            row.table = table;
        } else if (sscanf(line, " {%d, \"%127[^\"]\", %d, 0x%x", &row.type, name, &row.pieces, &crc) == 4) {
            row.table = -1;
        } else {
            continue;
        }
        if (row.table < 0 && row.type < 0) continue;
        row.name = name;
        row.crc = crc;
        rows->push_back(row);
    }
    fclose(f);
    return rows->empty() ? 1 : 0;
}

// Compares a folder with the rows in two passes: each file against the known-CRC table of its
// format, then the identifying file of each piece count against its identification row. An empty
// result means that every comparison matched.
std::vector<std::string> unknown_files(const std::vector<OwnTableRow>& rows, const WrittenFolder& folder) {
    const EgdbFormatRow& kind = *folder.format;
    const int table = crc_table_of(kind);
    std::vector<std::string> out;
    char line[256];
    // A null row words the message as a missing entry, otherwise as a differing one that shows
    // both sums.
    auto report = [&](const std::string& name, u32 crc, const char* what, const OwnTableRow* row) {
        if (row)
            snprintf(line, sizeof line, "%s/%s: CRC-32 0x%08x, the %s holds 0x%08x", kind.folder, name.c_str(), crc,
                     what, row->crc);
        else
            snprintf(line, sizeof line, "%s/%s: CRC-32 0x%08x, no %s", kind.folder, name.c_str(), crc, what);
        out.push_back(line);
    };
    for (const WrittenFile& w : folder.files) {
        const OwnTableRow* found = nullptr;
        for (const OwnTableRow& r : rows)
            if (r.type < 0 && r.table == table && r.name == w.name) found = &r;
        // A name without a row and a row with another sum both count as unknown. If a name has
        // several rows, the last one decides.
        if (!found || found->crc != w.crc) report(w.name, w.crc, "known-CRC table", found);
    }
    // Formats without identification rows skip this pass entirely.
    for (int n = 2; kind.identified && n <= folder.pieces; ++n) {
        const std::string name = identifying_name(kind, n);
        const OwnTableRow* found = nullptr;
        for (const OwnTableRow& r : rows)
            if (r.type == kind.type && r.pieces == n && r.name == name) found = &r;
        for (const WrittenFile& w : folder.files)
            if (w.name == name && (!found || found->crc != w.crc)) report(name, w.crc, "identification row", found);
    }
    return out;
}
