// egdb_check: checks the solver's raw output independently of the solver:
// every position of 2 to N pieces is a win exactly when some move reaches a
// loss for the opponent, a loss exactly when every move reaches a win, and
// its plies to conversion are one more than its best successor's.
//
//   egdb_check [--pieces N] [--distances-up-to M] [--threads T] [--raw DIR]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "base/fen.h"
#include "egdb/egdb_driver.h"
#include "os/cpu.h"
#include "tools/egdb_gen/check.h"
#include "tools/egdb_gen/solver.h"

// Results known from endgame theory (4 to 5 pieces; the unit tests hold
// smaller ones): three kings do not beat a king on the long diagonal, four do.
struct KnownResult {
    int black_kings[4], white_king;
    Color side;
    int value;
};
static const KnownResult known_results[] = {
    {{1, 2, 3, 0}, 46, BLACK, EGDB_DRAW},
    {{1, 2, 3, 0}, 46, WHITE, EGDB_DRAW},
    {{1, 2, 3, 4}, 46, BLACK, EGDB_WIN},
    {{1, 2, 3, 4}, 46, WHITE, EGDB_LOSS},
};

static int check_known_results(const RawStore* store, int pieces) {
    int wrong = 0;
    for (const KnownResult& k : known_results) {
        Position p{0, 0, 0};
        int n = 1;
        for (int sq : k.black_kings)
            if (sq) p.black |= square_mask(sq), ++n;
        if (n > pieces) continue;
        p.white = square_mask(k.white_king);
        p.kings = p.black | p.white;
        const int v = raw_lookup_wld(store, &p, k.side);
        char fen[200];
        print_fen(p, k.side, fen, sizeof fen);
        printf("known result %s: %d, expected %d%s\n", fen, v, k.value, v == k.value ? "" : "  WRONG");
        wrong += v != k.value;
    }
    return wrong;
}

int main(int argc, char** argv) {
    int pieces = 5, distances = 5;
    int threads = os_usable_processor_count();
    std::string raw = "egdb_out/raw";
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--pieces") && i + 1 < argc)
            pieces = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--distances-up-to") && i + 1 < argc)
            distances = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--threads") && i + 1 < argc)
            threads = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--raw") && i + 1 < argc)
            raw = argv[++i];
        else {
            fprintf(stderr, "usage: egdb_check [--pieces N] [--distances-up-to M] [--threads T] [--raw DIR]\n");
            return 2;
        }
    }
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    static RawStore store;
    const auto start = std::chrono::steady_clock::now();
    u64 wrong = 0, positions = 0;
    for (int n = 2; n <= pieces; ++n) {
        int materials[128][4];
        const int count = solve_order(n, materials, 128);
        for (int k = 0; k < count; ++k) {
            const int* m = materials[k];
            if (raw_load_material(&store, raw.c_str(), m[0], m[1], m[2], m[3], n <= distances)) {
                fprintf(stderr, "egdb_check: raw files of m%d%d%d%d missing\n", m[0], m[1], m[2], m[3]);
                return 1;
            }
        }
        for (int k = 0; k < count; ++k) {
            const int* m = materials[k];
            CheckStats s;
            wrong += check_material(&store, m[0], m[1], m[2], m[3], threads, n <= distances, &s);
            positions += s.positions;
            if (s.wrong_values || s.wrong_distances) {
                char fen[200];
                print_fen(s.first_wrong, s.first_wrong_color, fen, sizeof fen);
                printf("m%d%d%d%d: %llu wrong values, %llu wrong distances, first %s\n", m[0], m[1], m[2], m[3],
                       (unsigned long long)s.wrong_values, (unsigned long long)s.wrong_distances, fen);
            }
        }
        printf("%d pieces checked\n", n);
        fflush(stdout);
        // The distances of a piece count are not needed once it is checked.
        for (int k = 0; k < count; ++k) {
            const int* m = materials[k];
            for (int c = 0; c < 2; ++c) {
                RawSlice& s = store.slices[egdb_slice_number(m[0], m[1], m[2], m[3], c)];
                std::vector<u8>().swap(s.dtc);
            }
        }
    }
    wrong += check_known_results(&store, pieces);
    printf("%llu positions, %llu wrong, in %.1f s\n", (unsigned long long)positions, (unsigned long long)wrong,
           std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    return wrong ? 1 : 0;
}
