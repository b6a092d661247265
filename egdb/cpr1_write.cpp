#include "egdb/cpr1_write.h"

#include <algorithm>
#include <vector>

#include "egdb/cpr1_tables.h"
#include "egdb/egdb_driver.h"
#include "egdb/token_encode.h"

constexpr int BLOCK = 4096;
constexpr int PROBE_BYTES = 256;
constexpr int FULL_TRIALS = 3;

static const TokenMatcher* matchers() {
    static std::vector<TokenMatcher> m = [] {
        std::vector<TokenMatcher> out(CPR1_CATALOGS);
        init_cpr1_tables();
        for (int c = 0; c < CPR1_CATALOGS; ++c)
            token_matcher_init(&out[c], cpr1_catalogs[c], cpr1_run_list, CPR1_RUN_LIST_BYTES, CPR1_MAX_RUNS);
        return out;
    }();
    return m.data();
}

// Classes by how often the values occur in the next positions, the most
// frequent as class 0, unknown last among equals (the catalogs' words know
// classes 0-2 only); the value map holds the value of each class.
static u8 rank_values(const ValueRuns& runs, RunPlace at, u64 window, u8* class_of) {
    u64 count[4] = {0, 0, 0, 0};
    for (u64 n = 0; at.r < runs.len.size() && n < window; ++at.r, at.o = 0) {
        u64 len = runs.len[at.r] - at.o;
        count[runs.value[at.r] & 3] += len;
        n += len;
    }
    int order[4] = {0, 1, 2, 3};
    std::stable_sort(order, order + 4, [&](int a, int b) {
        return count[a] != count[b] ? count[a] > count[b] : a != EGDB_UNKNOWN && b == EGDB_UNKNOWN;
    });
    u8 vmap = 0;
    for (int k = 0; k < 4; ++k) {
        class_of[order[k]] = (u8)k;
        vmap |= (u8)(order[k] << (2 * k));
    }
    return vmap;
}

struct Trial {
    std::vector<u8> bytes;
    RunPlace end{};
    bool usable = false;
};

// Up to room tokens of the catalog; usable when they fill the room or reach
// the end of the data.
static void try_catalog(const TokenMatcher& m, const ValueRuns& runs, const u8* class_of, RunPlace at, int room,
                        Trial* t) {
    t->bytes.clear();
    while ((int)t->bytes.size() < room && at.r < runs.len.size()) {
        u32 covered;
        int x = token_match(m, runs, class_of, at, &covered);
        if (x < 0) break;
        t->bytes.push_back((u8)x);
        run_place_advance(runs, &at, covered);
    }
    t->end = at;
    t->usable = (int)t->bytes.size() == room || at.r >= runs.len.size();
}

int cpr1_write_subslice(DbWriter* w, int bm, int bk, int wm, int wk, int subslice, int color, WldValueFn value,
                        const void* ctx, u64 count) {
    db_writer_record_head(w, bm, bk, wm, wk, subslice, color);
    ValueRuns runs;
    value_runs_read(&runs, value, ctx, count);
    if (runs.value.size() == 1) return db_writer_single_value(w, runs.value[0]);
    const TokenMatcher* m = matchers();
    std::vector<u8> bytes;
    RunPlace at{0, 0, 0};
    u64 window = BLOCK * 8;
    Trial best, trial;
    for (bool first = true; at.r < runs.len.size(); first = false) {
        const int room = BLOCK - (int)((w->offset + bytes.size()) % BLOCK);
        u8 class_of[4];
        const u8 vmap = rank_values(runs, at, window, class_of);
        // Every catalog codes the block's first bytes; those that fit the most
        // positions there code the whole block.
        std::pair<u64, int> start[CPR1_CATALOGS];
        for (int c = 0; c < CPR1_CATALOGS; ++c) {
            try_catalog(m[c], runs, class_of, at, room < PROBE_BYTES ? room : PROBE_BYTES, &trial);
            start[c] = {trial.usable ? trial.end.pos : 0, c};
        }
        std::stable_sort(start, start + CPR1_CATALOGS,
                         [](const std::pair<u64, int>& a, const std::pair<u64, int>& b) { return a.first > b.first; });
        int chosen = -1;
        for (int k = 0; k < FULL_TRIALS && start[k].first > 0; ++k) {
            const int c = start[k].second;
            try_catalog(m[c], runs, class_of, at, room, &trial);
            if (!trial.usable) continue;
            // The most positions; at the end of the data, the fewest bytes.
            if (chosen < 0 || trial.end.pos > best.end.pos ||
                (trial.end.pos == best.end.pos && trial.bytes.size() < best.bytes.size())) {
                std::swap(best, trial);
                chosen = c;
            }
        }
        if (chosen < 0) return 1;  // no catalog codes these values
        if (first)
            db_writer_print(w, "%llu/%llu,%d,%d", (unsigned long long)(w->offset / BLOCK),
                            (unsigned long long)(w->offset % BLOCK), chosen, vmap);
        else
            db_writer_print(w, "\n%llu,%d,%d", (unsigned long long)at.pos, chosen, vmap);
        bytes.insert(bytes.end(), best.bytes.begin(), best.bytes.end());
        window = best.end.pos - at.pos;
        at = best.end;
    }
    return db_writer_finish_record(w, bytes.data(), bytes.size());
}
