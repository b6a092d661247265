/*
 * Checks the two text files of a match record, the one-line score and the PDN games, with real
 * files in a temporary folder. The fixture points the global data folder there and asks for the
 * file names. The tests then write a record through the functions under test, or plant one by
 * hand, and compare what is read back and what is left on disk. The folder path and the instance
 * suffix are globals, so a value set by one test would reach the next if it were not reset.
 */
#include "dxp/match_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "app/paths/paths.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"

namespace {

// Binary mode keeps a newline as one byte on Windows too. The stream closes on return, so the text
// is on disk before a reader opens the file; an older file of that name is replaced.
void write_file(const std::string& name, const std::string& text) {
    std::ofstream out(name, std::ios::binary);
    out << text;
}

// Members are initialised in the order they are declared, so temp has to stand before folder,
// which is taken from it.
struct MatchFiles : testing::Test {
    TemporaryFolder temp{"velmora_match_files"};
    std::string folder = temp.folder();
    std::string stats, games;
    void SetUp() override {
        // Folder and suffix are set before the names are asked for, because the names are built
        // from both.
        snprintf(program_data_path, sizeof program_data_path, "%s", folder.c_str());
        instance_suffix[0] = 0;
        char name[PATH_NAME_SIZE];
        match_stats_file_name(name, sizeof name);
        stats = name;
        match_games_file_name(name, sizeof name);
        games = name;
    }
    // The global outlives the fixture; emptied, it no longer names this test's folder.
    void TearDown() override { program_data_path[0] = 0; }
};

}  // namespace

TEST_F(MatchFiles, NamesFollowTheDataFolderAndInstance) {
    EXPECT_EQ(stats, folder + "dxpstats.txt");
    EXPECT_EQ(games, folder + "dxpgames.pdn");
    // The suffix goes before the extension: dxpgames, then [1], then .pdn.
    snprintf(instance_suffix, sizeof instance_suffix, "[1]");
    char name[PATH_NAME_SIZE];
    match_games_file_name(name, sizeof name);
    EXPECT_EQ(std::string(name), folder + "dxpgames[1].pdn");
    instance_suffix[0] = 0;
}

TEST_F(MatchFiles, StatisticsLineRoundTrips) {
    // The initialiser has draws before losses, the line has losses before draws: 6, 0, 3, 2, 1, 0
    // is written as 3 wins, 1 losses, 2 draws, 0 unknowns. Reading returns the sum of the four, 3
    // + 1 + 2 + 0 = 6.
    MatchStats s{6, 0, 3, 2, 1, 0};
    int wait = 0;
    OsWriteFailure why;
    ASSERT_EQ(write_match_stats_file(stats.c_str(), "Velmora 1.60b", "Other", s, &wait, &why), 0);
    EXPECT_EQ(read_text_file(stats), "Velmora 1.60b vs Other:  3 wins, 1 losses, 2 draws, 0 unknowns\n");
    EXPECT_FALSE(std::ifstream(stats + ".tmp").good()) << "the temporary file is gone";
    // Starting from 9 shows that all four counts are written, the 0 unknowns included.
    u32 w = 9, l = 9, d = 9, u = 9;
    EXPECT_EQ(read_match_stats(stats.c_str(), &w, &l, &d, &u), 6u);
    EXPECT_EQ(w, 3u);
    EXPECT_EQ(l, 1u);
    EXPECT_EQ(d, 2u);
    EXPECT_EQ(u, 0u);
    // Rewritten, not appended.
    ASSERT_EQ(write_match_stats_file(stats.c_str(), "Velmora 1.60b", "Other", MatchStats{7, 0, 4, 2, 1, 0}, &wait,
                                     &why),
              0);
    EXPECT_EQ(read_match_stats(stats.c_str(), &w, &l, &d, &u), 7u);
}

TEST_F(MatchFiles, ADamagedStatisticsFileRecordsNoGame) {
    // Each entry must be rejected as a whole, even where some of its numbers could be read. The
    // count 99999999999 does not fit in 32 bits.
    const char* damaged[] = {
        "Velmora 1.60b vs Other  3 wins, 1 losses, 2 draws, 0 unknowns\n",  // no colon
        "Velmora 1.60b vs Other:  3 wins, 1 losses, 2 draws\n",             // three numbers
        "Velmora 1.60b vs Other:  3 wins, -1 losses, 2 draws, 0 unknowns\n",
        "Velmora 1.60b vs Other:  3 wins, 1 losses, 2.5 draws, 0 unknowns\n",
        "Velmora 1.60b vs Other:  3 wins, 1 losses, 99999999999 draws, 0 unknowns\n",
        "Velmora 1.60b vs Other:  3 wins, x losses, 2 draws, 0 unknowns\n",
        "",
    };
    for (const char* text : damaged) {
        write_file(stats, text);
        // The outputs must keep their old values: 4 * 5 = 20. Taking just the 3 wins from a line
        // would make the sum 18.
        u32 w = 5, l = 5, d = 5, u = 5;
        EXPECT_EQ(read_match_stats(stats.c_str(), &w, &l, &d, &u), 0u) << text;
        EXPECT_EQ(w + l + d + u, 20u) << "nothing of a damaged file is used: " << text;
    }
    std::remove(stats.c_str());
    u32 w, l, d, u;
    EXPECT_EQ(read_match_stats(stats.c_str(), &w, &l, &d, &u), 0u) << "a missing file";
}

