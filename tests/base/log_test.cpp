#include <gtest/gtest.h>

#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "base/log.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

// Hands turns between threads. Not std::binary_semaphore: under Wine the
// standard library's wait for it now and then never wakes.
struct Turn {
    std::mutex lock;
    std::condition_variable changed;
    int given = 0;
    void release() {
        std::lock_guard<std::mutex> g(lock);
        ++given;
        changed.notify_all();
    }
    void acquire() {
        std::unique_lock<std::mutex> g(lock);
        changed.wait(g, [this] { return given > 0; });
        --given;
    }
};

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

const std::string start_diagram =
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
    "\n";

TEST_F(Log, BoardOfStartPositionIsTheDiagram) {
    log_board(start_position());
    EXPECT_EQ(contents(), start_diagram);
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
    EXPECT_EQ(contents(), "") << "held until its line end";
    log_string("\n");
    EXPECT_EQ(contents(), "again\n");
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
// copies stopped. A block ends it too: the search's board before its line.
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
        {"a board diagram", [] { log_board(start_position()); }, start_diagram},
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
        const std::string other = std::string{(char)('a' + k % 26), (char)('a' + k / 26)} + " line\n";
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

// A position of its own for each k below 625: a man of each side moved.
static Position game_position(int k) { return Position{square_mask(1 + k % 25), square_mask(26 + k / 25), 0}; }

// What the engine writes when a search starts and when it has its move.
static void log_search(const Position& pos, const char* line) {
    log_board(pos);
    log_fen(pos, WHITE);
    log_printf("%s\n", line);
}

static size_t occurrences(const std::string& text, const std::string& what) {
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
    return n;
}

// The engine writes a board and a FEN tag before each search's line: a fast
// game's boards and lines, alike but for their numbers, are all written.
TEST_F(LogRepeats, AFastGameIsWrittenWhole) {
    const int searches = 3 * LOG_ALIKE_WRITTEN;
    for (int move = 0; move < searches; ++move) {
        char line[64];
        snprintf(line, sizeof line, "time 0.0%d depth %d value %d", move % 10, 8 + move % 3, move);
        log_search(game_position(move), line);
        clock_ms += 20;
    }
    clock_ms += LOG_SEARCH_REPEAT_GAP_MS;
    log_flush_repeats();
    const std::string text = contents();
    EXPECT_EQ(text.find("more time"), std::string::npos);
    EXPECT_EQ(occurrences(text, "[FEN "), (size_t)searches);
    EXPECT_EQ(occurrences(text, "\ntime 0.0"), (size_t)searches);
}

// A peer's take-backs restart the search again and again on the positions
// they return to: each board, FEN and line is written a few times, then
// counted, however the positions take turns. The lines of the searches whose
// boards are counted are counted with them.
TEST_F(LogRepeats, SearchesRestartedOnTheSamePositionsAreCounted) {
    const struct {
        const char* name;
        int positions;  // taken in turn
    } cases[] = {
        {"one position", 1},
        {"a take-back and a move by turns", 2},
        {"take-backs to 20 moves in turn", 20},
    };
    const int searches = 2000;
    for (const auto& c : cases) {
        clear_log();
        for (int i = 0; i < searches; ++i) {
            log_search(game_position(i % c.positions), "32-28(4/16)*  34-29(4/16)*");
            clock_ms += 1;
        }
        clock_ms += LOG_SEARCH_REPEAT_GAP_MS;
        log_flush_repeats();
        const std::string text = contents();
        for (int k = 0; k < c.positions; ++k) {
            char fen[64];
            snprintf(fen, sizeof fen, "[FEN \"W:W%d:B%d\"]\n\n", 26 + k / 25, 1 + k % 25);
            const size_t copies = (size_t)searches / c.positions;
            EXPECT_EQ(occurrences(text, fen), (size_t)LOG_BLOCK_REPEATS_WRITTEN + 1) << c.name << ": " << fen;
            char count[128];
            snprintf(count, sizeof count, "(%zu more times) %s", copies - LOG_BLOCK_REPEATS_WRITTEN, fen);
            EXPECT_EQ(occurrences(text, count), 1u) << c.name << ": " << fen;
        }
        const int lines_counted = searches - LOG_BLOCK_REPEATS_WRITTEN * c.positions;
        char count[64];
        snprintf(count, sizeof count, "(%d more times) 32-28(4/16)*  34-29(4/16)*\n", lines_counted);
        EXPECT_EQ(occurrences(text, count), 1u) << c.name;
        EXPECT_LT(text.size(), (size_t)(c.positions * 2000)) << c.name;
    }
}

// Take-backs that return the search to 60 positions in turn, each search
// writing what the engine's does: the board, the FEN and a line whose
// numbers change from search to search and whose moves take the shape of
// the position's. They come at the program's pace, 20 ms apart with the
// timer's flushes between, so a turn of the 60 lasts longer than
// LOG_REPEAT_GAP_MS. All 60 positions' searches fold as one position's do.
TEST_F(LogRepeats, SearchesCyclingOverSixtyPositionsAreCounted) {
    const int positions = 60, rounds = 20;
    const char* const pv_moves[] = {"32-28", "19x30", "35x24", "20-25", "37-32", "14-19", "41-37", "10x19"};
    for (int i = 0; i < positions * rounds; ++i) {
        const int k = i % positions;
        std::string pv;
        for (int m = 0; m <= k % 8; ++m) pv += std::string(" ") + pv_moves[(k + m) % 8];
        log_board(game_position(k));
        log_fen(game_position(k), WHITE);
        log_printf("best %s, value %d, depth %d/%.1f/%d, nodes %d, time 0.%02d, %d kN/s, db 0, pv%s\n",
                   pv_moves[k % 8], -40 + i % 17, 9 + i % 4, 7.5 + (i % 10) / 10.0, 14 + i % 6, 10000 + 37 * i,
                   1 + i % 9, 900 + i % 300, pv.c_str());
        clock_ms += 20;
        log_flush_repeats();
    }
    clock_ms += LOG_SEARCH_REPEAT_GAP_MS;
    log_flush_repeats();
    const std::string text = contents();
    const size_t written = (size_t)LOG_BLOCK_REPEATS_WRITTEN * positions;
    EXPECT_EQ(occurrences(text, "\n[FEN "), written);
    EXPECT_EQ(occurrences(text, "\nbest "), written);
    size_t lines_counted = 0;
    for (size_t at = text.find(" more times) best "); at != std::string::npos;
         at = text.find(" more times) best ", at + 1))
        lines_counted += (size_t)atoi(text.c_str() + text.rfind('(', at) + 1);
    EXPECT_EQ(lines_counted, (size_t)positions * rounds - written);
    char count[32];
    snprintf(count, sizeof count, "(%d more times) [FEN ", rounds - LOG_BLOCK_REPEATS_WRITTEN);
    EXPECT_EQ(occurrences(text, count), (size_t)positions);
    EXPECT_LT(text.size(), 100000u);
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
                log_printf("thread %d ", t);
                log_printf("line %d", i);
                log_string("\n");
                if (i % 500 == 0) log_string("a\nboard\n");
            }
        });
    for (std::thread& w : writers) w.join();
    set_log_clock([] { return 0xF0000000u; });
    log_flush_repeats();
    set_log_clock(nullptr);
    std::istringstream in(contents());
    size_t lines = 0, blocks = 0;
    for (std::string l; std::getline(in, l);) {
        unsigned n = 0, t = 0, i = 0;
        char rest[8];
        if (l.rfind("(1 more time) ", 0) == 0) l = "(1 more times) " + l.substr(14);
        if (l == "board") continue;
        if (l == "a")
            blocks += 1;
        else if (sscanf(l.c_str(), "(%u more times) a%7s", &n, rest) == 1 && l.back() == 'a')
            blocks += n;
        else if (sscanf(l.c_str(), "(%u more times) thread %u line %u%7s", &n, &t, &i, rest) == 3)
            lines += n;
        else if (sscanf(l.c_str(), "thread %u line %u%7s", &t, &i, rest) == 2)
            lines += 1;
        else
            ADD_FAILURE() << "not a whole line: " << l;
    }
    EXPECT_EQ(lines, 3u * per_thread);
    EXPECT_EQ(blocks, 3u * per_thread / 500);
}

