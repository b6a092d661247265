#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

// Points the program log at a fresh file in a private folder.
class Log : public ::testing::Test {
protected:
    TemporaryFolder temp{"velmora_log"};
    fs::path dir = temp.path;
    void SetUp() override { set_log_file((dir / "Velmora.log").string().c_str()); }
    void TearDown() override { set_log_file(nullptr); }
    // Windows line ends compare as "\n".
    std::string contents() { return read_text_file(log_file()); }
};

TEST_F(Log, BoardOfStartPositionIsTheDiagram) {
    log_board(start_position());
    EXPECT_EQ(contents(),
              "\n\n"
              " b b b b b \n"
              "b b b b b \n"
              " b b b b b \n"
              "b b b b b \n"
              " - - - - - \n"
              "- - - - - \n"
              " w w w w w \n"
              "w w w w w \n"
              " w w w w w \n"
              "w w w w w \n"
              "\n");
}

TEST_F(Log, BoardMarksKings) {
    Position pos{square_mask(1) | square_mask(50), square_mask(6) | square_mask(46), square_mask(50) | square_mask(46)};
    log_board(pos);
    std::string text = contents();
    EXPECT_EQ(text.substr(0, 16), "\n\n b - - - - \nw ");
    EXPECT_EQ(text.substr(text.size() - 12), "W - - - B \n\n");
}

TEST_F(Log, WritesAppendUntilCleared) {
    log_string("engine: ");
    log_printf("%s %d\n", "depth", 12);
    log_printf(nullptr);
    log_fen(Position{square_mask(5), square_mask(31), 0}, BLACK);
    int table[] = {7, -3, 40};
    int indices[] = {2, 0};
    log_values("weights ", table, indices, 2);
    EXPECT_EQ(contents(), "engine: depth 12\n[FEN \"B:W31:B5\"]\n\nweights 40  7  \n");
    clear_log();
    EXPECT_TRUE(fs::exists(log_file()));
    EXPECT_EQ(contents(), "");
    log_string("again");
    EXPECT_EQ(contents(), "again");
}