TEST_F(MatchFiles, GamesAreAppendedAndAFileThatCannotBeWrittenIsNamed) {
    OsWriteFailure why;
    ASSERT_EQ(append_match_game(games.c_str(), "[Event \"Game 1\"]\n", &why), 0);
    ASSERT_EQ(append_match_game(games.c_str(), "[Event \"Game 2\"]\n", &why), 0);
    EXPECT_EQ(read_text_file(games), "[Event \"Game 1\"]\n[Event \"Game 2\"]\n");
    // The append does not create missing folders, so this fails, and the failure record has to
    // carry the path and a reason.
    const std::string nowhere = folder + "no/such/folder.pdn";
    EXPECT_NE(append_match_game(nowhere.c_str(), "x", &why), 0);
    EXPECT_EQ(std::string(why.file), nowhere);
    EXPECT_NE(std::string(why.reason), "");
}

TEST_F(MatchFiles, EventTagsNameTheGameAndOnTheInitiatorsSideTheOpening) {
    char tag[128];
    // With true the tag is the game number alone; with false the opening follows it. That
    // difference is what later tells a led match from a followed one.
    match_game_event(tag, sizeof tag, true, 7, "32-28 19-23");
    EXPECT_STREQ(tag, "Game 7");
    match_game_event(tag, sizeof tag, false, 7, "32-28 19-23");
    EXPECT_STREQ(tag, "Game 7, opening 32-28 19-23");
}

// Whose games a record holds is read from its games file; a record that
// cannot tell counts as a led match's, so that Resume still finds it.
TEST_F(MatchFiles, TheGamesFileTellsWhoseRecordItIs) {
    const std::string score = "Velmora 1.60b vs Other:  1 wins, 0 losses, 1 draws, 0 unknowns\n";
    // The kind is read from the Event tags: with ", opening" the record is led, without it
    // followed. told is false where the kind is only the default, as with no games file or no tag.
    // Without statistics there is no record at all, whatever the games file holds.
    struct Case {
        const char* what;
        const char* stats;  // null: no file
        const char* games;  // null: no file
        i32 kind;
        bool told;
    } cases[] = {
        {"no statistics", nullptr, "[Event \"Game 1\"]\n", MATCH_RECORD_NONE, false},
        {"a led match", score.c_str(),
         "[Event \"Game 1, opening 32-28 19-23\"]\n1-1\n\n[Event \"Game 2, opening 32-28 19-23\"]\n2-0\n",
         MATCH_RECORD_LED, true},
        {"a followed count", score.c_str(), "[Event \"Game 1\"]\n1-1\n\n[Event \"Game 2\"]\n0-2\n",
         MATCH_RECORD_FOLLOWED, true},
        {"no games file", score.c_str(), nullptr, MATCH_RECORD_LED, false},
        {"no Event tag", score.c_str(), "1. 32-28 *\n", MATCH_RECORD_LED, false},
    };
    MatchRecordFiles files;
    current_match_files(&files);
    for (const Case& c : cases) {
        // Both files go first, or a case without a games file would find the one of the case
        // before.
        std::remove(files.stats);
        std::remove(files.games);
        if (c.stats) write_file(files.stats, c.stats);
        if (c.games) write_file(files.games, c.games);
        MatchRecordScore s = read_match_record(files);
        EXPECT_EQ(s.kind, c.kind) << c.what;
        EXPECT_EQ(s.told, c.told) << c.what;
        // The number of games comes from the score line, 1 + 0 + 1 + 0 = 2, not from counting
        // tags.
        EXPECT_EQ(s.games, c.stats ? 2u : 0u) << c.what;
    }
}

// A record moves whole: a file it lacks leaves none of the other name
// behind, a record of no file moves nothing, and a file that cannot move
// leaves both records as they were.
TEST_F(MatchFiles, ARecordMovesWithBothItsFilesOrNotAtAll) {
    MatchRecordFiles current, kept;
    current_match_files(&current);
    kept_led_match_files(&kept);
    EXPECT_EQ(std::string(kept.games), folder + "dxpgames-led.pdn");
    EXPECT_EQ(std::string(kept.stats), folder + "dxpstats-led.txt");
    int wait = 0;
    OsWriteFailure why;
    write_file(kept.games, "old games");
    write_file(kept.stats, "old score");
    // The current record has no files yet, so the move succeeds without touching the kept one.
    ASSERT_EQ(move_match_record(current, kept, &wait, &why), 0);
    EXPECT_EQ(read_file(kept.games), "old games") << "nothing to move";

    write_file(current.games, "new games");
    write_file(current.stats, "new score");
    std::remove(kept.stats);
    // A folder with something in it cannot be replaced by a file, so the statistics cannot move.
    // The games must then be back under their old name, and the kept games must still hold their
    // old text.
    std::filesystem::create_directories(std::string(kept.stats) + "/in the way");
    EXPECT_EQ(move_match_record(current, kept, &wait, &why), 1);
    EXPECT_EQ(read_file(current.games), "new games");
    EXPECT_EQ(read_file(current.stats), "new score");
    EXPECT_EQ(read_file(kept.games), "old games");
    EXPECT_EQ(std::string(why.file), current.stats);
    EXPECT_EQ(std::string(why.target), kept.stats);
    std::filesystem::remove_all(kept.stats);
    write_file(kept.stats, "old score");

    // Now only the statistics can move. The kept games file has to go as well, or the new score
    // would stand beside games of another match.
    std::remove(current.games);
    ASSERT_EQ(move_match_record(current, kept, &wait, &why), 0);
    EXPECT_EQ(read_file(kept.stats), "new score");
    EXPECT_FALSE(file_exists(kept.games)) << "the old games joined no other record";
    EXPECT_FALSE(file_exists(current.stats));
}
