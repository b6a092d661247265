// sample_positions --out FILE --count N [--pieces LOW-HIGH] [--imbalance D] [--seed S] POSITIONS...
// Picks start positions for matches of the late game from the positions
// files of gen_positions: quiet positions of LOW to HIGH pieces (6-12) whose
// sides' men and kings differ by at most D pieces in all (0: the same men and
// the same kings; 1 also one man or one king more), about as many of each
// piece count, at most one of each count from a game, chosen evenly over all
// files by a seed of their own (reservoir sampling, so the choice depends
// only on the files, their order and the seed). Writes FEN lines.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "base/fen.h"
#include "engine/train.h"

struct Options {
    std::string out;
    int count = 0;
    int low = 6, high = 12;
    int imbalance = 0;
    u64 seed = 1;
    std::vector<std::string> inputs;
};

static Options opts;

static int usage() {
    fprintf(stderr, "usage: sample_positions --out FILE --count N [--pieces LOW-HIGH] [--imbalance D] [--seed S] "
                    "POSITIONS...\n");
    return 2;
}

static bool parse_args(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (strncmp(a, "--", 2) != 0) {
            opts.inputs.push_back(a);
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        if (!strcmp(a, "--out")) opts.out = v;
        else if (!strcmp(a, "--count")) opts.count = atoi(v);
        else if (!strcmp(a, "--seed")) opts.seed = strtoull(v, nullptr, 10);
        else if (!strcmp(a, "--imbalance")) opts.imbalance = atoi(v);
        else if (!strcmp(a, "--pieces")) {
            if (sscanf(v, "%d-%d", &opts.low, &opts.high) != 2) return false;
        } else return false;
    }
    return !opts.out.empty() && opts.count > 0 && opts.imbalance >= 0 && opts.low >= 2 && opts.low <= opts.high && opts.high <= 40 &&
           !opts.inputs.empty();
}

static bool close_enough(const Position& p) {
    const int black_kings = popcount64(p.black & p.kings), white_kings = popcount64(p.white & p.kings);
    const int men = abs((popcount64(p.black) - black_kings) - (popcount64(p.white) - white_kings));
    return men + abs(black_kings - white_kings) <= opts.imbalance;
}

struct Reservoir {
    std::vector<TrainPosition> kept;
    u64 seen = 0;
};

int main(int argc, char** argv) {
    if (!parse_args(argc, argv)) return usage();
    init_popcount();
    const int bands = opts.high - opts.low + 1;
    // Without an imbalance the piece counts are even.
    const int counts = opts.imbalance ? bands : opts.high / 2 - (opts.low + 1) / 2 + 1;
    const size_t quota = (size_t)((opts.count + counts - 1) / counts);
    std::vector<Reservoir> by_pieces(bands);
    std::mt19937_64 rng(opts.seed);
    std::vector<TrainPosition> buffer(1 << 16);
    for (const std::string& path : opts.inputs) {
        FILE* in = fopen(path.c_str(), "rb");
        if (!in) {
            fprintf(stderr, "sample_positions: cannot read %s\n", path.c_str());
            return 1;
        }
        u32 game = ~0u;
        std::vector<bool> taken(bands);
        size_t got;
        while ((got = fread(buffer.data(), sizeof(TrainPosition), buffer.size(), in)) > 0) {
            for (size_t i = 0; i < got; ++i) {
                const TrainPosition& r = buffer[i];
                if (r.game != game) {
                    game = r.game;
                    taken.assign(bands, false);
                }
                const Position p{r.black, r.white, r.kings};
                const int n = popcount64(p.black | p.white);
                if (n < opts.low || n > opts.high || taken[n - opts.low] || !close_enough(p)) continue;
                taken[n - opts.low] = true;
                Reservoir& res = by_pieces[n - opts.low];
                ++res.seen;
                if (res.kept.size() < quota) {
                    res.kept.push_back(r);
                } else {
                    const u64 k = rng() % res.seen;
                    if (k < quota) res.kept[k] = r;
                }
            }
        }
        fclose(in);
    }
    FILE* f = fopen(opts.out.c_str(), "w");
    if (!f) {
        fprintf(stderr, "sample_positions: cannot write %s\n", opts.out.c_str());
        return 1;
    }
    char fen[FEN_TEXT_SIZE];
    int written = 0;
    for (int b = 0; b < bands; ++b) {
        if (!opts.imbalance && (opts.low + b) % 2) continue;
        for (const TrainPosition& r : by_pieces[b].kept) {
            print_fen_line(Position{r.black, r.white, r.kings}, (Color)r.side, fen);
            fputs(fen, f);
            ++written;
        }
        printf("%d pieces: %zu of %llu games' positions\n", opts.low + b, by_pieces[b].kept.size(),
               (unsigned long long)by_pieces[b].seen);
    }
    if (fclose(f) != 0) return 1;
    printf("%d positions written to %s\n", written, opts.out.c_str());
    return 0;
}
