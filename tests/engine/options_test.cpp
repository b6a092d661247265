/*
 * Checks how changed options reach the searches. Setters and publish_engine_options write a shared
 * record, take_engine_options copies it, and two flags tell a search to reopen the WLD or the MTC
 * databases. A flag stays raised until a search reports the reopening done with the copy it worked
 * from. The last test runs real searches against a thread that keeps publishing, then checks that
 * the final settings took effect. The options are global, so the tests first bring them to a known
 * state.
 */
#include "engine/options.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <string>
#include <thread>

#include "egdb/egdb_cache.h"
#include "engine/egdb_state.h"
#include "engine/hashtable.h"
#include "engine/parallel_search.h"
#include "engine/search_job.h"
#include "engine/weights.h"
#include "tests/base/diagram.h"
#include "tests/engine/egdb_folders.h"

namespace {

// Plays the part of a search that took its copy and finished reopening with no change in between,
// which lowers both flags.
void lower_both_flags() { egdb_reinit_done(take_engine_options()); }

TEST(Options, OnlyAChangedValueRaisesItsFlag) {
    // Sets a known baseline. These calls may or may not raise flags, depending on what ran before,
    // so the flags are lowered afterwards.
    set_hashtable_mb(64);
    set_wld_max_pieces(8);
    set_mtc_enable(1);
    lower_both_flags();

    set_hashtable_mb(64);
    set_wld_max_pieces(8);
    set_mtc_enable(1);
    // Threads, book mode and parallel opening do change here, yet they require no reopening of a
    // database.
    set_search_threads(3);
    set_book_mode(BOOK_GOOD);
    set_wld_parallel_init(1);
    EXPECT_EQ(take_engine_options().egdb_reinit, 0u);
    EXPECT_EQ(take_engine_options().mtc_reinit, 0u);

    set_wld_max_pieces(7);
    EXPECT_EQ(take_engine_options().egdb_reinit, 1u);
    EXPECT_EQ(take_engine_options().mtc_reinit, 0u);
    set_mtc_enable(0);
    EXPECT_EQ(take_engine_options().mtc_reinit, 1u);
    // Taking a copy does not lower a flag, so it can be repeated between the checks.
    EngineOptions o = take_engine_options();
    EXPECT_EQ(o.search_threads, 3u);
    EXPECT_EQ(o.book_mode, (u32)BOOK_GOOD);
    EXPECT_EQ(o.wld_parallel_init, 1u);
    EXPECT_EQ(o.wld_max_pieces, 7);
}

TEST(Options, SameDirectoryTwiceRaisesTheFlagOnce) {
    // A different folder first makes the next call a certain change, whatever the earlier tests
    // left behind.
    set_wld_directory("C:\\db\\other");
    lower_both_flags();
    set_wld_directory("C:\\db\\wld");
    EXPECT_EQ(take_engine_options().egdb_reinit, 1u);
    lower_both_flags();
    set_wld_directory("C:\\db\\wld");
    EXPECT_EQ(take_engine_options().egdb_reinit, 0u);
    EXPECT_STREQ(take_engine_options().wld_directory, "C:\\db\\wld");
}

TEST(Options, OverlongDirectoryIsCutAndTerminated) {
    std::string longer(400, 'x');
    set_mtc_directory(longer.c_str());
    EXPECT_EQ(std::string(take_engine_options().mtc_directory), std::string(OPTION_PATH_SIZE - 1, 'x'));
    // A record whose folder fills its field without a terminating zero.
    EngineOptions o = take_engine_options();
    // Fills the field to its last byte, so the publish has to give up one character to make room
    // for the terminator.
    memset(o.wld_directory, 'w', sizeof o.wld_directory);
    publish_engine_options(o);
    EXPECT_EQ(std::string(take_engine_options().wld_directory), std::string(OPTION_PATH_SIZE - 1, 'w'));
}

// A search lowers the flags it saw raised; a change published after it took
// its copy keeps its flag for the next search, and a stale record published
// again raises nothing by the flags it carries.
TEST(Options, ARaiseAfterTheCopyOutlivesTheLowering) {
    set_wld_cache_mb(5);
    EngineOptions taken = take_engine_options();
    ASSERT_EQ(taken.egdb_reinit, 1u);
    // This change comes after the copy was taken. If lowering simply cleared the flag, the cache
    // size of 6 would not reach the next search.
    set_wld_cache_mb(6);
    set_mtc_directory("C:\\db\\mtc-elsewhere");
    egdb_reinit_done(taken);
    EXPECT_EQ(take_engine_options().egdb_reinit, 1u);
    EXPECT_EQ(take_engine_options().mtc_reinit, 1u);

    taken = take_engine_options();
    set_mtc_directory("C:\\db\\mtc-third");
    // This time the copy includes the cache change but not the third MTC folder, so the first flag
    // goes down and the second stays up.
    egdb_reinit_done(taken);
    EXPECT_EQ(take_engine_options().egdb_reinit, 0u);
    EXPECT_EQ(take_engine_options().mtc_reinit, 1u);
    taken = take_engine_options();
    mtc_reinit_done(taken);
    EXPECT_EQ(take_engine_options().mtc_reinit, 0u);

    // Publishes the values already in force with both flags set by hand. Flags arise from a
    // comparison of values, so neither goes up.
    taken.egdb_reinit = taken.mtc_reinit = 1;
    publish_engine_options(taken);
    EXPECT_EQ(take_engine_options().egdb_reinit, 0u);
    EXPECT_EQ(take_engine_options().mtc_reinit, 0u);
    // An explicit request raises the flag without any changed value.
    request_egdb_reinit();
    EXPECT_EQ(take_engine_options().egdb_reinit, 1u);
    lower_both_flags();
}

// Searches run one after another while another thread publishes every
// option again and again, as the windows' thread does from the dialogs and
// menus: each search works from one whole copy (ThreadSanitizer sees any
// option read outside it), and once the changes stop, the next search
// carries out the last one.
TEST(OptionsWhileSearching, EveryOptionChangesWhileSearchesRun) {
    init_popcount();
    init_search_threads();
    ASSERT_EQ(load_weights_file(VELMORA_SOURCE_DIR "/data/weights.bin"), 0);
    // Two folders of each kind let the writer switch directories, so that searches have to close
    // one database and open another.
    TempFolder wld[2], mtc[2], log;
    for (int i = 0; i < 2; ++i) {
        empty_wld_folder(wld[i]);
        empty_mtc_folder(mtc[i]);
    }
    set_egdb_log_file(log.file("egdb.log").c_str());

    std::atomic<bool> searching{true};
    std::atomic<u32> publishes{0};
    std::thread writer([&] {
        // The differing periods mix the options into many combinations. On multiples of seven the
        // folder is changed a second time through its setter: round 7 publishes folder 1 and then
        // sets folder 0.
        for (u32 i = 0; searching.load(); ++i) {
            EngineOptions o{};
            o.search_threads = 1 + i % 3;
            o.book_mode = i % 4;
            o.wld_parallel_init = (i / 3) % 2;
            o.hashtable_mb = 1 + i % 2;
            o.wld_enable = i % 5 != 0;
            snprintf(o.wld_directory, sizeof o.wld_directory, "%s", wld[i % 2].path.c_str());
            o.wld_cache_mb = 1 + i % 3;
            o.wld_max_pieces = i % 2 ? -1 : 4;
            o.wld_max_kings_8pc = i % 2 ? -1 : 2;
            o.mtc_enable = i % 3 != 0;
            snprintf(o.mtc_directory, sizeof o.mtc_directory, "%s", mtc[(i / 2) % 2].path.c_str());
            publish_engine_options(o);
            if (i % 7 == 0) set_wld_directory(wld[(i + 1) % 2].path.c_str());
            publishes.fetch_add(1);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    static SearchJob job;
    // Runs at least 30 searches and goes on until 30 publishes have happened, so a slow writer
    // still gets to overlap with them.
    for (int n = 0; n < 30 || publishes.load() < 30; ++n) {
        job.root = n % 2 ? start_position() : from_squares({}, {23, 28}, {45}, {});
        job.side = WHITE;
        job.limits = depth_limits(4, 0, GETMOVE_NO_LOG);
        ASSERT_EQ(run_search_job(job, take_engine_options()), 0);
        // The driver can be null, as one round in five disables the database. When it is open, its
        // folder must be one of the two in full and not a mixture of both.
        if (egdb_info.driver) {
            std::string folder = egdb_core_of(egdb_info.driver)->directory;
            EXPECT_TRUE(folder == wld[0].path || folder == wld[1].path) << folder;
        }
    }
    searching = false;
    // The writer must be finished before the final record is published, or it could overwrite it.
    // The wait then lets an opening still under way in the background complete.
    writer.join();
    egdb_wait_for_init();

    // Leaves wld_parallel_init at 0, since the state is expected to be ready as soon as the next
    // search returns.
    EngineOptions last{};
    last.search_threads = 2;
    last.book_mode = BOOK_OFF;
    last.hashtable_mb = 4;
    last.wld_enable = 1;
    snprintf(last.wld_directory, sizeof last.wld_directory, "%s", wld[1].path.c_str());
    last.wld_cache_mb = 2;
    last.wld_max_pieces = -1;
    last.wld_max_kings_8pc = -1;
    last.mtc_enable = 1;
    snprintf(last.mtc_directory, sizeof last.mtc_directory, "%s", mtc[0].path.c_str());
    publish_engine_options(last);
    ASSERT_EQ(run_search_job(job, take_engine_options()), 0);
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_READY);
    ASSERT_NE(egdb_info.driver, nullptr);
    EXPECT_EQ(std::string(egdb_core_of(egdb_info.driver)->directory), wld[1].path);
    ASSERT_NE(egdb_runtime.mtc_driver, nullptr);
    EXPECT_EQ(std::string(egdb_core_of(egdb_runtime.mtc_driver)->directory), mtc[0].path);
    EXPECT_EQ(hashtable_state.hashtable_mb_allocated, 4u);
    EXPECT_EQ(search_options.search_threads, 2u);
    EXPECT_EQ(take_engine_options().egdb_reinit, 0u);

    // Disabling both databases takes effect with the next search, which closes their files while
    // the temporary folders still exist.
    set_wld_enable(0);
    set_mtc_enable(0);
    set_search_threads(1);
    set_book_mode(BOOK_BEST);
    ASSERT_EQ(run_search_job(job, take_engine_options()), 0);  // closes what the test opened
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_DISABLED);
    // The log lies in a temporary folder of this test, so logging is detached before that folder
    // goes out of scope.
    set_egdb_log_file(nullptr);
}

}  // namespace
