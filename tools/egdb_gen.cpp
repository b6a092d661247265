// egdb_gen: solves every position of 2 to N pieces (at most 5 a side) by
// retrograde analysis and writes the WLD databases of every format and the
// MTC database.
//
//   egdb_gen [--pieces N] [--mtc-pieces M] [--threads T] [--out DIR] [--tables FILE]
//            [--formats rle,mtc,cpr1,vmap,huff] [--check-tables FILE]
//
// DIR/raw holds the solver's output per material; a material whose files are
// there is not solved again, so an interrupted run resumes where it stopped.
// DIR/wld_database (run-length), DIR/cpr1_database (catalog-coded),
// DIR/vmap_database (value-mapped), DIR/huff_database (prefix-coded) and
// DIR/mtc_database receive the database files of the formats asked for (all
// by default); --tables writes the source file of their identification rows
// and CRC-32 values. --check-tables fails the run (exit code 3) as soon as a
// folder holds a file whose CRC-32 that source file (the program's is
// egdb/egdb_own_tables.cpp) does not give it: the program would not identify
// or verify such a folder. Each solved material and every few seconds of
// writing print how far the run is and about how long is left.
//
// A folder's new files are written beside its old ones and replace them
// together once all are written, so that a run that fails (exit code 1,
// naming the file and the system's reason) leaves the folder as it was.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "egdb/egdb_index.h"
#include "os/cpu.h"
#include "tools/egdb_gen/db_files.h"
#include "tools/egdb_gen/solver.h"

static double seconds_since(std::chrono::steady_clock::time_point t) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - t).count();
}

static bool raw_complete(const char* raw_dir, const int* m, int with_dtc) {
    const u64 size = slice_size(m[0], m[1], m[2], m[3]);
    const u64 sides = raw_material_sides(m[0], m[1], m[2], m[3]);
    char path[1024];
    std::error_code e;
    raw_file_name(path, sizeof path, raw_dir, m[0], m[1], m[2], m[3], ".wld");
    if (std::filesystem::file_size(path, e) != sides * ((size + 3) / 4) || e) return false;
    if (!with_dtc) return true;
    raw_file_name(path, sizeof path, raw_dir, m[0], m[1], m[2], m[3], ".dtc");
    return std::filesystem::file_size(path, e) == sides * size && !e;
}

// What could not be written or put in place, with the system's reason.
static void print_failure(const OsWriteFailure& why) {
    if (why.target[0])
        fprintf(stderr, "egdb_gen: cannot move %s to %s: %s\n", why.file, why.target, why.reason);
    else
        fprintf(stderr, "egdb_gen: cannot write %s: %s\n", why.file, why.reason);
}

static void make_dir(const std::string& path) {
    std::error_code e;
    std::filesystem::create_directories(path, e);
}

// Whether the comma-separated list names the word.
static bool listed(const std::string& list, const char* word) {
    for (size_t at = 0; at <= list.size();) {
        size_t end = list.find(',', at);
        if (end == std::string::npos) end = list.size();
        if (list.compare(at, end - at, word) == 0) return true;
        at = end + 1;
    }
    return false;
}

// Every format's name, comma-separated.
static std::string format_names() {
    std::string names;
    for (const EgdbFormatRow& row : egdb_formats) {
        if (!names.empty()) names += ',';
        names += row.name;
    }
    return names;
}

static u64 total_bytes(const std::vector<WrittenFile>& files) {
    u64 n = 0;
    for (const WrittenFile& f : files) n += f.bytes;
    return n;
}

static u64 material_positions(const int* m) {
    return slice_size(m[0], m[1], m[2], m[3]) * raw_material_sides(m[0], m[1], m[2], m[3]);
}

// How far a stage is, by positions, and the time left at its rate so far.
struct Progress {
    u64 done, total;
    std::chrono::steady_clock::time_point start;
};

