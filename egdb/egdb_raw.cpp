/*
 * Loads uncompressed result arrays, one file per material and kind, into a RawStore and answers
 * positions from them by direct indexing. Of two materials that mirror each other only one is
 * loaded, so a lookup may first reverse the board and the side to move. raw_load walks the
 * materials and leaves the reading to raw_load_material, while both lookups find their array
 * through locate. A material has to be loaded before it is looked up; until then the lookups
 * answer that it is unavailable.
 */
#include "egdb/egdb_raw.h"

#include <cstdio>

#include "egdb/egdb_driver.h"
#include "egdb/egdb_file.h"

bool raw_material_stored(int bm, int bk, int wm, int wk) {
    int nb = bm + bk, nw = wm + wk;
    if (nb < 1 || nw < 1 || nb > 5 || nw > 5) return false;
    return !egdb_reverse_colors_needed(bm, bk, wm, wk, BLACK);
}

// With equal material, white to move is the reverse of black to move, so one array serves both;
// otherwise each side to move has its own.
int raw_material_sides(int bm, int bk, int wm, int wk) { return (bm == wm && bk == wk) ? 1 : 2; }

// Counts 2, 1, 1, 0 with ".wld" give "m2110.wld"; one digit each is enough, as a side has at most
// 5 pieces.
void raw_file_name(char* buf, int size, const char* dir, int bm, int bk, int wm, int wk, const char* suffix) {
    snprintf(buf, size, "%s%sm%d%d%d%d%s", dir, egdb_folder_separator(dir), bm, bk, wm, wk, suffix);
}

// Returns 0 only when the full count was read; a short file counts as a failure.
static int read_exact(FILE* f, std::vector<u8>& out, u64 bytes) {
    out.assign(bytes, 0);
    return fread(out.data(), 1, bytes, f) == bytes ? 0 : 1;
}

int raw_load_material(RawStore* store, const char* dir, int bm, int bk, int wm, int wk, int with_dtc) {
    const u64 size = slice_size(bm, bk, wm, wk);
    const int sides = raw_material_sides(bm, bk, wm, wk);
    char path[1024];
    raw_file_name(path, sizeof path, dir, bm, bk, wm, wk, ".wld");
    FILE* f = fopen(path, "rb");
    if (!f) return 1;
    int failed = 0;
    // The sides to move follow one another in the file. Four positions share a byte, rounded up:
    // 10 positions take 3 bytes.
    for (int c = 0; c < sides; ++c)
        failed |= read_exact(f, store->slices[egdb_slice_number(bm, bk, wm, wk, c)].wld, (size + 3) / 4);
    fclose(f);
    if (failed || !with_dtc) return failed;
    raw_file_name(path, sizeof path, dir, bm, bk, wm, wk, ".dtc");
    f = fopen(path, "rb");
    if (!f) return 1;
    for (int c = 0; c < sides; ++c)
        failed |= read_exact(f, store->slices[egdb_slice_number(bm, bk, wm, wk, c)].dtc, size);
    fclose(f);
    return failed;
}

void raw_release_material(RawStore* store, int bm, int bk, int wm, int wk) {
    for (int c = 0; c < 2; ++c) {
        RawSlice& s = store->slices[egdb_slice_number(bm, bk, wm, wk, c)];
        // Swapping with a temporary frees the memory, which clear() would keep as capacity.
        std::vector<u8>().swap(s.wld);
        std::vector<u8>().swap(s.dtc);
    }
}

int raw_load(RawStore* store, const char* dir, int max_pieces, int with_dtc) {
    store->max_pieces = max_pieces;
    for (int bm = 0; bm <= 5; ++bm)
        for (int bk = 0; bm + bk <= 5; ++bk)
            for (int wm = 0; wm <= 5; ++wm)
                for (int wk = 0; wm + wk <= 5; ++wk) {
                    // Mirrored materials are skipped here, as they have no files of their own.
                    if (bm + bk + wm + wk > max_pieces || !raw_material_stored(bm, bk, wm, wk)) continue;
                    if (raw_load_material(store, dir, bm, bk, wm, wk, with_dtc)) return 1;
                }
    return 0;
}

// The stored slice and index of a position; null when its material is not
// loaded.
static const RawSlice* locate(const RawStore* store, const Position* pos, int color, u64* index) {
    int bm = popcount64(pos->black & ~pos->kings), bk = popcount64(pos->black & pos->kings);
    int wm = popcount64(pos->white & ~pos->kings), wk = popcount64(pos->white & pos->kings);
    Position p = *pos;
    if (egdb_reverse_colors_needed(bm, bk, wm, wk, color)) {
        reverse_position(&p, pos);
        int t = bm;
        bm = wm, wm = t;
        t = bk;
        bk = wk, wk = t;
        color ^= 1;
    }
    if (bm + bk > 5 || wm + wk > 5) return nullptr;
    const RawSlice* s = &store->slices[egdb_slice_number(bm, bk, wm, wk, color)];
    // An empty wld array is the mark of a material that is not loaded.
    if (s->wld.empty()) return nullptr;
    *index = egdb_position_index(&p, bm, bk, wm, wk);
    return s;
}

int raw_lookup_wld(const RawStore* store, const Position* pos, int color) {
    const u64 mover = color == BLACK ? pos->black : pos->white;
    const u64 other = color == BLACK ? pos->white : pos->black;
    // Settled before locate, since materials with an empty side are not stored.
    if (!mover) return EGDB_LOSS;
    if (!other) return EGDB_WIN;
    u64 index;
    const RawSlice* s = locate(store, pos, color, &index);
    return s ? raw_get_wld(s->wld.data(), index) : EGDB_SUBDB_UNAVAILABLE;
}

int raw_lookup_dtc(const RawStore* store, const Position* pos, int color) {
    u64 index;
    const RawSlice* s = locate(store, pos, color, &index);
    // -1 lies outside the byte range 0 to 255, so it cannot be mistaken for a stored value.
    if (!s || s->dtc.empty()) return -1;
    return s->dtc[index];
}