// One thread writes a line in pieces while another writes whole lines
// between them, in turns: each line reaches the file whole, in the order its
// line end came.
TEST_F(LogThreads, ALineWrittenInPiecesIsNotBrokenByAnotherThreadsLines) {
    const struct {
        const char* name;
        std::vector<const char*> pieces;
        std::string expected;  // "other N\n" the other thread's line after piece N
    } cases[] = {
        {"a book move and its line end",
         {"34-29(4/16)*  32-28(4/16)*", "\n"},
         "other 0\n34-29(4/16)*  32-28(4/16)*\nother 1\n"},
        {"three pieces",
         {"Getting ponder pos: ", "32-28", "\n"},
         "other 0\nother 1\nGetting ponder pos: 32-28\nother 2\n"},
        {"a line end and the start of the next line",
         {"engine: ", "depth 12\nnext ", "line\n"},
         "other 0\nengine: depth 12\nother 1\nnext line\nother 2\n"},
    };
    for (const auto& c : cases) {
        clear_log();
        Turn piece_turn, line_turn;
        std::thread writer([&] {
            for (const char* piece : c.pieces) {
                piece_turn.acquire();
                log_string(piece);
                line_turn.release();
            }
        });
        for (size_t i = 0; i < c.pieces.size(); ++i) {
            piece_turn.release();
            line_turn.acquire();
            log_printf("other %zu\n", i);
        }
        writer.join();
        EXPECT_EQ(contents(), c.expected) << c.name;
    }
}

