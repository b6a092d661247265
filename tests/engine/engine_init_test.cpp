/*
 * Runs the engine's start-up in a temporary working folder, first without weights.bin and then
 * with it. The first call returns 1 and the second 0, while the log, the search threads and the
 * opening book show how far each one got. The log path and the working folder are process-wide, so
 * each test restores both at its end.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "engine/book.h"
#include "base/log.h"
#include "engine/book_write.h"
#include "engine/engine_init.h"
#include "engine/parallel_search.h"
#include "os/cpu.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

TEST(EngineInit, NeedsTheWeightsFileInTheProgramFolder) {
    TemporaryFolder temp{"velmora_engine_init"};
    const fs::path dir = temp.path;
    fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    std::string old_log = log_file();
    set_log_file((dir / "engine.log").string().c_str());
    std::ofstream(dir / "engine.log") << "from an earlier run\n";

    EXPECT_EQ(init_engine(), 1);
    // The threads come first: every helper exists and sleeps, though the
    // start-up failed later and no thread setting was handed over.
    int processors = os_usable_processor_count();
    EXPECT_EQ(search_threads_available(), processors < MAX_SEARCH_THREADS ? processors : MAX_SEARCH_THREADS);
    // One of the available threads is not a helper, so 8 threads mean 7 parked ones.
    EXPECT_EQ(parked_helper_count(), search_threads_available() - 1);
    std::string log = read_file(dir / "engine.log");
    EXPECT_EQ(log.find("from an earlier run"), std::string::npos) << log;
    // rfind with position 0 matches at the start alone, so this must be the log's first message.
    EXPECT_EQ(log.rfind("Cannot open weights.bin for reading", 0), 0u) << log;

    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "data" / "weights.bin", dir / "weights.bin");
    EXPECT_EQ(init_engine(), 0);

    set_log_file(old_log.c_str());
    fs::current_path(old_cwd);
}

TEST(EngineInit, ReadsTheOpeningBookOnlyAfterTheWeights) {
    TemporaryFolder temp{"velmora_engine_init_book"};
    const fs::path dir = temp.path;
    fs::path old_cwd = fs::current_path();
    fs::current_path(dir);
    std::string old_log = log_file();
    set_log_file((dir / "engine.log").string().c_str());
    BookSource start{start_position(), WHITE, 0, BOOK_NO_SECOND, 0};
    ASSERT_EQ(write_opening_book("Velmora.odb", &start, 1, 0), BOOK_WRITE_OK);

    // The book already lies in the folder, so book_loaded staying 0 shows that missing weights end
    // the start-up before it is read.
    EXPECT_EQ(init_engine(), 1);
    EXPECT_EQ(book_state.book_loaded, 0u);

    fs::copy_file(fs::path(VELMORA_SOURCE_DIR) / "data" / "weights.bin", dir / "weights.bin");
    EXPECT_EQ(init_engine(), 0);
    EXPECT_EQ(book_state.book_loaded, 1u);
    std::string log = read_file(dir / "engine.log");
    EXPECT_NE(log.find("Loading open book file Velmora.odb, version 3.00, 1 positions read"), std::string::npos)
        << log;

    // The book sits in global state and would otherwise stay loaded for later tests.
    free_opening_book();
    set_log_file(old_log.c_str());
    fs::current_path(old_cwd);
}

}  // namespace
