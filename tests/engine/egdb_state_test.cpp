#include "engine/egdb_state.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "egdb/egdb_cache.h"
#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "tests/engine/egdb_folders.h"

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace {

class EgdbStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        empty_wld_folder(wld);
        empty_mtc_folder(mtc);
        set_egdb_log_file(log.file("egdb.log").c_str());
        write_bytes(log.file("egdb.log"), {'o', 'l', 'd', '\n'});
        set_wld_parallel_init(0);
        set_wld_enable(1);
        set_wld_directory(wld.path.c_str());
        set_wld_cache_mb(10);
        set_wld_max_pieces(-1);
        set_wld_max_kings_8pc(-1);
        set_mtc_enable(1);
        set_mtc_directory(mtc.path.c_str());
        set_hashtable_mb(2);
        request_egdb_reinit();
    }
    void TearDown() override {
        egdb_wait_for_init();
        set_wld_enable(0);
        request_egdb_reinit();
        update();  // closes what the test opened
        set_egdb_log_file(nullptr);
        set_wld_parallel_init(0);
        set_search_threads(1);
    }
    // What getmove does at its start: the options taken, the state brought up to date.
    void update() {
        search_options = take_engine_options();
        egdb_update_state(search_options, text);
    }
    static bool reinit_due() { return take_engine_options().egdb_reinit != 0; }
    std::string log_text() const { return read_file(log.file("egdb.log")); }
    TempFolder wld, mtc, log;
    char text[2000] = "";
};

TEST_F(EgdbStateTest, InlineInitialisationOpensBothAndIsAdoptedAtOnce) {
    update();
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_READY);
    ASSERT_NE(egdb_info.driver, nullptr);
    EXPECT_EQ(get_wld_driver(), egdb_info.driver);
    EXPECT_NE(egdb_runtime.mtc_driver, nullptr);
    EXPECT_EQ(egdb_info.maxpieces, 4);
    EXPECT_EQ(egdb_info.maxpieces_1side, 3);
    EXPECT_EQ(egdb_info.is_cpr1, 0);
    EXPECT_STREQ(text, "Wait for MTC database init...");
    std::string l = log_text();
    EXPECT_EQ(l.find("old"), std::string::npos);  // emptied before the initialisation
    EXPECT_NE(l.find("index blocks: " + wld.path + "db4.idx"), std::string::npos) << l;
}

// A folder used with fewer pieces than its index files name: the log says
// so and the health the Status pane reads tells it, until the database is
// closed.
TEST_F(EgdbStateTest, AFolderOfFewerPiecesIsSaid) {
    write_bytes(wld.file("db5-4010.idx"), {});
    update();
    ASSERT_EQ(egdb_runtime.egdb_state.load(), EGDB_READY);
    EgdbHealth h = get_wld_health();
    EXPECT_EQ(h.pieces, 4);
    EXPECT_EQ(h.named_pieces, 5);
    EXPECT_NE(log_text().find("holds index files of 5 pieces, but it is used with 4 pieces"), std::string::npos)
        << log_text();
    set_wld_enable(0);
    request_egdb_reinit();
    update();
    h = get_wld_health();
    EXPECT_EQ(h.pieces + h.named_pieces + h.damaged_files, 0);
}

TEST_F(EgdbStateTest, OptionStringsReachTheDriver) {
    struct Case {
        i32 max_pieces, max_kings;
        int limit, kings;
    } cases[] = {{-1, -1, 4, -1}, {3, -1, 3, -1}, {6, 3, 4, 3}, {0, 0, 4, 0}};
    for (const Case& c : cases) {
        set_wld_max_pieces(c.max_pieces);
        set_wld_max_kings_8pc(c.max_kings);
        request_egdb_reinit();
        update();
        ASSERT_NE(egdb_info.driver, nullptr);
        EgdbCore* core = egdb_core_of(egdb_info.driver);
        EXPECT_EQ(core->maxpieces, c.limit) << c.max_pieces;
        EXPECT_EQ(core->maxkings_1side_8pcs, c.kings) << c.max_kings;
    }
}

TEST_F(EgdbStateTest, FailedInitialisationsStopThereAndSaySo) {
    struct Case {
        const char* what;
        bool mtc_as_wld;
    } cases[] = {{"nothing in the folder", false}, {"an MTC folder given as WLD", true}};
    for (const Case& c : cases) {
        TempFolder empty;
        set_wld_directory(c.mtc_as_wld ? mtc.path.c_str() : empty.path.c_str());
        request_egdb_reinit();
        update();
        EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_INIT_FAILED) << c.what;
        EXPECT_EQ(egdb_info.driver, nullptr);
        EXPECT_EQ(get_wld_driver(), nullptr);
        EXPECT_EQ(egdb_runtime.mtc_driver, nullptr);  // the MTC database is not opened after a failure
        EXPECT_NE(log_text().find("WLD database init failed"), std::string::npos) << log_text();
        update();  // nothing to adopt next time either
        EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_INIT_FAILED);
    }
}

TEST_F(EgdbStateTest, AWldFolderGivenAsMtcIsRefused) {
    set_mtc_directory(wld.path.c_str());
    update();
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_READY);
    EXPECT_NE(egdb_info.driver, nullptr);
    EXPECT_EQ(egdb_runtime.mtc_driver, nullptr);
    EXPECT_NE(log_text().find("No MTC database found in " + wld.path), std::string::npos) << log_text();
}

