// The settings handed to the engine: every option arrives, only a change
// that needs a new table or database asks the next search for it, and the
// Status pane's database word stops claiming what such a change ends.
#include "app/control/engine_options.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "engine/egdb_state.h"
#include "engine/options.h"

namespace {

struct EngineOptionsHandOver : ::testing::Test {
    void SetUp() override {
        set_settings_environment(SettingsEnvironment{0, 0, nullptr, nullptr});
        default_settings();
        apply_engine_options(settings);
        egdb_reinit_done(take_engine_options());
    }
    void TearDown() override { egdb_runtime.egdb_state.store(EGDB_UNINITIALIZED); }
};

TEST_F(EngineOptionsHandOver, EveryOptionReachesTheEngine) {
    Settings s = settings;
    s.search_threads = 4;
    s.book_mode = BOOK_GOOD;
    s.hashtable_mb = 64;
    s.wld_enable = 1;
    s.wld_parallel_init = 1;
    s.wld_cache_mb = 300;
    s.wld_maxpieces = 6;
    s.wld_maxkings_8pcs = 2;
    s.mtc_enable = 1;
    snprintf(s.wld_dir, sizeof s.wld_dir, "%s", "C:\\db\\wld");
    snprintf(s.mtc_dir, sizeof s.mtc_dir, "%s", "C:\\db\\mtc");
    apply_engine_options(s);
    EngineOptions o = take_engine_options();
    EXPECT_EQ(o.search_threads, 4u);
    EXPECT_EQ(o.book_mode, (u32)BOOK_GOOD);
    EXPECT_EQ(o.hashtable_mb, 64u);
    EXPECT_EQ(o.wld_enable, 1u);
    EXPECT_EQ(o.wld_parallel_init, 1u);
    EXPECT_EQ(o.wld_cache_mb, 300u);
    EXPECT_EQ(o.wld_max_pieces, 6);
    EXPECT_EQ(o.wld_max_kings_8pc, 2);
    EXPECT_EQ(o.mtc_enable, 1u);
    EXPECT_STREQ(o.wld_directory, "C:\\db\\wld");
    EXPECT_STREQ(o.mtc_directory, "C:\\db\\mtc");
}

TEST_F(EngineOptionsHandOver, OnlyTableAndDatabaseChangesAskForAReinitialisation) {
    const struct {
        const char* what;
        void (*change)(Settings&);
        u32 egdb, mtc;
    } cases[] = {
        {"nothing", [](Settings&) {}, 0, 0},
        {"threads", [](Settings& s) { s.search_threads = s.search_threads % 8 + 1; }, 0, 0},
        {"book", [](Settings& s) { s.book_mode = BOOK_OFF; }, 0, 0},
        {"parallel init", [](Settings& s) { s.wld_parallel_init ^= 1; }, 0, 0},
        {"hashtable", [](Settings& s) { s.hashtable_mb *= 2; }, 1, 0},
        {"wld folder", [](Settings& s) { snprintf(s.wld_dir, sizeof s.wld_dir, "%s", "elsewhere"); }, 1, 0},
        {"wld cache", [](Settings& s) { s.wld_cache_mb += 1; }, 1, 0},
        {"wld pieces", [](Settings& s) { s.wld_maxpieces -= 1; }, 1, 0},
        {"mtc enable", [](Settings& s) { s.mtc_enable ^= 1; }, 0, 1},
        {"mtc folder", [](Settings& s) { snprintf(s.mtc_dir, sizeof s.mtc_dir, "%s", "elsewhere"); }, 0, 1},
    };
    for (const auto& c : cases) {
        SetUp();
        Settings s = settings;
        c.change(s);
        apply_engine_options(s);
        EXPECT_EQ(take_engine_options().egdb_reinit, c.egdb) << c.what;
        EXPECT_EQ(take_engine_options().mtc_reinit, c.mtc) << c.what;
    }
}

// The word before and after a change handed over while no search runs: a
// change that re-initialises the databases ends what the state said, until
// the next search begins the new initialisation; one still running goes on.
TEST_F(EngineOptionsHandOver, StatusWordFollowsAChangeThatReinitialisesTheDatabases) {
    const struct {
        const char* what;
        i32 state;
        void (*change)(Settings&);
        const char* before;
        const char* after;
    } cases[] = {
        {"new WLD folder while ready", EGDB_READY,
         [](Settings& s) { snprintf(s.wld_dir, sizeof s.wld_dir, "%s", "elsewhere"); }, "Ready", "Uninitialized"},
        {"cache size after a failure", EGDB_INIT_FAILED, [](Settings& s) { s.wld_cache_mb += 1; }, "Init failed",
         "Uninitialized"},
        {"hashtable size while a finished initialisation waits", EGDB_INIT_DONE,
         [](Settings& s) { s.hashtable_mb *= 2; }, "Ready", "Uninitialized"},
        {"new WLD folder while initialising", EGDB_INITIALIZING,
         [](Settings& s) { snprintf(s.wld_dir, sizeof s.wld_dir, "%s", "elsewhere"); }, "Initializing",
         "Initializing"},
        {"MTC folder only", EGDB_READY,
         [](Settings& s) { snprintf(s.mtc_dir, sizeof s.mtc_dir, "%s", "elsewhere"); }, "Ready", "Ready"},
        {"book mode only", EGDB_INIT_FAILED, [](Settings& s) { s.book_mode = BOOK_OFF; }, "Init failed",
         "Init failed"},
        {"WLD switched off", EGDB_READY, [](Settings& s) { s.wld_enable = 0; }, "Ready", "Disabled"},
    };
    char word[64];
    for (const auto& c : cases) {
        SetUp();
        settings.wld_enable = 1;
        apply_engine_options(settings);
        egdb_reinit_done(take_engine_options());
        egdb_runtime.egdb_state.store(c.state);
        egdb_status_text(settings.wld_enable, word, sizeof word);
        EXPECT_STREQ(word, c.before) << c.what;
        c.change(settings);
        apply_engine_options(settings);
        egdb_status_text(settings.wld_enable, word, sizeof word);
        EXPECT_STREQ(word, c.after) << c.what;
    }
}

// Switched off and on again before any search: the databases of the state
// that failed are not what the next search will have.
TEST_F(EngineOptionsHandOver, ReenablingAfterAFailureIsNoLongerAFailure) {
    settings.wld_enable = 1;
    apply_engine_options(settings);
    egdb_reinit_done(take_engine_options());
    egdb_runtime.egdb_state.store(EGDB_INIT_FAILED);
    char word[64];
    settings.wld_enable = 0;
    apply_engine_options(settings);
    egdb_status_text(settings.wld_enable, word, sizeof word);
    EXPECT_STREQ(word, "Disabled");
    settings.wld_enable = 1;
    apply_engine_options(settings);
    egdb_status_text(settings.wld_enable, word, sizeof word);
    EXPECT_STREQ(word, "Uninitialized");
}

// A folder used with fewer pieces than its files name, or with damaged
// files, works and still counts as Ready: the word says what is wrong too,
// and which file is damaged first, with the count of the others.
TEST(EgdbReadyText, SaysWhatTheOpenFoundWrong) {
    struct Case {
        EgdbHealth health;
        const char* text;
    } cases[] = {
        {{4, 4, 0, ""}, "Ready"},
        {{3, 4, 0, ""}, "Ready with 3 of 4 pieces: damaged files, see the database log"},
        {{3, 5, 2, ""}, "Ready with 3 of 5 pieces: damaged files, see the database log"},
        {{3, 5, 2, "db2.cpr"}, "Ready with 3 of 5 pieces: damaged files, see the database log (db2.cpr, +1)"},
        {{4, 4, 1, ""}, "Ready: damaged files, see the database log"},
        {{4, 4, 1, "db3.idx"}, "Ready: damaged files, see the database log (db3.idx)"},
        {{5, 5, 40, "db5-0302.idx"}, "Ready: damaged files, see the database log (db5-0302.idx, +39)"},
        {{4, 4, 0, "db3.idx"}, "Ready"},
        {{0, 0, 0, ""}, "Ready"},
    };
    for (const Case& c : cases) {
        char text[200];
        egdb_ready_text(c.health, text, sizeof text);
        EXPECT_STREQ(text, c.text);
    }
}

}  // namespace
