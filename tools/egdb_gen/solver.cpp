#include "tools/egdb_gen/solver.h"

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <thread>
#include <vector>

#include "egdb/egdb_driver.h"
#include "egdb/egdb_file.h"
#include "engine/movegen.h"

// A position's state while its material is solved: res is 0 while unknown,
// else (plies << 2) | EgdbResult; cnt counts the moves inside the material
// whose results are still unknown, with COUNT_NOT_LOST set when a capture or
// promotion already secures at least a draw.
constexpr u8 COUNT_NOT_LOST = 0x80;
constexpr u64 CHUNK = 1 << 14;

namespace {

struct Material {
    int bm, bk, wm, wk;
    int sides;
    u64 size;
    std::vector<u16> res[2];
    std::vector<u8> cnt[2];
    const RawStore* store;
    std::atomic<bool> missing_dependency;
};

u16 packed(int value, int plies) { return static_cast<u16>((plies << 2) | value); }

// Where a position of the material with the given side to move is kept.
u64 local_index(const Material& m, const Position& pos, int color, int* side) {
    if (m.sides == 1 && color == WHITE) {
        Position r;
        reverse_position(&r, &pos);
        *side = 0;
        return egdb_position_index(&r, m.bm, m.bk, m.wm, m.wk);
    }
    *side = color;
    return egdb_position_index(&pos, m.bm, m.bk, m.wm, m.wk);
}

// Runs body(side, first, end) over chunks of both sides on all threads.
template <class F>
void parallel_chunks(const Material& m, int threads, F body) {
    const u64 chunks_per_side = (m.size + CHUNK - 1) / CHUNK;
    const u64 total = chunks_per_side * m.sides;
    std::atomic<u64> next{0};
    auto worker = [&] {
        for (u64 c; (c = next.fetch_add(1)) < total;) {
            int side = static_cast<int>(c / chunks_per_side);
            u64 first = (c % chunks_per_side) * CHUNK;
            u64 end = first + CHUNK < m.size ? first + CHUNK : m.size;
            body(side, first, end);
        }
    };
    std::vector<std::thread> pool;
    for (int t = 1; t < threads; ++t) pool.emplace_back(worker);
    worker();
    for (std::thread& t : pool) t.join();
}

// Every move of the position decided at once: captures and promotions leave
// the material and are looked up in the solved ones; moves inside it are
// counted for the retrograde passes.
void classify(Material& m, int side, u64 i) {
    Position p;
    index_to_position(i, m.bm, m.bk, m.wm, m.wk, &p);
    const int color = side;  // side 1 exists only for materials stored with white to move
    MoveList list;
    int n = gen_captures(p, list, color);
    const bool capture = n > 0;
    if (!capture) n = gen_noncaptures(p, list, color);
    if (n == 0) {
        m.res[side][i] = packed(EGDB_LOSS, 0);
        return;
    }
    const int kings = popcount64(p.kings);
    int inside = 0;
    bool win = false, not_lost = false;
    for (int k = 0; k < n; ++k) {
        const Position& c = list.moves[k];
        if (!capture && popcount64(c.kings) == kings) {
            ++inside;
            continue;
        }
        int v = raw_lookup_wld(m.store, &c, color ^ 1);
        if (v == EGDB_LOSS)
            win = true;
        else if (v == EGDB_DRAW)
            not_lost = true;
        else if (v != EGDB_WIN)
            m.missing_dependency.store(true, std::memory_order_relaxed);
    }
    if (win)
        m.res[side][i] = packed(EGDB_WIN, 1);
    else if (inside == 0)
        m.res[side][i] = not_lost ? packed(EGDB_DRAW, 0) : packed(EGDB_LOSS, 1);
    else
        m.cnt[side][i] = static_cast<u8>(inside | (not_lost ? COUNT_NOT_LOST : 0));
}

// The positions one move of the given colour before q, inside the material:
// that colour's pieces stepped back (men one square towards their own side,
// kings any distance along an empty diagonal).
template <class F>
void for_each_predecessor(const Position& q, int color, F visit) {
    const u64 own = color == BLACK ? q.black : q.white;
    const u64 empty = ~(q.black | q.white) & BOARD_MASK;
    auto moved = [&](u64 from, u64 to, bool king) {
        Position p = q;
        u64& side = color == BLACK ? p.black : p.white;
        side ^= from | to;
        if (king) p.kings ^= from | to;
        visit(p);
    };
    for (u64 men = own & ~q.kings; men; men &= men - 1) {
        u64 t = men & (0 - men);
        for (int d : {5, 6}) {
            u64 f = (color == BLACK ? t >> d : t << d) & empty;
            if (f) moved(t, f, false);
        }
    }
    for (u64 kings = own & q.kings; kings; kings &= kings - 1) {
        u64 t = kings & (0 - kings);
        for (int d : {5, 6, -5, -6}) {
            for (u64 f = (d > 0 ? t << d : t >> -d) & empty; f; f = (d > 0 ? f << d : f >> -d) & empty)
                moved(t, f, true);
        }
    }
}

// Positions decided at `level` plies decide their predecessors at level + 1:
// a loss makes every predecessor a win, and a win that was a predecessor's
// last open move makes it a loss. Returns the positions seen at this level.
u64 retrograde_level(Material& m, int level, int threads) {
    std::atomic<u64> seen{0};
    parallel_chunks(m, threads, [&](int side, u64 first, u64 end) {
        u64 here = 0;
        for (u64 i = first; i < end; ++i) {
            const u16 r = std::atomic_ref<u16>(m.res[side][i]).load(std::memory_order_relaxed);
            if ((r >> 2) != level || (r & 3) == EGDB_DRAW || r == 0) continue;
            ++here;
            Position q;
            index_to_position(i, m.bm, m.bk, m.wm, m.wk, &q);
            const bool lost = (r & 3) == EGDB_LOSS;
            for_each_predecessor(q, side ^ 1, [&](const Position& p) {
                int ps;
                u64 pi = local_index(m, p, side ^ 1, &ps);
                std::atomic_ref<u16> pres(m.res[ps][pi]);
                if (pres.load(std::memory_order_relaxed) != 0) return;
                if (lost) {
                    u16 expected = 0;
                    pres.compare_exchange_strong(expected, packed(EGDB_WIN, level + 1), std::memory_order_relaxed);
                    return;
                }
                u8 before = std::atomic_ref<u8>(m.cnt[ps][pi]).fetch_sub(1, std::memory_order_relaxed);
                if ((before & ~COUNT_NOT_LOST) == 1 && !(before & COUNT_NOT_LOST))
                    pres.store(packed(EGDB_LOSS, level + 1), std::memory_order_relaxed);
            });
        }
        seen.fetch_add(here, std::memory_order_relaxed);
    });
    return seen.load();
}

// The values, and with write_dtc the distances, each side's after the other.
int write_raw(const Material& m, const char* raw_dir, int write_dtc, RawStore* store, OsWriteFailure* why) {
    char paths[2][1024], parts[2][1100];
    const char* suffixes[2] = {".wld", ".dtc"};
    const int kinds = write_dtc ? 2 : 1;
    for (int kind = 0; kind < kinds; ++kind) {
        raw_file_name(paths[kind], sizeof paths[kind], raw_dir, m.bm, m.bk, m.wm, m.wk, suffixes[kind]);
        snprintf(parts[kind], sizeof parts[kind], "%s.part", paths[kind]);
    }
    int failed = 0;
    for (int kind = 0; kind < kinds && !failed; ++kind) {
        errno = 0;
        FILE* f = fopen(parts[kind], "wb");
        if (!f) {
            failed = os_write_failure(why, paths[kind], errno);
            break;
        }
        int err = 0;
        for (int side = 0; side < m.sides; ++side) {
            std::vector<u8> out(kind == 0 ? (m.size + 3) / 4 : m.size, 0);
            for (u64 i = 0; i < m.size; ++i) {
                const u16 r = m.res[side][i];
                const int v = r == 0 ? EGDB_DRAW : (r & 3);
                const int plies = r >> 2;
                if (kind == 0)
                    raw_set_wld(out.data(), i, v);
                else
                    out[i] = v == EGDB_DRAW ? RAW_DTC_DRAW : static_cast<u8>(plies < RAW_DTC_MAX ? plies : RAW_DTC_MAX);
            }
            errno = 0;
            if (!err && fwrite(out.data(), 1, out.size(), f) != out.size()) err = errno ? errno : EIO;
            if (kind == 0) store->slices[egdb_slice_number(m.bm, m.bk, m.wm, m.wk, side)].wld.swap(out);
        }
        errno = 0;
        if (fclose(f) != 0 && !err) err = errno ? errno : EIO;
        if (err) failed = os_write_failure(why, paths[kind], err);
    }
    if (!failed) {
        const OsFileMove moves[2] = {{parts[0], paths[0]}, {parts[1], paths[1]}};
        // A reader that holds an old file open for a moment (Windows refuses
        // to replace it then) has this long to let go.
        int wait_ms = 1000;
        failed = os_file_move_all(moves, kinds, &wait_ms, why);
    }
    if (failed)
        for (int kind = 0; kind < kinds; ++kind) remove(parts[kind]);
    return failed;
}

}  // namespace

