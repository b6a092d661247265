#include "egdb/vmap_write.h"

#include <algorithm>
#include <cstdint>
#include <vector>

#include "egdb/egdb_driver.h"
#include "egdb/token_encode.h"
#include "egdb/vmap_tables.h"

constexpr int UNIT = 1024;

static const TokenMatcher* matchers() {
    static std::vector<TokenMatcher> m = [] {
        std::vector<TokenMatcher> out(VMAP_TABLES);
        init_vmap_tables();
        for (int t = 0; t < VMAP_TABLES; ++t)
            token_matcher_init(&out[t], vmap_tables[t], vmap_run_list, VMAP_RUN_LIST_BYTES, VMAP_MAX_RUNS);
        return out;
    }();
    return m.data();
}

// Up to max_bytes tokens of the subslice from a place; the positions they
// cover, 0 when the table cannot code the values.
static u64 code_tokens(const TokenMatcher& m, const ValueRuns& runs, const u8* class_of, RunPlace at,
                       size_t max_bytes, std::vector<u8>* out) {
    out->clear();
    const u64 from = at.pos;
    while (at.r < runs.len.size() && out->size() < max_bytes) {
        u32 covered;
        int x = token_match(m, runs, class_of, at, &covered);
        if (x < 0) return 0;
        out->push_back((u8)x);
        run_place_advance(runs, &at, covered);
    }
    return at.pos - from;
}

int vmap_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, WldValueFn value,
                        const void* ctx, u64 count) {
    db_writer_record_head(w, bm, bk, wm, wk, subslice, color);
    ValueRuns runs;
    value_runs_read(&runs, value, ctx, count);
    if (runs.value.size() == 1) return db_writer_single_value(w, runs.value[0]);
    u64 freq[6] = {0, 0, 0, 0, 0, 0};
    for (size_t r = 0; r < runs.value.size(); ++r) {
        if (runs.value[r] > 5) return 1;
        freq[runs.value[r]] += runs.len[r];
    }
    int order[6] = {0, 1, 2, 3, 4, 5};
    // Unknown after win, loss and draw among equals: the tables' words know
    // classes 0-2 only.
    std::stable_sort(order, order + 6, [&](int a, int b) {
        return freq[a] != freq[b] ? freq[a] > freq[b] : a != EGDB_UNKNOWN && b == EGDB_UNKNOWN;
    });
    u8 class_of[6];
    for (int k = 0; k < 6; ++k) class_of[order[k]] = (u8)k;
    const TokenMatcher* m = matchers();
    std::vector<u8> best, trial;
    // Every table codes the whole subslice; the shortest coding is kept.
    int table = -1;
    for (int t = 0; t < VMAP_TABLES; ++t) {
        if (!code_tokens(m[t], runs, class_of, RunPlace{0, 0, 0}, SIZE_MAX, &trial)) continue;
        if (table < 0 || trial.size() < best.size()) {
            std::swap(best, trial);
            table = t;
        }
    }
    if (table < 0) return 1;
    db_writer_print(w, "%llu/%llu\n# vmap %d: %d,%d,%d,%d,%d,%d", (unsigned long long)(w->offset / UNIT),
                    (unsigned long long)(w->offset % UNIT), table, order[0], order[1], order[2], order[3], order[4],
                    order[5]);
    // Each unit after the first gets the index of the first position it holds.
    const u32* len = vmap_lengths32(table);
    int numbers = 0;
    u64 first = 0;
    for (size_t k = 0; k < best.size(); ++k) {
        if ((w->offset + k) % UNIT == 0 && k > 0) db_writer_unit_number(w, &numbers, first);
        first += len[best[k]];
    }
    return db_writer_finish_record(w, best.data(), best.size());
}