// A folder published while a search starts, after it took its copy: that
// search opens the folder it took, and the next one the new folder.
TEST_F(EgdbStateTest, AChangeAfterTheCopyWaitsForTheNextSearch) {
    search_options = take_engine_options();
    TempFolder other;
    empty_wld_folder(other);
    set_wld_directory(other.path.c_str());
    egdb_update_state(search_options, text);
    ASSERT_NE(egdb_info.driver, nullptr);
    EXPECT_EQ(std::string(egdb_core_of(egdb_info.driver)->directory), wld.path);
    EXPECT_TRUE(reinit_due());
    update();
    ASSERT_NE(egdb_info.driver, nullptr);
    EXPECT_EQ(std::string(egdb_core_of(egdb_info.driver)->directory), other.path);
    EXPECT_FALSE(reinit_due());
}

TEST_F(EgdbStateTest, MtcChangeAloneReopensOnlyTheMtcDatabase) {
    update();
    EgdbDriver* wld_before = egdb_info.driver;
    HashEntry* table = hashtable_state.hashtable;
    TempFolder other;
    empty_mtc_folder(other);
    set_mtc_directory(other.path.c_str());
    EXPECT_FALSE(reinit_due());
    update();
    EXPECT_EQ(egdb_info.driver, wld_before);
    EXPECT_EQ(hashtable_state.hashtable, table);
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_READY);
    ASSERT_NE(egdb_runtime.mtc_driver, nullptr);
    EXPECT_EQ(std::string(egdb_core_of(egdb_runtime.mtc_driver)->directory), other.path);
    set_mtc_enable(0);
    update();
    EXPECT_EQ(egdb_runtime.mtc_driver, nullptr);
}

TEST_F(EgdbStateTest, DisabledWldLeavesEverythingClosed) {
    update();
    set_wld_enable(0);
    set_hashtable_mb(4);
    update();
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_DISABLED);
    EXPECT_EQ(egdb_info.driver, nullptr);
    EXPECT_EQ(egdb_runtime.mtc_driver, nullptr);
    EXPECT_EQ(hashtable_state.hash_entries, 4u << 17);
}

TEST_F(EgdbStateTest, ParallelInitialisationIsAdoptedByTheNextSearch) {
    set_wld_parallel_init(1);
    update();
    i32 s = egdb_runtime.egdb_state.load();
    EXPECT_TRUE(s == EGDB_INITIALIZING || s == EGDB_INIT_DONE) << s;
    EXPECT_EQ(egdb_info.driver, nullptr);  // this search runs without databases
    egdb_wait_for_init();
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_INIT_DONE);
    EXPECT_NE(get_wld_driver(), nullptr);
    EXPECT_EQ(egdb_info.driver, nullptr);
    update();
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_READY);
    EXPECT_NE(egdb_info.driver, nullptr);
    EXPECT_NE(egdb_runtime.mtc_driver, nullptr);
}

#ifndef _WIN32
// The database log is a named pipe kept full, so the initialisation's first
// message waits until the test reads the pipe, and the initialisation is seen
// while it runs: searches go on without databases and one thread fewer, an
// option change waits, and the search after the end adopts the drivers, then
// carries out the change.
TEST_F(EgdbStateTest, SearchesRunWhileAParallelInitialisationWaits) {
    std::string pipe = log.file("slow.log");
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    const int reader = open(pipe.c_str(), O_RDONLY | O_NONBLOCK);
    const int writer = open(pipe.c_str(), O_WRONLY | O_NONBLOCK);
    ASSERT_GE(reader, 0);
    ASSERT_GE(writer, 0);
    const char byte = '.';
    while (write(writer, &byte, 1) == 1) {
    }
    set_egdb_log_file(pipe.c_str());
    set_wld_parallel_init(1);
    update();
    ASSERT_EQ(egdb_runtime.egdb_state.load(), EGDB_INITIALIZING);
    init_search_threads();
    set_search_threads(4);
    update();
    EXPECT_EQ(search_threads_wanted(), (search_threads_available() < 4 ? search_threads_available() : 4) - 1);
    set_wld_cache_mb(11);  // changed while it runs: kept for later
    update();
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_INITIALIZING);
    EXPECT_TRUE(reinit_due());
    EXPECT_EQ(egdb_info.driver, nullptr);

    std::atomic<bool> stop{false};
    std::thread drain([&] {
        char buffer[4096];
        while (!stop.load())
            if (read(reader, buffer, sizeof buffer) <= 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    });
    egdb_wait_for_init();
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_INIT_DONE);
    update();  // adopts, then re-initialises for the new cache size in parallel again
    egdb_wait_for_init();
    update();
    EXPECT_EQ(egdb_runtime.egdb_state.load(), EGDB_READY);
    EXPECT_FALSE(reinit_due());
    EXPECT_NE(egdb_info.driver, nullptr);
    stop = true;
    drain.join();
    set_egdb_log_file(log.file("egdb.log").c_str());
    close(writer);
    close(reader);
}
#endif

TEST(EgdbStateNames, ResultNames) {
    EXPECT_STREQ(db_result_name(EGDB_WIN), "win");
    EXPECT_STREQ(db_result_name(EGDB_LOSS), "loss");
    EXPECT_STREQ(db_result_name(EGDB_DRAW), "draw");
    EXPECT_STREQ(db_result_name(EGDB_WIN_OR_DRAW), "unknown");
    EXPECT_STREQ(db_result_name(-2), "unknown");
}

}  // namespace