int solve_material(RawStore* store, const char* raw_dir, int bm, int bk, int wm, int wk, int threads,
                   int write_dtc, SolveStats* stats, OsWriteFailure* why) {
    Material m;
    m.bm = bm, m.bk = bk, m.wm = wm, m.wk = wk;
    m.sides = raw_material_sides(bm, bk, wm, wk);
    m.size = slice_size(bm, bk, wm, wk);
    m.store = store;
    m.missing_dependency.store(false);
    // The state takes 3 bytes a position; refuse rather than push the
    // machine into swapping or the out-of-memory killer.
    const u64 need_mb = (m.size * m.sides * 3) >> 20;
    const int free_mb = egdb_available_ram_mb();
    if (free_mb > 0 && need_mb > static_cast<u64>(free_mb) * 9 / 10) {
        fprintf(stderr, "material %d%d%d%d needs %llu MB, %d MB are free\n", bm, bk, wm, wk,
                (unsigned long long)need_mb, free_mb);
        return 1;
    }
    for (int s = 0; s < m.sides; ++s) {
        m.res[s].assign(m.size, 0);
        m.cnt[s].assign(m.size, 0);
    }
    parallel_chunks(m, threads, [&](int side, u64 first, u64 end) {
        for (u64 i = first; i < end; ++i) classify(m, side, i);
    });
    if (m.missing_dependency.load()) {
        fprintf(stderr, "material %d%d%d%d: a capture or promotion leads to a material not solved\n", bm, bk, wm, wk);
        return 1;
    }
    int level = 0;
    while (retrograde_level(m, level, threads) > 0 || level == 0) ++level;

    *stats = SolveStats{};
    stats->levels = level;
    for (int s = 0; s < m.sides; ++s) {
        stats->positions += m.size;
        for (u64 i = 0; i < m.size; ++i) {
            const u16 r = m.res[s][i];
            const int v = r == 0 ? EGDB_DRAW : (r & 3);
            if (v == EGDB_DRAW) {
                ++stats->draws;
                continue;
            }
            (v == EGDB_WIN ? stats->wins : stats->losses)++;
            if ((r >> 2) > stats->max_dtc) stats->max_dtc = r >> 2;
        }
        std::vector<u8>().swap(m.cnt[s]);
    }
    if (write_dtc && stats->max_dtc >= RAW_DTC_MAX) {
        fprintf(stderr, "material %d%d%d%d: a conversion of %d plies does not fit the raw distances\n", bm, bk, wm,
                wk, stats->max_dtc);
        return 1;
    }
    OsWriteFailure ignored;
    return write_raw(m, raw_dir, write_dtc, store, why ? why : &ignored);
}

int solve_order(int pieces, int (*materials)[4], int max_count) {
    int n = 0;
    for (int men = 0; men <= pieces; ++men)
        for (int bm = 0; bm <= men; ++bm) {
            const int wm = men - bm;
            for (int bk = 0; bk <= pieces - men; ++bk) {
                const int wk = pieces - men - bk;
                if (bm + bk > 5 || wm + wk > 5 || !raw_material_stored(bm, bk, wm, wk)) continue;
                if (n == max_count) return -1;
                materials[n][0] = bm, materials[n][1] = bk, materials[n][2] = wm, materials[n][3] = wk;
                ++n;
            }
        }
    return n;
}
