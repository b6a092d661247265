// Value streams for the driver tests and their run-length coding: random
// values with long runs, coded greedily in the three-valued (win, loss, draw)
// or the six-valued form.
#pragma once
#include <random>
#include <vector>

#include "egdb/egdb_rle.h"

// Results 1-3 (three-valued) or 0-5 (six-valued), in runs of random length.
inline std::vector<int> random_results(size_t n, bool six, unsigned seed) {
    std::mt19937 rng(seed);
    std::vector<int> v;
    v.reserve(n);
    while (v.size() < n) {
        size_t len = std::uniform_int_distribution<size_t>(1, rng() % 4 == 0 ? 3000 : 6)(rng);
        bool run = rng() % 2 == 0;
        int value = six ? (int)(rng() % 6) : 1 + (int)(rng() % 3);
        for (size_t k = 0; k < len && v.size() < n; ++k)
            v.push_back(run ? value : six ? (int)(rng() % 6) : 1 + (int)(rng() % 3));
    }
    return v;
}

inline std::vector<u8> encode_results(const std::vector<int>& v, bool six) {
    std::vector<u8> out;
    const u32* runs = six ? runlen6_length + 36 : runlen3_length + 81;
    const int kinds = six ? 36 : 58, first = six ? 36 : 81, pack = six ? 2 : 4;
    for (size_t i = 0; i < v.size();) {
        size_t r = 1;
        while (i + r < v.size() && v[i + r] == v[i]) ++r;
        int best = -1;
        for (int k = 0; k < kinds; ++k)
            if (runs[k] <= r && (best < 0 || runs[k] > runs[best])) best = k;
        if (best >= 0) {
            int stored = six ? v[i] : v[i] - 1;
            out.push_back((u8)(first + stored * kinds + best));
            i += runs[best];
            continue;
        }
        int b = 0, scale = 1;
        for (int k = 0; k < pack; ++k, scale *= six ? 6 : 3)
            b += (i + k < v.size() ? (six ? v[i + k] : v[i + k] - 1) : 0) * scale;
        out.push_back((u8)b);
        i += pack;
    }
    return out;
}
