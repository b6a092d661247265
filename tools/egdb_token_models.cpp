// egdb_token_models: fits the value-class models from which the token tables
// of the catalog-coded and value-mapped formats are built (egdb/cpr1_tables.cpp,
// egdb/vmap_tables.cpp): the solver's values of every material of 4 and 5
// pieces are cut into stretches of --segment positions; each stretch gives a
// model (how often each class occurs and how often a class repeats, classes
// ranked by frequency), and k-means groups the models into --clusters, whose
// centres are printed as the rows of those files, in millionths.
//
//   egdb_token_models --raw DIR [--clusters K] [--segment N] [--pieces P]
//
// The tables are data of the file formats: the printed rows were put into the
// sources once and must never change, or files written before read wrong.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "egdb/egdb_raw.h"

namespace {

struct Stretch {
    double p[3], stay[3];
};

void add_stretches(const std::vector<u8>& wld, u64 positions, u64 segment, std::vector<Stretch>* out) {
    for (u64 s = 0; s + segment <= positions; s += segment) {
        double count[4] = {0}, stay[4] = {0}, from[4] = {0};
        for (u64 i = s; i < s + segment; ++i) {
            const int v = raw_get_wld(wld.data(), i);
            count[v] += 1;
            if (i + 1 < s + segment) {
                from[v] += 1;
                stay[v] += raw_get_wld(wld.data(), i + 1) == v;
            }
        }
        int order[3] = {1, 2, 3};
        std::stable_sort(order, order + 3, [&](int a, int b) { return count[a] > count[b]; });
        Stretch t;
        for (int k = 0; k < 3; ++k) {
            t.p[k] = count[order[k]] / (double)segment;
            t.stay[k] = from[order[k]] ? stay[order[k]] / from[order[k]] : 0.0;
        }
        out->push_back(t);
    }
}

// Stay probabilities near 1 differ most in how long the runs are.
std::vector<double> features(const Stretch& t) {
    std::vector<double> f = {t.p[0], t.p[1]};
    for (double s : t.stay) f.push_back(-std::log(1 - std::min(s, 0.999)) / 3.0);
    return f;
}

}  // namespace

int main(int argc, char** argv) {
    std::string raw;
    int clusters = 49, pieces = 5;
    u64 segment = 40000;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--raw") && i + 1 < argc)
            raw = argv[++i];
        else if (!strcmp(argv[i], "--clusters") && i + 1 < argc)
            clusters = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--segment") && i + 1 < argc)
            segment = strtoull(argv[++i], nullptr, 10);
        else if (!strcmp(argv[i], "--pieces") && i + 1 < argc)
            pieces = atoi(argv[++i]);
        else {
            fprintf(stderr, "usage: egdb_token_models --raw DIR [--clusters K] [--segment N] [--pieces P]\n");
            return 2;
        }
    }
    init_binomial_table();
    init_slice_offset_table();
    static RawStore store;
    std::vector<Stretch> stretches;
    for (int n = 4; n <= pieces; ++n)
        for (int bm = 0; bm <= 5; ++bm)
            for (int bk = 0; bk <= 5; ++bk)
                for (int wm = 0; wm <= 5; ++wm) {
                    const int wk = n - bm - bk - wm;
                    if (wk < 0 || wk > 5 || !raw_material_stored(bm, bk, wm, wk)) continue;
                    if (raw_load_material(&store, raw.c_str(), bm, bk, wm, wk, 0)) {
                        fprintf(stderr, "cannot read m%d%d%d%d in %s\n", bm, bk, wm, wk, raw.c_str());
                        return 1;
                    }
                    const u64 size = slice_size(bm, bk, wm, wk);
                    for (int color = 0; color < raw_material_sides(bm, bk, wm, wk); ++color) {
                        const RawSlice& s = store.slices[egdb_slice_number(bm, bk, wm, wk, color)];
                        add_stretches(s.wld, size, segment, &stretches);
                    }
                    raw_release_material(&store, bm, bk, wm, wk);
                }
    if ((int)stretches.size() < clusters) {
        fprintf(stderr, "only %zu stretches\n", stretches.size());
        return 1;
    }
    std::vector<std::vector<double>> f;
    for (const Stretch& t : stretches) f.push_back(features(t));
    std::mt19937 rng(1);
    std::vector<std::vector<double>> centre;
    std::vector<Stretch> mean;
    for (int k = 0; k < clusters; ++k) {
        const size_t i = rng() % f.size();
        centre.push_back(f[i]);
        mean.push_back(stretches[i]);
    }
    std::vector<int> of(f.size());
    for (int round = 0; round < 50; ++round) {
        for (size_t i = 0; i < f.size(); ++i) {
            double best = 1e300;
            for (int k = 0; k < clusters; ++k) {
                double d = 0;
                for (size_t j = 0; j < f[i].size(); ++j) d += (f[i][j] - centre[k][j]) * (f[i][j] - centre[k][j]);
                if (d < best) best = d, of[i] = k;
            }
        }
        std::vector<Stretch> sum(clusters, Stretch{});
        std::vector<int> n(clusters, 0);
        for (size_t i = 0; i < f.size(); ++i) {
            for (int j = 0; j < 3; ++j) sum[of[i]].p[j] += stretches[i].p[j], sum[of[i]].stay[j] += stretches[i].stay[j];
            ++n[of[i]];
        }
        for (int k = 0; k < clusters; ++k) {
            if (!n[k]) continue;
            for (int j = 0; j < 3; ++j) mean[k].p[j] = sum[k].p[j] / n[k], mean[k].stay[j] = sum[k].stay[j] / n[k];
            centre[k] = features(mean[k]);
        }
    }
    std::vector<int> n(clusters, 0);
    for (int k : of) ++n[k];
    printf("// %zu stretches of %llu positions of 4 to %d pieces in %d models\n", stretches.size(),
           (unsigned long long)segment, pieces, clusters);
    for (int k = 0; k < clusters; ++k) {
        const Stretch& m = mean[k];
        printf("    {{%u, %u, %u}, {%u, %u, %u}},  // %d stretches\n", (u32)std::lround(m.p[0] * 1e6),
               (u32)std::lround(m.p[1] * 1e6), (u32)std::lround(m.p[2] * 1e6), (u32)std::lround(m.stay[0] * 1e6),
               (u32)std::lround(m.stay[1] * 1e6), (u32)std::lround(m.stay[2] * 1e6), n[k]);
    }
    return 0;
}
