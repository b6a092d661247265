// egdb_compare: checks the database drivers against the solver: every
// position of the stored slices up to --all pieces, and --sample random ones
// of each larger slice, looked up through the WLD drivers of every format
// whose folder is there (run-length, catalog-coded, value-mapped,
// prefix-coded) and the MTC driver (also colour-reversed) and compared with
// the solver's raw values.
//
//   egdb_compare --out DIR [--pieces N] [--all M] [--sample K] [--won FILE COUNT]
//
// --won writes COUNT random quiet positions of N pieces that the solver calls
// won for the side to move, one FEN line each, for conversion matches.
//
// DIR is egdb_gen's output folder (raw, wld_database, mtc_database and the
// other formats' folders).
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/fen.h"
#include "egdb/egdb_driver.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_index.h"
#include "egdb/egdb_raw.h"
#include "egdb/mtc_write.h"
#include "engine/movegen.h"

// Holds the solver's values that both modes of the program measure against. main fills it with
// raw_load before write_won_positions or the comparison loop reads it.
static RawStore store;

// Draws random positions and keeps the ones that pass every test, until count lines are written.
// Only kept positions are counted, and repeats are not filtered out, so the same position may
// appear twice. Returns 1 if the file cannot be opened.
static int write_won_positions(const char* path, int count, int pieces) {
    FILE* f = fopen(path, "w");
    if (!f) return 1;
    // The fixed seed makes a run with the same arguments and raw values write the same positions.
    std::mt19937_64 rng(2);
    int written = 0;
    while (written < count) {
        int m[4] = {0, 0, 0, 0};
        // Each piece falls into one of the four counts, in the order black men, black kings, white
        // men, white kings: draws 0, 3, 3, 1 give 1, 1, 0, 2. Mixed materials therefore come up
        // more often than uniform ones.
        for (int k = 0; k < pieces; ++k) ++m[rng() % 4];
        if (!raw_material_stored(m[0], m[1], m[2], m[3])) continue;
        int color = (int)(rng() % raw_material_sides(m[0], m[1], m[2], m[3]));
        Position p;
        index_to_position(rng() % slice_size(m[0], m[1], m[2], m[3]), m[0], m[1], m[2], m[3], &p);
        // Quiet here means that neither side could capture, not just the side to move.
        if (has_capture(p, (Color)color) || has_capture(p, (Color)(color ^ 1))) continue;
        if (raw_lookup_wld(&store, &p, color) != EGDB_WIN) continue;
        char fen[FEN_TEXT_SIZE];
        print_fen(p, (Color)color, fen, sizeof fen);
        fprintf(f, "%s\n", fen);
        ++written;
    }
    fclose(f);
    printf("%d won positions of %d pieces written to %s\n", written, pieces, path);
    return 0;
}