static const char* progress_text(char* out, size_t size, const Progress& p) {
    const int percent = p.total ? static_cast<int>(100.0 * static_cast<double>(p.done) / static_cast<double>(p.total)) : 100;
    // The first seconds are small materials, whose rate says little.
    const double spent = seconds_since(p.start);
    if (p.done >= p.total || spent < 5 || p.done * 100 < p.total) {
        snprintf(out, size, "%3d%%", percent);
        return out;
    }
    const double left = spent * static_cast<double>(p.total - p.done) / static_cast<double>(p.done);
    if (left < 90)
        snprintf(out, size, "%3d%%, about %.0f s left", percent, left < 1 ? 1.0 : left);
    else
        snprintf(out, size, "%3d%%, about %.0f min left", percent, left / 60);
    return out;
}

// While a format is written: a line every ten seconds.
struct WriteReport {
    const char* folder;
    Progress progress;
    std::chrono::steady_clock::time_point last;
};

static void report_written(void* context, u64 done, u64 total) {
    WriteReport* r = static_cast<WriteReport*>(context);
    r->progress.done = done;
    r->progress.total = total;
    if (done >= total || seconds_since(r->last) < 10) return;
    r->last = std::chrono::steady_clock::now();
    char text[64];
    printf("writing %s: %s\n", r->folder, progress_text(text, sizeof text, r->progress));
    fflush(stdout);
}

