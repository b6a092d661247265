/*
 * Tests the analysis of the current game and of a PDN file, from the command to the text in
 * analysis.txt. The fake engine holds each search until the test answers it, and the answered line
 * becomes the comment on the position searched. A game of n moves therefore needs n + 1 answers,
 * the last one for its final position. The tests also cover refused starts, cancelling, a file
 * that cannot be written and a load in the middle of an analysis.
 */
#include <filesystem>
#include <fstream>

#include "analysis_fixture.h"
#include "app/game/pdn_write.h"
#include "tests/support/read_file.h"

using namespace control_test;

namespace {

struct Analysis : AnalysisFixture {};

TEST_F(Analysis, ThreeMoveGameGetsFourSearchesAndItsFile) {
    // Index 0 picks the first legal move each time, which gives 31-27, 16-21 and 27x16 in the file
    // below.
    play_moves({0, 0, 0});
    analyze_game_command(false);
    EXPECT_EQ(gui_mode, (u32)ANALYZE_GAME_MODE);
    for (const char* line : {"one", "two", "three"}) {
        answer(line);
        EXPECT_EQ(gui_mode, (u32)ANALYZE_GAME_MODE);
    }
    // The fourth answer belongs to the position after the last move, so it stands on a line
    // without a move.
    answer("four");
    EXPECT_EQ(engine_calls(), 4u);
    EXPECT_EQ(gui_mode, (u32)NORMAL_MODE);
    EXPECT_EQ(record.opened, std::vector<std::string>{file});
    EXPECT_EQ(read_text_file(file),
              "[Event \"Club\"]\n[Date \"2026.12.18\"]\n[White \"Wim\"]\n[Black \"Bert\"]\n[Result \"*\"]\n"
              "1. 31-27 {one}\n"
              "   16-21 {two}\n"
              "2. 27x16 {three}\n"
              "         {four}\n"
              "*\n\n\n");
    // The board walked the game with the analysis.
    EXPECT_EQ(game_history_length, 4u);
}

TEST_F(Analysis, PdnOfTwoGamesRewritesThenAppendsAndOpensAtTheEnd) {
    // The old content must be gone after the first game, while the second game must be added
    // behind the first.
    std::ofstream(file) << "left over from before\n";
    write_pdn("[Event \"A\"]\n1. 32-28 *\n\n"
              "[Event \"B\"]\n[FEN \"W:W33,45:B4,18\"]\n1. 33-28 18-22 *\n");
    analyze_pdn_command(false);
    ASSERT_EQ(gui_mode, (u32)ANALYZE_PDN_MODE);
    // Game A has one move and takes two answers; game B has two moves and takes three. A game
    // reaches the file only with its last answer, and the file is opened once, after b3.
    answer("a1");
    answer("a2");
    EXPECT_EQ(read_text_file(file), "[Event \"A\"]\n1. 32-28 {a1}\n         {a2}\n*\n\n\n");
    EXPECT_TRUE(record.opened.empty());
    // The second game starts from its set-up position.
    EXPECT_EQ(current_position, squares({4, 18}, {33, 45}));
    EXPECT_EQ(side_to_move, WHITE);
    answer("b1");
    answer("b2");
    answer("b3");
    EXPECT_EQ(read_text_file(file), "[Event \"A\"]\n1. 32-28 {a1}\n         {a2}\n*\n\n\n"
                               "[Event \"B\"]\n[FEN \"W:W33,45:B4,18\"]\n1. 33-28 {b1}\n   18-22 {b2}\n"
                               "         {b3}\n*\n\n\n");
    EXPECT_EQ(record.opened, std::vector<std::string>{file});
    EXPECT_EQ(gui_mode, (u32)NORMAL_MODE);
}

// Each obstacle is taken away before the next one is tried, so the last message belongs to the
// case at hand.
TEST_F(Analysis, SettingsConflictsAndEmptyGamesStartNothing) {
    settings.use_game_clock = 1;
    play_moves({0});
    analyze_game_command(false);
    EXPECT_EQ(record.messages.back(), "Settings Conflict|Select a fixed time per move for Analyze Game.");
    settings.use_game_clock = 0;
    settings.time_menu_id = 40021;
    analyze_game_command(true);
    EXPECT_EQ(record.messages.back(), "Settings Conflict|Search time per move is set to Infinite.  Select a shorter "
                                      "time per move using the Time menu.");
    settings.time_menu_id = 40010;
    // Drops the move played above, so the game is empty again.
    new_game();
    analyze_game_command(false);
    EXPECT_EQ(record.messages.back(), "Info|There are no moves in the current game.");
    EXPECT_EQ(engine_calls(), 0u);
    EXPECT_EQ(gui_mode, (u32)NORMAL_MODE);
    EXPECT_FALSE(std::filesystem::exists(file));
}

TEST_F(Analysis, CancelPlaysTheInterruptedSearchAndKeepsOnlyFinishedGames) {
    write_pdn("[Event \"A\"]\n1. 32-28 *\n\n[Event \"B\"]\n1. 31-26 19-23 *\n");
    analyze_pdn_command(false);
    answer("a1");
    answer("a2");
    answer("b1");
    const std::string first_game = read_text_file(file);
    // The second game's second position is being searched.
    ASSERT_TRUE(wait_for_calls(4));
    // Copied before the cancel, because playing the engine's move changes current_position. Calls
    // 1 and 2 were for game A and call 3 for the start of game B, so Black is to move here.
    const Position searched = current_position;
    cancel_analyze_command();  // a plain stop: the fake honours it
    ASSERT_TRUE(finish_search());
    EXPECT_EQ(gui_mode, (u32)NORMAL_MODE);
    MoveList moves;
    gen_legal_moves(searched, moves, BLACK);
    EXPECT_EQ(current_position, moves.moves[0]);  // the engine's move was played
    EXPECT_EQ(read_text_file(file), first_game);
    EXPECT_TRUE(record.opened.empty());
}

TEST_F(Analysis, UnwritableFileIsReportedNotOpened) {
    // The folder does not exist, so opening the file for writing fails. The error shows only after
    // the second answer, when the one-move game is complete.
    snprintf(program_data_path, sizeof program_data_path, "%s", (folder + "missing/folder/").c_str());
    play_moves({0});
    analyze_game_command(false);
    answer("one");
    answer("two");
    ASSERT_FALSE(record.messages.empty());
    EXPECT_EQ(record.messages.back(),
              "(error)|Cannot write " + folder + "missing/folder/analysis.txt: No such file or directory");
    EXPECT_TRUE(record.opened.empty());
    EXPECT_EQ(gui_mode, (u32)NORMAL_MODE);
}

TEST_F(Analysis, LoadDuringAnAnalysisEndsItBeforeTheGamesGo) {
    write_pdn("[Event \"A\"]\n1. 32-28 18-23 *\n");
    analyze_pdn_command(false);
    ASSERT_TRUE(wait_for_calls(1));
    load_command();  // frees the analysed list and reads the file again
    EXPECT_EQ(gui_mode, (u32)NORMAL_MODE);
    EXPECT_FALSE(analysis_active());
    // No release is given, so the held search can end only because the load raised its stop flag.
    ASSERT_TRUE(finish_search());  // the discarded search changes nothing
    EXPECT_EQ(engine_calls(), 1u);
    // A search result reaching the analysis step now touches nothing.
    gui_mode = ANALYZE_PDN_MODE;
    analysis_next_move();
    EXPECT_EQ(gui_mode, (u32)NORMAL_MODE);
    EXPECT_FALSE(std::filesystem::exists(file));
}

}  // namespace
