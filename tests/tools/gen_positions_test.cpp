// gen_positions with a WLD database, run as the training runs it, on the
// 2-4 piece databases of the build: what it writes is the same every time,
// and the positions the database holds carry its exact results.
#include <gtest/gtest.h>

#ifndef _WIN32
#include <unistd.h>
#endif

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "egdb/egdb_driver.h"
#include "egdb/egdb_index.h"
#include "egdb/egdb_raw.h"
#include "engine/train.h"
#include "tests/support/read_file.h"

// The tools run as processes of the build machine: not in a Windows build.
#ifndef _WIN32
namespace {

const std::string small = std::string(VELMORA_BINARY_DIR) + "/egdb_small";

int play(const std::string& out) {
    const std::string command = std::string(VELMORA_BINARY_DIR) + "/tools/gen_positions --out " + out +
                                " --games 12 --seed 3 --depth 3 --wld " + small + "/wld_database --weights " +
                                VELMORA_SOURCE_DIR + "/data/weights.bin >/dev/null";
    return std::system(command.c_str());
}

TEST(GenPositions, DatabasePositionsCarryTheirExactResultsTheSameEveryRun) {
    if (!std::filesystem::exists(small + "/raw")) GTEST_SKIP() << "no 2-4 piece databases in this build";
    const std::string dir = std::string(VELMORA_BINARY_DIR) + "/gen_positions_test" + std::to_string(getpid());
    std::filesystem::create_directories(dir);
    ASSERT_EQ(play(dir + "/a.bin"), 0);
    ASSERT_EQ(play(dir + "/b.bin"), 0);
    const std::string bytes = read_file(dir + "/a.bin");
    EXPECT_EQ(bytes, read_file(dir + "/b.bin"));
    ASSERT_EQ(bytes.size() % sizeof(TrainPosition), 0u);

    static RawStore store;
    init_popcount();
    init_binomial_table();
    init_slice_offset_table();
    ASSERT_EQ(raw_load(&store, (small + "/raw").c_str(), 4, 0), 0);
    std::vector<TrainPosition> records(bytes.size() / sizeof(TrainPosition));
    memcpy(records.data(), bytes.data(), bytes.size());
    int labelled = 0;
    for (const TrainPosition& r : records) {
        const Position p{r.black, r.white, r.kings};
        if (popcount64(p.black | p.white) > 4) continue;
        const int v = raw_lookup_wld(&store, &p, r.side);
        ASSERT_TRUE(v == EGDB_WIN || v == EGDB_LOSS || v == EGDB_DRAW);
        const int black_points = v == EGDB_DRAW ? 1 : (v == EGDB_WIN) == (r.side == BLACK) ? 2 : 0;
        EXPECT_EQ(r.result, black_points) << "game " << r.game;
        EXPECT_EQ(r.score, TRAIN_NO_SCORE) << "game " << r.game;
        ++labelled;
    }
    EXPECT_GE(labelled, 3);
    std::filesystem::remove_all(dir);
}

}  // namespace
#endif