int main(int argc, char** argv) {
    int pieces = 5, mtc_pieces = -1;
    int threads = os_usable_processor_count();
    std::string out = "egdb_out";
    const char* tables = nullptr;
    const char* check_tables = nullptr;
    std::string formats = format_names();
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--pieces") && i + 1 < argc)
            pieces = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--mtc-pieces") && i + 1 < argc)
            mtc_pieces = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!strcmp(argv[i], "--tables") && i + 1 < argc)
            tables = argv[++i];
        else if (!strcmp(argv[i], "--formats") && i + 1 < argc)
            formats = argv[++i];
        else if (!strcmp(argv[i], "--check-tables") && i + 1 < argc)
            check_tables = argv[++i];
        else {
            fprintf(stderr,
                    "usage: egdb_gen [--pieces N] [--mtc-pieces M] [--threads T] [--out DIR] [--tables FILE]\n"
                    "                [--formats %s] [--check-tables FILE]\n",
                    format_names().c_str());
            return 2;
        }
    }
    if (mtc_pieces < 0) mtc_pieces = pieces < 5 ? pieces : 5;
    if (pieces < 2 || pieces > 9 || mtc_pieces > pieces || threads < 1) {
        fprintf(stderr, "egdb_gen: pieces 2 to 9, mtc pieces at most pieces, threads at least 1\n");
        return 2;
    }
    std::vector<OwnTableRow> known;
    if (check_tables && read_own_tables(check_tables, &known)) {
        fprintf(stderr, "egdb_gen: %s holds no tables to check the files against\n", check_tables);
        return 2;
    }
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    const std::string raw = out + "/raw";
    make_dir(out);
    make_dir(raw);

    static RawStore store;
    const auto start = std::chrono::steady_clock::now();
    Progress solving{0, 0, start};
    int to_solve = 0;
    for (int n = 2; n <= pieces; ++n) {
        int materials[128][4];
        const int count = solve_order(n, materials, 128);
        for (int k = 0; k < count; ++k)
            if (!raw_complete(raw.c_str(), materials[k], n <= mtc_pieces)) {
                solving.total += material_positions(materials[k]);
                ++to_solve;
            }
    }
    if (to_solve)
        printf("solving %llu positions of %d materials (2 to %d pieces) on %d threads\n",
               (unsigned long long)solving.total, to_solve, pieces, threads);
    else
        printf("2 to %d pieces solved before (%s)\n", pieces, raw.c_str());
    fflush(stdout);
    for (int n = 2; n <= pieces; ++n) {
        int materials[128][4];
        const int count = solve_order(n, materials, 128);
        const auto piece_start = std::chrono::steady_clock::now();
        u64 positions = 0, solved = 0;
        for (int k = 0; k < count; ++k) {
            const int* m = materials[k];
            const int with_dtc = n <= mtc_pieces;
            // Of the last piece count, only the materials one promotion away
            // are read again: the others leave memory.
            for (int j = 0; n == pieces && j < k; ++j) {
                const int* o = materials[j];
                if (o[0] + o[2] + 1 < m[0] + m[2]) raw_release_material(&store, o[0], o[1], o[2], o[3]);
            }
            if (raw_complete(raw.c_str(), m, with_dtc)) {
                if (raw_load_material(&store, raw.c_str(), m[0], m[1], m[2], m[3], 0)) {
                    fprintf(stderr, "egdb_gen: cannot read the raw files of m%d%d%d%d\n", m[0], m[1], m[2], m[3]);
                    return 1;
                }
                positions += slice_size(m[0], m[1], m[2], m[3]) * raw_material_sides(m[0], m[1], m[2], m[3]);
                continue;
            }
            const auto t = std::chrono::steady_clock::now();
            SolveStats s;
            OsWriteFailure why{};
            if (solve_material(&store, raw.c_str(), m[0], m[1], m[2], m[3], threads, with_dtc, &s, &why)) {
                if (why.file[0]) print_failure(why);
                return 1;
            }
            positions += s.positions;
            solved += s.positions;
            solving.done += s.positions;
            char done[64];
            printf("m%d%d%d%d %12llu positions  %11llu wins %11llu losses %11llu draws  longest %3d plies  %6.1f s  %s\n",
                   m[0], m[1], m[2], m[3], (unsigned long long)s.positions, (unsigned long long)s.wins,
                   (unsigned long long)s.losses, (unsigned long long)s.draws, s.max_dtc, seconds_since(t),
                   progress_text(done, sizeof done, solving));
            fflush(stdout);
        }
        printf("%d pieces: %llu positions (%llu solved now) in %.1f s\n", n, (unsigned long long)positions,
               (unsigned long long)solved, seconds_since(piece_start));
        fflush(stdout);
    }
    printf("solved 2 to %d pieces in %.1f s with %d threads\n", pieces, seconds_since(start), threads);

    std::vector<WrittenFolder> folders;
    for (const EgdbFormatRow& kind : egdb_formats) {
        if (!listed(formats, kind.name)) continue;
        const int n = kind.distances ? mtc_pieces : pieces;
        if (n < 2) continue;
        const std::string dir = out + "/" + kind.folder;
        make_dir(dir);
        const auto t = std::chrono::steady_clock::now();
        printf("writing %s (%d to %d pieces)\n", kind.folder, 2, n);
        fflush(stdout);
        WrittenFolder folder{&kind, n, {}};
        WriteReport report{kind.folder, {0, 0, t}, t};
        const WriteProgress progress{report_written, &report};
        OsWriteFailure why{};
        if (write_db_files(kind, raw.c_str(), dir.c_str(), n, &folder.files, threads, &progress, &why)) {
            print_failure(why);
            fprintf(stderr, "egdb_gen: writing %s failed; the folder is as it was\n", dir.c_str());
            return 1;
        }
        printf("%s: %zu files, %llu bytes in %.1f s\n", kind.folder, folder.files.size(),
               (unsigned long long)total_bytes(folder.files), seconds_since(t));
        fflush(stdout);
        if (check_tables) {
            const std::vector<std::string> unknown = unknown_files(known, folder);
            if (!unknown.empty()) {
                fprintf(stderr, "egdb_gen: %zu of the %zu files of %s are not those of %s:\n", unknown.size(),
                        folder.files.size(), dir.c_str(), check_tables);
                for (size_t i = 0; i < unknown.size() && i < 5; ++i) fprintf(stderr, "  %s\n", unknown[i].c_str());
                if (unknown.size() > 5) fprintf(stderr, "  ...\n");
                return 3;
            }
        }
        folders.push_back(folder);
    }
    OsWriteFailure why{};
    if (tables && write_own_tables(tables, folders, &why)) {
        print_failure(why);
        return 1;
    }
    return 0;
}