TEST_F(Log, UnopenableLogDropsWrites) {
    set_log_file((dir / "missing" / "Velmora.log").string().c_str());
    log_printf("lost %d\n", 1);
    log_string("lost");
    log_board(start_position());
    log_fen(start_position(), WHITE);
    clear_log();
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// The runs of repeated lines, timed by a clock the test moves.
class LogRepeats : public Log {
protected:
    static inline u32 clock_ms = 0;
    void SetUp() override {
        Log::SetUp();
        clock_ms = 5000;
        set_log_clock([] { return clock_ms; });
    }
    void TearDown() override {
        set_log_clock(nullptr);
        Log::TearDown();
    }
    // Writes the text `times` times, `gap_ms` apart.
    static void flood(const char* text, int times, u32 gap_ms) {
        for (int i = 0; i < times; ++i) {
            log_string(text);
            clock_ms += gap_ms;
        }
    }
    static std::string copies(const std::string& line, int times) {
        std::string all;
        for (int i = 0; i < times; ++i) all += line;
        return all;
    }
};

TEST_F(LogRepeats, FewOrSlowRepeatsAreWrittenAsUsual) {
    const std::string line = "DamExchange: a move out of turn is ignored\n";
    flood(line.c_str(), LOG_REPEATS_WRITTEN, 1);
    clock_ms += LOG_REPEAT_GAP_MS;
    log_flush_repeats();
    flood(line.c_str(), 3 * LOG_REPEATS_WRITTEN, LOG_REPEAT_GAP_MS);
    EXPECT_EQ(contents(), copies(line, 4 * LOG_REPEATS_WRITTEN));
}

TEST_F(LogRepeats, FastRepeatsAreCountedOnceTheyStop) {
    const std::string line = "DamExchange: game request refused\n";
    flood(line.c_str(), 10000, 1);
    log_flush_repeats();
    const std::string written = copies(line, LOG_REPEATS_WRITTEN);
    EXPECT_EQ(contents(), written) << "the run goes on: not counted yet";
    clock_ms += LOG_REPEAT_GAP_MS;
    log_flush_repeats();
    EXPECT_EQ(contents(), written + "(9995 more times) " + line);
    log_flush_repeats();
    log_string("next\n");
    EXPECT_EQ(contents(), written + "(9995 more times) " + line + "next\n");
}

// What ends a run writes its count first, so the count stands where the
// copies stopped.
TEST_F(LogRepeats, CountIsWrittenWhereTheRunEnds) {
    const std::string line = "DamExchange: an accept without a request outstanding is ignored\n";
    const std::string written = copies(line, LOG_REPEATS_WRITTEN);
    const struct {
        const char* name;
        void (*end)();
        std::string after;
    } cases[] = {
        {"a copy after a gap",
         [] {
             clock_ms += LOG_REPEAT_GAP_MS;
             log_string("DamExchange: an accept without a request outstanding is ignored\n");
         },
         line},
        {"part of a line", [] { log_string("Getting ponder pos: "); }, "Getting ponder pos: "},
        {"more than one line", [] { log_string("two\nlines\n"); }, "two\nlines\n"},
    };
    for (const auto& c : cases) {
        clear_log();
        flood(line.c_str(), 20, 10);
        c.end();
        EXPECT_EQ(contents(), written + "(15 more times) " + line + c.after) << c.name;
    }
}

// Lines alike but for their numbers count as copies; a list of them (menu
// items, sizes) is still written whole, and past LOG_ALIKE_WRITTEN counted.
TEST_F(LogRepeats, LinesThatDifferInTheirNumbersOrTakeTurnsAreCountedApart) {
    std::string expected;
    for (int i = 0; i < 1000; ++i) {
        const std::string takeback =
            "DamExchange: take-back to move " + std::to_string(i) + " refused: no such move in the game\n";
        const std::string move = "DamExchange: a move with no game in progress is ignored\n";
        log_string(takeback.c_str());
        log_string(move.c_str());
        if (i < LOG_ALIKE_WRITTEN) expected += takeback;
        if (i < LOG_REPEATS_WRITTEN) expected += move;
        clock_ms += 2;
    }
    clock_ms += LOG_REPEAT_GAP_MS;
    log_flush_repeats();
    expected += "(950 more times) DamExchange: take-back to move 999 refused: no such move in the game\n";
    expected += "(995 more times) DamExchange: a move with no game in progress is ignored\n";
    EXPECT_EQ(contents(), expected);
}

TEST_F(LogRepeats, AListOfLinesAlikeButForTheirNumbersIsWrittenWhole) {
    std::string expected;
    const int seconds[] = {1, 2, 3, 5, 7, 10, 15, 20, 30};
    for (int i = 0; i < 9; ++i) {
        char line[64];
        snprintf(line, sizeof line, "ID%d=%d sec/move\n", 40006 + i, seconds[i]);
        log_string(line);
        expected += line;
    }
    EXPECT_EQ(contents(), expected);
}

// More different lines than are followed at once: the run seen longest ago
// gives its place up, with its count written there.
TEST_F(LogRepeats, RunPushedOutByOtherLinesKeepsItsCount) {
    const std::string line = "DamExchange: a move out of turn is ignored\n";
    flood(line.c_str(), 20, 1);
    std::string expected = copies(line, LOG_REPEATS_WRITTEN);
    for (int k = 0; k < LOG_REPEAT_LINES; ++k) {
        const std::string other = std::string(1, (char)('a' + k)) + " line\n";
        if (k == LOG_REPEAT_LINES - 1) expected += "(15 more times) " + line;
        expected += other;
        log_string(other.c_str());
        clock_ms += 1;
    }
    EXPECT_EQ(contents(), expected);
}

// A flood that never stops writes a count line a minute: an hour of a line
// every 10 ms stays a few kilobytes.
TEST_F(LogRepeats, EndlessFloodWritesACountEveryInterval) {
    const std::string line = "DamExchange: a move with no game in progress is ignored\n";
    const int per_interval = (int)LOG_COUNT_INTERVAL_MS / 10;
    flood(line.c_str(), 60 * per_interval, 10);
    const std::string text = contents();
    EXPECT_EQ(text.substr(0, LOG_REPEATS_WRITTEN * line.size()), copies(line, LOG_REPEATS_WRITTEN));
    char head[32];
    snprintf(head, sizeof head, "(%d more times) ", per_interval);
    const std::string count = head + line;
    size_t counts = 0;
    for (size_t at = text.find(count); at != std::string::npos; at = text.find(count, at + 1)) ++counts;
    EXPECT_EQ(counts, 59u);
    EXPECT_EQ(text.size(), LOG_REPEATS_WRITTEN * line.size() + counts * count.size());
}

// The engine writes a board and a FEN tag before each search's line: a fast
// game's lines, alike but for their numbers, are all written.
TEST_F(LogRepeats, SearchLinesAfterTheirBoardsAreNeverCounted) {
    std::string expected;
    for (int move = 0; move < 50; ++move) {
        log_board(start_position());
        log_fen(start_position(), WHITE);
        log_printf("time 0.0%d depth %d value %d\n", move % 10, 8 + move % 3, move);
        clock_ms += 20;
    }
    const std::string text = contents();
    EXPECT_EQ(text.find("more times"), std::string::npos);
    EXPECT_NE(text.find("time 0.09 depth 9 value 49\n"), std::string::npos);
}

// The search thread and the GUI thread write at once: every line comes out
// whole, and every copy is written or counted.
using LogThreads = Log;

TEST_F(LogThreads, LinesFromSeveralThreadsStayWholeAndAllCount) {
    const int per_thread = 2000;
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([t, per_thread] {
            for (int i = 0; i < per_thread; ++i) {
                log_printf("thread %d line %d\n", t, i);
                if (i % 500 == 0) log_string("a\nboard\n");
            }
        });
    for (std::thread& w : writers) w.join();
    set_log_clock([] { return 0xF0000000u; });
    log_flush_repeats();
    set_log_clock(nullptr);
    std::istringstream in(contents());
    size_t accounted = 0;
    for (std::string l; std::getline(in, l);) {
        if (l == "a" || l == "board") continue;
        unsigned n = 0, t = 0, i = 0;
        char rest[8];
        if (sscanf(l.c_str(), "(%u more times) thread %u line %u%7s", &n, &t, &i, rest) == 3)
            accounted += n;
        else if (sscanf(l.c_str(), "thread %u line %u%7s", &t, &i, rest) == 2)
            accounted += 1;
        else
            ADD_FAILURE() << "not a whole line: " << l;
    }
    EXPECT_EQ(accounted, 3u * per_thread);
}