int main(int argc, char** argv) {
    std::string out;
    int pieces = 5, all = 4;
    std::string won_file;
    int won_count = 0;
    u64 sample = 200000;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!strcmp(argv[i], "--pieces") && i + 1 < argc)
            pieces = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--all") && i + 1 < argc)
            all = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--sample") && i + 1 < argc)
            sample = strtoull(argv[++i], nullptr, 10);
        else if (!strcmp(argv[i], "--won") && i + 2 < argc) {
            // The option takes two values, hence the test of i + 2; with one missing, the usage
            // text is printed and the exit code is 2.
            won_file = argv[++i];
            won_count = atoi(argv[++i]);
        }
        else {
            fprintf(stderr, "usage: egdb_compare --out DIR [--pieces N] [--all M] [--sample K]\n");
            return 2;
        }
    }
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    // The distances only as far as the MTC database goes.
    const EgdbFormatRow& mtc_row = *egdb_format_of_type(EGDB_MTC);
    // If this gives no driver, mtc_pieces stays 0, which skips both the second raw_load and every
    // MTC comparison.
    EgdbDriver* mtc = mtc_row.open(pieces, 0, 1, (out + "/" + mtc_row.folder).c_str(), nullptr, EgdbKnownCrcs{nullptr, 0});
    int mtc_pieces = 0, m1, k9, k8;
    if (mtc) mtc->egdb_get_pieces(mtc, &mtc_pieces, &m1, &k9, &k8);
    if (raw_load(&store, (out + "/raw").c_str(), pieces, 0) != 0 ||
        (mtc_pieces && raw_load(&store, (out + "/raw").c_str(), mtc_pieces, 1) != 0)) {
        fprintf(stderr, "cannot load the raw values of %d pieces from %s/raw\n", pieces, out.c_str());
        return 1;
    }
    // Leaves before any WLD driver is opened, so this mode works from the raw values alone.
    if (!won_file.empty()) return write_won_positions(won_file.c_str(), won_count, pieces);
    // Opened as their formats, whether or not the program knows their CRCs yet.
    struct Wld {
        const char* folder;
        EgdbDriver* driver;
        u64 wrong;
    };
    std::vector<Wld> wlds;
    for (const EgdbFormatRow& row : egdb_formats) {
        if (row.distances) continue;
        Wld w{row.folder, row.open(pieces, -1, 200, (out + "/" + row.folder).c_str(), nullptr, EgdbKnownCrcs{nullptr, 0}), 0};
        if (w.driver) printf("%s: compared\n", w.folder);
        // Formats that did not open are kept with a null driver, so that wlds[0] is still the
        // first WLD row of the format table. That one is required; the others are passed over when
        // absent.
        wlds.push_back(w);
    }
    if (!wlds[0].driver) {
        fprintf(stderr, "no WLD database in %s/%s\n", out.c_str(), wlds[0].folder);
        return 1;
    }
    std::mt19937_64 rng(1);
    u64 compared = 0, mtc_compared = 0, mtc_wrong = 0;
    auto t0 = std::chrono::steady_clock::now();
    for (int n = 2; n <= pieces; ++n) {
        u64 n_compared = 0;
        for (int bm = 0; bm <= 5; ++bm)
            for (int bk = 0; bk <= 5; ++bk)
                for (int wm = 0; wm <= 5; ++wm) {
                    // The white kings are what remains of n: with n = 5 and 2, 1, 1 of the others
                    // there is 1, while 4 and 3 already give a negative count and are skipped.
                    int wk = n - bm - bk - wm;
                    if (wk < 0 || wk > 5 || !raw_material_stored(bm, bk, wm, wk)) continue;
                    const u64 size = slice_size(bm, bk, wm, wk);
                    for (int color = 0; color < raw_material_sides(bm, bk, wm, wk); ++color) {
                        const bool every = n <= all;
                        // A sample never exceeds the slice size: with 200000 asked and a slice of
                        // 50000, 50000 are drawn. The draws are independent, so an index can come
                        // up twice and is then counted twice.
                        const u64 count = every ? size : (sample < size ? sample : size);
                        for (u64 k = 0; k < count; ++k) {
                            u64 i = every ? k : rng() % size;
                            Position p, r;
                            index_to_position(i, bm, bk, wm, wk, &p);
                            // Every sixteenth position (k = 0, 16, 32...) is looked up with
                            // colours and side to move both swapped. The expected values still
                            // come from p and color, because the swap leaves the result for the
                            // side to move unchanged.
                            const bool reversed = k % 16 == 0;
                            if (reversed) reverse_position(&r, &p);
                            const Position& q = reversed ? r : p;
                            const int c = reversed ? color ^ 1 : color;
                            int want = raw_lookup_wld(&store, &p, color);
                            // The count rises only when the lookup differs, since && stops before
                            // it otherwise. Differences past the tenth are still counted but not
                            // printed.
                            for (Wld& w : wlds)
                                if (w.driver && w.driver->egdb_lookup(w.driver, &q, c, 0) != want && ++w.wrong <= 10)
                                    fprintf(stderr, "%s differs: %d%d%d%d side %d index %llu\n", w.folder, bm, bk, wm,
                                            wk, color, (unsigned long long)i);
                            ++compared;
                            ++n_compared;
                            if (!mtc || n > mtc_pieces) continue;
                            int dtc = raw_lookup_dtc(&store, &p, color);
                            // A draw has no distance to convert, so it is singled out before
                            // mtc_value_of_distance is called.
                            int want_mtc = dtc == RAW_DTC_DRAW ? MTC_UNKNOWN : mtc_value_of_distance(dtc);
                            if (mtc->egdb_lookup(mtc, &q, c, 0) != want_mtc) {
                                if (++mtc_wrong <= 10)
                                    fprintf(stderr, "MTC differs: %d%d%d%d side %d index %llu\n", bm, bk, wm, wk, color,
                                            (unsigned long long)i);
                            }
                            ++mtc_compared;
                        }
                    }
                }
        printf("%d pieces: %llu positions compared (%s)\n", n, (unsigned long long)n_compared,
               n <= all ? "all" : "sampled");
        fflush(stdout);
    }
    // The time covers the comparison only; t0 is taken after the raw values are loaded and the
    // drivers opened.
    double secs = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
    u64 wld_wrong = 0;
    for (const Wld& w : wlds)
        if (w.driver) {
            printf("%s: %llu compared, %llu differ\n", w.folder, (unsigned long long)compared,
                   (unsigned long long)w.wrong);
            wld_wrong += w.wrong;
        }
    printf("MTC (up to %d pieces): %llu compared, %llu differ; %.1f s\n", mtc_pieces, (unsigned long long)mtc_compared,
           (unsigned long long)mtc_wrong, secs);
    // A missing MTC database or optional format does not change the exit code; only differing
    // values do.
    return wld_wrong || mtc_wrong ? 1 : 0;
}
