/*
 * Recomputes each stored value and distance of a material from the stored entries of its
 * successors and counts the disagreements. Worker threads draw chunks of indices from one shared
 * counter, turn each index into a position and judge it alone, so the order of the work does not
 * matter. The store is read through a const pointer; the tallies are atomics, and a mutex guards
 * the one sample position that is kept.
 */
#include "tools/egdb_gen/check.h"

#include <atomic>
#include <mutex>
#include <thread>
#include <vector>

#include "egdb/egdb_driver.h"
#include "engine/movegen.h"

namespace {

// When distances are not checked, distance_ok is true, so such a run counts wrong values alone.
struct Verdict {
    bool value_ok, distance_ok;
};

// A conversion (capture or promotion) counts 0 plies for what follows it.
Verdict check_position(const RawStore* store, const Position& p, int color, int check_distances) {
    const int value = raw_lookup_wld(store, &p, color);
    const int dtc = check_distances ? raw_lookup_dtc(store, &p, color) : 0;
    MoveList list;
    int n = gen_captures(p, list, color);
    const bool capture = n > 0;
    if (!capture) n = gen_noncaptures(p, list, color);
    if (n == 0) return {value == EGDB_LOSS, !check_distances || dtc == 0};
    bool some_loss = false, all_wins = true;
    int fastest_win = 1 << 30, slowest_loss = -1;
    const int kings = popcount64(p.kings);
    for (int k = 0; k < n; ++k) {
        const Position& c = list.moves[k];
        const int v = raw_lookup_wld(store, &c, color ^ 1);
        // A quiet move changes the number of kings only by promoting, so comparing the counts is
        // enough to find a promotion.
        const bool conversion = capture || popcount64(c.kings) != kings;
        const int d = conversion || !check_distances ? 0 : raw_lookup_dtc(store, &c, color ^ 1);
        if (v == EGDB_LOSS) {
            some_loss = true;
            if (d < fastest_win) fastest_win = d;
        }
        if (v != EGDB_WIN) all_wins = false;
        // Draws feed this maximum too, but it is used only when every successor is a win for the
        // opponent.
        if (d > slowest_loss) slowest_loss = d;
    }
    const int expected = some_loss ? EGDB_WIN : all_wins ? EGDB_LOSS : EGDB_DRAW;
    int expected_dtc = RAW_DTC_DRAW;
    // Winning moves to distances 4 and 2 give 3; a loss whose replies have 3 and 5 gives 6. A
    // winning conversion gives 1.
    if (expected == EGDB_WIN) expected_dtc = 1 + fastest_win;
    if (expected == EGDB_LOSS) expected_dtc = 1 + slowest_loss;
    return {value == expected, !check_distances || dtc == expected_dtc};
}

}  // namespace

u64 check_material(const RawStore* store, int bm, int bk, int wm, int wk, int threads, int check_distances,
                   CheckStats* stats) {
    const u64 size = slice_size(bm, bk, wm, wk);
    const int sides = raw_material_sides(bm, bk, wm, wk);
    // Work items number both sides in one run: 20000 positions make 2 chunks, so items 0 and 1 are
    // color 0, items 2 and 3 color 1, and the second chunk of each side ends at 20000.
    const u64 chunk = 1 << 14, chunks = (size + chunk - 1) / chunk;
    std::atomic<u64> next{0}, values{0}, distances{0};
    std::mutex first_lock;
    *stats = CheckStats{};
    stats->positions = size * sides;
    bool have_first = false;
    auto worker = [&] {
        for (u64 c; (c = next.fetch_add(1)) < chunks * sides;) {
            const int color = static_cast<int>(c / chunks);
            const u64 first = (c % chunks) * chunk, end = first + chunk < size ? first + chunk : size;
            for (u64 i = first; i < end; ++i) {
                Position p;
                index_to_position(i, bm, bk, wm, wk, &p);
                Verdict v = check_position(store, p, color, check_distances);
                if (v.value_ok && v.distance_ok) continue;
                if (!v.value_ok) values.fetch_add(1);
                if (!v.distance_ok) distances.fetch_add(1);
                std::lock_guard<std::mutex> hold(first_lock);
                // The sample is the first to get the lock, not the one of lowest index, and may
                // differ between runs.
                if (!have_first) {
                    have_first = true;
                    stats->first_wrong = p;
                    stats->first_wrong_color = color;
                }
            }
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
    stats->wrong_values = values.load();
    stats->wrong_distances = distances.load();
    return stats->wrong_values + stats->wrong_distances;
}
