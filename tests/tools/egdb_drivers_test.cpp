// The drivers read back what the generator wrote: every position of 2 and 3
// pieces through the run-length WLD and the MTC driver, also colour-reversed,
// equals the solver's value.
#include <gtest/gtest.h>

#include <unistd.h>

#include <filesystem>
#include <string>

#include "egdb/egdb_mtc.h"
#include "egdb/egdb_rle.h"
#include "egdb/mtc_write.h"
#include "tools/egdb_gen/db_files.h"
#include "tools/egdb_gen/solver.h"

namespace {

TEST(EgdbDrivers, ReadBackEverySolvedPositionOfThreePieces) {
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    const std::string dir = std::string(VELMORA_BINARY_DIR) + "/egdb_drivers_test" + std::to_string(getpid());
    const std::string raw = dir + "/raw", wld_dir = dir + "/wld", mtc_dir = dir + "/mtc";
    for (const std::string& d : {raw, wld_dir, mtc_dir}) std::filesystem::create_directories(d);
    static RawStore store;
    for (int n = 2; n <= 3; ++n) {
        int materials[64][4];
        const int count = solve_order(n, materials, 64);
        for (int k = 0; k < count; ++k) {
            SolveStats s;
            const int* m = materials[k];
            ASSERT_EQ(solve_material(&store, raw.c_str(), m[0], m[1], m[2], m[3], 4, 1, &s), 0);
        }
    }
    ASSERT_EQ(raw_load(&store, raw.c_str(), 3, 1), 0);
    std::vector<WrittenFile> files;
    ASSERT_EQ(write_wld_database(raw.c_str(), wld_dir.c_str(), 3, &files), 0);
    ASSERT_EQ(write_mtc_database(raw.c_str(), mtc_dir.c_str(), 3, &files), 0);
    EgdbDriver* wld = rle_open(3, -1, 10, wld_dir.c_str(), nullptr, EgdbKnownCrcs{nullptr, 0});
    EgdbDriver* mtc = mtc_open(3, 1, mtc_dir.c_str(), nullptr, EgdbKnownCrcs{nullptr, 0});
    ASSERT_NE(wld, nullptr);
    ASSERT_NE(mtc, nullptr);
    u64 compared = 0;
    for (int n = 2; n <= 3; ++n)
        for (int bm = 0; bm <= n; ++bm)
            for (int bk = 0; bm + bk <= n; ++bk)
                for (int wm = 0; bm + bk + wm <= n; ++wm) {
                    const int wk = n - bm - bk - wm;
                    if (!raw_material_stored(bm, bk, wm, wk)) continue;
                    for (int color = 0; color < raw_material_sides(bm, bk, wm, wk); ++color)
                        for (u64 i = 0; i < slice_size(bm, bk, wm, wk); ++i) {
                            Position p, r;
                            index_to_position(i, bm, bk, wm, wk, &p);
                            reverse_position(&r, &p);
                            const int want = raw_lookup_wld(&store, &p, color);
                            const int dtc = raw_lookup_dtc(&store, &p, color);
                            const int want_mtc = dtc == RAW_DTC_DRAW ? MTC_UNKNOWN : mtc_value_of_distance(dtc);
                            ASSERT_EQ(wld->egdb_lookup(wld, &p, color, 0), want) << bm << bk << wm << wk << " " << i;
                            ASSERT_EQ(wld->egdb_lookup(wld, &r, color ^ 1, 0), want);
                            ASSERT_EQ(mtc->egdb_lookup(mtc, &p, color, 0), want_mtc) << bm << bk << wm << wk << " " << i;
                            ++compared;
                        }
                }
    EXPECT_EQ(compared, 8845u + 806300u);
    wld->egdb_close(wld);
    mtc->egdb_close(mtc);
    std::filesystem::remove_all(dir);
}

}  // namespace
