#include <gtest/gtest.h>

#include <string>

#include "engine/options.h"

namespace {

TEST(Options, OnlyAChangedValueRaisesItsFlag) {
    set_hashtable_mb(64);
    set_wld_max_pieces(8);
    set_mtc_enable(1);
    egdb_reinit = mtc_reinit = 0;

    set_hashtable_mb(64);
    set_wld_max_pieces(8);
    set_mtc_enable(1);
    EXPECT_EQ(egdb_reinit, 0u);
    EXPECT_EQ(mtc_reinit, 0u);

    set_wld_max_pieces(7);
    EXPECT_EQ(egdb_reinit, 1u);
    EXPECT_EQ(mtc_reinit, 0u);
    set_mtc_enable(0);
    EXPECT_EQ(mtc_reinit, 1u);
}

TEST(Options, SameDirectoryTwiceRaisesTheFlagOnce) {
    set_wld_directory("C:\\db\\other");
    egdb_reinit = 0;
    set_wld_directory("C:\\db\\wld");
    EXPECT_EQ(egdb_reinit, 1u);
    egdb_reinit = 0;
    set_wld_directory("C:\\db\\wld");
    EXPECT_EQ(egdb_reinit, 0u);
    EXPECT_STREQ(wld_directory, "C:\\db\\wld");
}

TEST(Options, OverlongDirectoryIsCutAndTerminated) {
    std::string longer(400, 'x');
    set_mtc_directory(longer.c_str());
    EXPECT_EQ(std::string(mtc_directory), std::string(OPTION_PATH_SIZE - 1, 'x'));
}

}  // namespace