// A piece whose line end does not come is written, with a line end, once it
// has waited (a thread that has ended leaves it too), or when the log is
// named anew; not before.
TEST_F(LogRepeats, APieceWithoutItsLineEndIsWrittenAfterAWait) {
    std::thread([] { log_string("Getting ponder pos: "); }).join();
    clock_ms += LOG_PIECE_WAIT_MS - 1;
    log_flush_repeats();
    EXPECT_EQ(contents(), "");
    clock_ms += 1;
    log_flush_repeats();
    EXPECT_EQ(contents(), "Getting ponder pos: \n");
    log_string("32-28\n");
    EXPECT_EQ(contents(), "Getting ponder pos: \n32-28\n");

    const std::string before = log_file();
    log_string("engine: ");
    set_log_file((dir / "other.log").string().c_str());
    EXPECT_EQ(read_text_file(before), "Getting ponder pos: \n32-28\nengine: \n");
    log_string("depth 12\n");
    EXPECT_EQ(contents(), "depth 12\n");
}

// More threads hold a piece than there are places for: the piece held
// longest is written out to make room, the others wait for their line ends.
TEST_F(LogRepeats, PiecesOfMoreThreadsThanPlacesAreAllWritten) {
    const int threads = LOG_HELD_PIECES + 1;
    std::vector<std::unique_ptr<Turn>> turns;
    Turn written;
    std::vector<std::thread> writers;
    for (int t = 0; t < threads; ++t) turns.push_back(std::make_unique<Turn>());
    for (int t = 0; t < threads; ++t)
        writers.emplace_back([&, t] {
            turns[t]->acquire();
            log_printf("piece %d", t);
            written.release();
            turns[t]->acquire();
            log_string(" ends\n");
            written.release();
        });
    // All threads live until each has written its piece, so no two share an id.
    for (int t = 0; t < threads; ++t) {
        turns[t]->release();
        written.acquire();
        clock_ms += 1;
    }
    EXPECT_EQ(contents(), "piece 0\n");
    for (int t = 0; t < threads; ++t) {
        turns[t]->release();
        written.acquire();
    }
    for (std::thread& w : writers) w.join();
    std::string expected = "piece 0\n ends\n";
    for (int t = 1; t < threads; ++t) expected += "piece " + std::to_string(t) + " ends\n";
    EXPECT_EQ(contents(), expected);
}

// The log started anew at its size limit, a small one for the test.
class LogRotation : public LogRepeats {
protected:
    static constexpr u64 LIMIT = 1000;
    void SetUp() override {
        LogRepeats::SetUp();
        set_log_size_limit(LIMIT);
    }
    void TearDown() override {
        set_log_size_limit(0);
        LogRepeats::TearDown();
    }
    static std::string notice(u64 size, const fs::path& old) {
        return "The log reached " + std::to_string(size) + " bytes: the earlier lines are in " + old.string() + "\n";
    }
    static u64 size_of(const fs::path& file) {
        std::error_code missing;
        const u64 size = fs::file_size(file, missing);
        return missing ? 0 : size;
    }
};

// The file that reaches the limit is kept beside the new one, under its name
// with "-old" before the extension; the new file says so first.
TEST_F(LogRotation, ThePastLinesAreKeptBesideTheNewFile) {
    const struct {
        const char* name;
        const char* old;
    } cases[] = {
        {"Velmora.log", "Velmora-old.log"},
        {"Velmora[1].log", "Velmora[1]-old.log"},
        {"in.folder/log", "in.folder/log-old"},
    };
    fs::create_directory(dir / "in.folder");
    const std::string line = "a line of fifty bytes, no two of them alike: ";
    for (const auto& c : cases) {
        set_log_file((dir / c.name).string().c_str());
        std::string before;
        for (int i = 0; size_of(dir / c.name) < LIMIT; ++i) {
            const std::string l = line + (char)('a' + i % 26) + (char)('a' + i / 26) + "..\n";
            log_string(l.c_str());
            before += l;
            clock_ms += LOG_REPEAT_GAP_MS;
        }
        const u64 reached = size_of(dir / c.name);
        EXPECT_FALSE(fs::exists(dir / c.old)) << c.name << ": not before the limit";
        log_string("the next line\n");
        EXPECT_EQ(read_text_file(dir / c.old), before) << c.name;
        EXPECT_EQ(contents(), notice(reached, dir / c.old) + "the next line\n") << c.name;
    }
}

// However much is written, by several threads at once, the folder holds the
// log and one old copy, each within the limit and a line; every line comes
// out whole; the old copy is the file started anew before, in place of the
// one before it.
TEST_F(LogRotation, DiskUseStaysBoundedAcrossManyRotations) {
    set_log_clock(nullptr);
    const int per_thread = 1500;
    std::vector<std::thread> writers;
    for (int t = 0; t < 3; ++t)
        writers.emplace_back([t, per_thread] {
            // Letters, not digits, so that no line is a copy of another.
            for (int i = 0; i < per_thread; ++i)
                log_printf("thread %c line %c%c%c of a flood\n", 'a' + t, 'a' + i % 26, 'a' + i / 26 % 26,
                           'a' + i / 676);
        });
    for (std::thread& w : writers) w.join();
    const fs::path old = dir / "Velmora-old.log";
    size_t files = 0;
    for (const auto& entry : fs::directory_iterator(dir)) {
        ++files;
        EXPECT_LT(entry.file_size(), LIMIT + 100) << entry.path();
    }
    EXPECT_EQ(files, 2u);
    for (const fs::path& file : {fs::path(log_file()), old}) {
        std::istringstream in(read_text_file(file));
        std::string first;
        std::getline(in, first);
        EXPECT_EQ(first.rfind("The log reached ", 0), 0u) << file << ": " << first;
        EXPECT_NE(first.find(" bytes: the earlier lines are in " + old.string()), std::string::npos) << first;
        for (std::string l; std::getline(in, l);) {
            char t, a, b, c, rest[16];
            if (sscanf(l.c_str(), "thread %c line %c%c%c of a flood%15s", &t, &a, &b, &c, rest) != 4)
                ADD_FAILURE() << file << ": not a whole line: " << l;
        }
    }
}
