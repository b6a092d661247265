#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "app/game/clipboard.h"
#include "app/game/fen_read.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/pdn_commands.h"
#include "app/game/pdn_replay.h"
#include "app/game/pdn_write.h"
#include "app/hooks/ui_effects.h"
#include "app/hooks/ui_queries.h"
#include "base/text.h"
#include "engine/capture_path.h"
#include "tests/support/read_file.h"

namespace {

struct Message {
    std::string text, caption;
    int icon;
};
std::vector<Message> messages;
int chosen_game = 0;

void record_message(const char* text, const char* caption, int icon) {
    messages.push_back({text, caption ? caption : "(error caption)", icon});
}

int choose_game(const char*, const PdnOffsets&) { return chosen_game; }

struct PdnCommands : ::testing::Test {
    void SetUp() override {
        messages.clear();
        chosen_game = 0;
        ui_effects.message_box = record_message;
        ui_queries.select_game = choose_game;
        new_game();
        // Separate names per test: ctest runs tests as parallel processes.
        file = std::string(VELMORA_BINARY_DIR) + "/pdn_commands_" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".pdn";
        std::remove(file.c_str());
        std::snprintf(pdn_file_name, sizeof pdn_file_name, "%s", file.c_str());
    }
    void TearDown() override {
        std::remove(file.c_str());
        ui_effects.message_box = nullptr;
        ui_queries.select_game = nullptr;
        ui_queries.message_box_lines = nullptr;
    }
    void write_file(const std::string& text) {
        FILE* f = std::fopen(file.c_str(), "wb");
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    std::string file;
};

std::vector<GameHistoryEntry> history() { return {game_history, game_history + game_history_length}; }

bool same_history(const std::vector<GameHistoryEntry>& a) {
    if (a.size() != game_history_length) return false;
    for (size_t i = 0; i < a.size(); ++i)
        if (a[i].setup != game_history[i].setup || a[i].side != game_history[i].side ||
            !(a[i].position == game_history[i].position))
            return false;
    return true;
}

}  // namespace

TEST_F(PdnCommands, BlankLinesBeforeAnAppendedGame) {
    struct Case {
        const char* text;
        int needed;
    } cases[] = {{"", 0}, {"x", 0}, {"ab", 2}, {"ab\n", 1}, {"ab\n\n", 0}, {"ab\r\n", 1}, {"ab\r\n\r\n", 0},
                 {"0123456789abcdef\n", 1}};
    EXPECT_EQ(pdn_blank_lines_needed(file.c_str()), 0);  // no such file
    for (const Case& c : cases) {
        write_file(c.text);
        EXPECT_EQ(pdn_blank_lines_needed(file.c_str()), c.needed) << c.text;
    }
}

TEST_F(PdnCommands, SaveAppendsGamesOneEmptyLineApart) {
    std::strcpy(pdn_header.event, "Club");
    ASSERT_EQ(append_game_to_pdn_file(), 0);
    std::string once = read_text_file(file);
    EXPECT_EQ(once.substr(0, 15), "[Event \"Club\"]\n");
    ASSERT_EQ(append_game_to_pdn_file(), 0);
    EXPECT_EQ(read_text_file(file), once + once);  // a game ends with an empty line already
    write_file("[Event \"x\"] *");
    append_game_to_pdn_file();
    EXPECT_EQ(read_text_file(file), "[Event \"x\"] *\n\n" + once);
    std::snprintf(pdn_file_name, sizeof pdn_file_name, "%s", "/no/such/folder/x.pdn");
    EXPECT_EQ(append_game_to_pdn_file(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "Cannot open file for appending.");
    EXPECT_EQ(messages[0].caption, "Error");
}

TEST_F(PdnCommands, LoadTakesTheChosenGameWithItsTags) {
    write_file(
        "[Event \"First\"]\n1. 32-28 *\n\n"
        "[Event \"Second\"]\n[white \"W. Player\"]\n[BLACK \"B. Player\"]\n[Date \"2026.01.02\"]\n"
        "[Result \"1-1\"]\n1. 32-28 19-23 2. 28x19 14x23 1-1\n");
    chosen_game = 1;
    ASSERT_EQ(load_pdn_game(), 0);
    EXPECT_STREQ(pdn_header.event, "Second");
    EXPECT_STREQ(pdn_header.white, "W. Player");
    EXPECT_STREQ(pdn_header.black, "B. Player");
    EXPECT_STREQ(pdn_header.date, "2026.01.02");
    EXPECT_EQ(pdn_header.result, (u32)RESULT_DRAW);
    EXPECT_EQ(game_history_length, 5u);
    EXPECT_NE(copy_game_text().find("[Result \"1-1\"]\r\n"), std::string::npos);

    std::vector<GameHistoryEntry> before = history();
    chosen_game = -1;  // Cancel
    EXPECT_EQ(load_pdn_game(), 1);
    EXPECT_TRUE(same_history(before));
    EXPECT_TRUE(messages.empty());
}

TEST_F(PdnCommands, LoadRefusesFilesTooBigOrMissing) {
    std::string game = "[Event \"Big\"]\n1. 32-28 *\n";
    std::string text = game + std::string(PDN_MAX_LOAD_BYTES - game.size(), ' ');
    write_file(text);
    ASSERT_EQ(load_pdn_game(), 0);
    EXPECT_STREQ(pdn_header.event, "Big");
    write_file(text + " ");
    EXPECT_EQ(load_pdn_game(), 1);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "File is too big!");
    EXPECT_EQ(messages[0].caption, "(error caption)");  // the system's own, in its language
    EXPECT_EQ(messages[0].icon, MESSAGE_WARNING);
    std::remove(file.c_str());
    EXPECT_EQ(load_pdn_game(), 1);
    ASSERT_EQ(messages.size(), 2u);
    EXPECT_EQ(messages[1].text, "Cannot open file for reading");
}

// A language of the test's own: the texts of the string table with a mark.
static void marked_text(u32 id, char* buffer, size_t size) { std::snprintf(buffer, size, "text %u", id); }

TEST_F(PdnCommands, TooBigFileIsToldInTheCurrentLanguage) {
    write_file("");
    std::filesystem::resize_file(file, PDN_MAX_LOAD_BYTES + 1);
    set_text_source(marked_text);
    EXPECT_EQ(load_pdn_game(), 1);
    set_text_source(nullptr);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, "text 182");
}

TEST_F(PdnCommands, LongTagValuesAreCut) {
    std::string name(200, 'n');
    chosen_game = 0;
    ASSERT_EQ(load_pdn_game_from_text(("[Event \"" + name + "\"] 1. 32-28 *").c_str()), 0);
    EXPECT_EQ(std::strlen(pdn_header.event), 79u);
}

TEST_F(PdnCommands, SelectGameLineShowsTheGameOnOneLine) {
    char line[SELECT_GAME_LINE_LIMIT + 1];
    select_game_line("\n\n  [Event \"x\"]\r\n[White \"y\"]\n1. 32-28", line, SELECT_GAME_LINE_LIMIT);
    EXPECT_STREQ(line, "[Event \"x\"] [White \"y\"] 1. 32-28");
    std::string long_text(500, 'a');
    EXPECT_EQ(select_game_line(long_text.c_str(), line, SELECT_GAME_LINE_LIMIT), SELECT_GAME_LINE_LIMIT);
    select_game_line("   abcdef", line, 5);
    EXPECT_STREQ(line, "ab");  // the limit counts from the offset, blanks included
}

TEST_F(PdnCommands, PasteTakesAFenOrTheFirstGame) {
    std::strcpy(pdn_header.event, "Kept");
    ASSERT_EQ(paste_text("B:W31:B5"), 0);
    EXPECT_EQ(side_to_move, BLACK);
    EXPECT_EQ(game_history_length, 1u);
    EXPECT_EQ(game_history[0].setup, 1u);
    EXPECT_EQ(current_position.white, square_mask(31));

    ASSERT_EQ(paste_text("[Event \"a\"] 1. 32-28 19-23 *\n[Event \"b\"] 1. 31-27 *\n"), 0);
    EXPECT_EQ(game_history_length, 3u);
    EXPECT_STREQ(pdn_header.event, "Kept");

    std::vector<GameHistoryEntry> before = history();
    EXPECT_EQ(paste_text(""), 1);
    EXPECT_EQ(paste_text("W:W31:B31"), 1);    // a square of both colours
    EXPECT_EQ(paste_text("B:WK1-21:B40"), 1);  // 21 white pieces
    EXPECT_EQ(paste_text("W:W3:B40"), 1);     // a white man on its crowning row
    EXPECT_TRUE(same_history(before));
}

TEST_F(PdnCommands, TextStartingWithASideLetterIsNoFenByItself) {
    EXPECT_TRUE(pasted_text_is_fen("W:W31:B5"));
    EXPECT_TRUE(pasted_text_is_fen("  \"b:W31"));
    EXPECT_TRUE(pasted_text_is_fen("W"));
    EXPECT_TRUE(pasted_text_is_fen("B \r\n"));
    EXPECT_FALSE(pasted_text_is_fen("White wins"));
    EXPECT_FALSE(pasted_text_is_fen("Black: 1. 32-28"));
    EXPECT_FALSE(pasted_text_is_fen("[FEN \"W:W31:B5\"]"));
    ASSERT_EQ(paste_text("Blitz game\n1. 32-28 19-23 *"), 0);
    EXPECT_EQ(game_history_length, 3u);
}

// A pasted FEN of a position the board cannot hold changes nothing and says
// why, naming the square where there is one.
TEST_F(PdnCommands, RefusedFenSaysWhy) {
    const struct {
        const char* fen;
        const char* said;
    } cases[] = {
        {"W:WK28,K35:B50", "Position refused: a black man stands on square 50, its crowning row"},
        {"B:W10:BK46,48,47", "Position refused: a black man stands on square 47, its crowning row"},
        {"W:W31,3:B40", "Position refused: a white man stands on square 3, its crowning row"},
        {"W:W31:B31", "Position refused: square 31 holds both a white and a black piece"},
        {"W:W50:B50", "Position refused: square 50 holds both a white and a black piece"},
        {"B:WK1-21:B40", "Position refused: White has 21 pieces, more than 20"},
        {"W:W46:B6-30", "Position refused: Black has 25 pieces, more than 20"},
    };
    ASSERT_EQ(paste_text("B:W31:B5"), 0);
    std::vector<GameHistoryEntry> before = history();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.fen);
        messages.clear();
        EXPECT_EQ(paste_text(c.fen), 1);
        EXPECT_TRUE(same_history(before));
        EXPECT_TRUE(current_position == before[0].position);
        EXPECT_EQ(side_to_move, BLACK);
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.said);
        EXPECT_EQ(messages[0].caption, "Error");
        EXPECT_EQ(messages[0].icon, MESSAGE_WARNING);
    }
    // Kings on those rows are no fault, and are pasted without a word.
    messages.clear();
    EXPECT_EQ(paste_text("W:WK28,K3:BK50"), 0);
    EXPECT_TRUE(messages.empty());
    // The reason and the caption come in the current language.
    set_text_source(marked_text);
    EXPECT_EQ(paste_text("W:WK28,K35:B50"), 1);
    set_text_source(nullptr);
    ASSERT_FALSE(messages.empty());
    EXPECT_EQ(messages.back().text, "text 256");
    EXPECT_EQ(messages.back().caption, "text 262");
}

// A game that starts from a position the board cannot hold, by its FEN tag or
// an embedded FEN before its first move, is refused by Paste and by Load with
// the box of a refused pasted FEN; the current game and its tags stay, and
// Load's status bar says why instead of the number of games read.
TEST_F(PdnCommands, GameFromARefusedFenSaysWhy) {
    const struct {
        const char* game;
        const char* said;
    } cases[] = {
        {"[Event \"bad\"] [FEN \"W:W3,31:B20\"] 1. 31-27 20-25 *",
         "Position refused: a white man stands on square 3, its crowning row"},
        {"[fen \"B:W31:B31\"]\n*", "Position refused: square 31 holds both a white and a black piece"},
        {"/FEN \"W:WK1-21:B40\"/ 1. 1-7 *", "Position refused: White has 21 pieces, more than 20"},
        {"[FEN \"W:W31:B5\"] /FEN \"B:W40:B50\"/ 1. 40-34 *",
         "Position refused: a black man stands on square 50, its crowning row"},
    };
    u32 statuses = 0;
    static std::string status;
    ui_effects.status_text = [](const char* text) { status = text; };
    std::strcpy(pdn_header.event, "Kept");
    ASSERT_EQ(paste_text("1. 32-28 19-23 *"), 0);
    std::vector<GameHistoryEntry> before = history();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.game);
        messages.clear();
        EXPECT_EQ(paste_text(c.game), 1);
        EXPECT_TRUE(same_history(before));
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.said);
        EXPECT_EQ(messages[0].caption, "Error");
        EXPECT_EQ(messages[0].icon, MESSAGE_WARNING);

        write_file(std::string("[Event \"good\"]\n1. 32-28 *\n\n") + c.game + "\n");
        messages.clear();
        status = "2 games read";
        statuses = ui_status_text_count();
        chosen_game = 1;
        EXPECT_EQ(load_pdn_game(), 1);
        EXPECT_TRUE(same_history(before));
        EXPECT_STREQ(pdn_header.event, "Kept");
        ASSERT_EQ(messages.size(), 1u);
        EXPECT_EQ(messages[0].text, c.said);
        EXPECT_EQ(messages[0].caption, "Error");
        EXPECT_EQ(messages[0].icon, MESSAGE_WARNING);
        EXPECT_GT(ui_status_text_count(), statuses);
        EXPECT_EQ(status, c.said);
    }
    ui_effects.status_text = nullptr;
    // The good game of the file still loads, without a word.
    messages.clear();
    chosen_game = 0;
    EXPECT_EQ(load_pdn_game(), 0);
    EXPECT_STREQ(pdn_header.event, "good");
    EXPECT_TRUE(messages.empty());
}

// After a refused Load the status bar says why; a Paste that then succeeds,
// of a FEN or of a game, leaves no such word standing; a clipboard without
// anything to paste changes nothing.
TEST_F(PdnCommands, PasteThatSucceedsClearsTheStatusBar) {
    const struct {
        const char* text;
        int rc;
        bool cleared;
    } cases[] = {
        {"B:W31:B5", 0, true},
        {"[Event \"a\"] 1. 32-28 19-23 *", 0, true},
        {"[FEN \"W:W31:B5\"] 1. 31-27 *", 0, true},
        {"", 1, false},
    };
    static std::string status;
    ui_effects.status_text = [](const char* text) { status = text; };
    const std::string refused = "Position refused: a white man stands on square 3, its crowning row";
    write_file("[Event \"bad\"]\n[FEN \"W:W3,31:B20\"]\n1. 31-27 20-25 *\n");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        status.clear();
        EXPECT_EQ(load_pdn_game(), 1);
        ASSERT_EQ(status, refused);
        EXPECT_EQ(paste_text(c.text), c.rc);
        EXPECT_EQ(status, c.cleared ? "" : refused);
    }
    ui_effects.status_text = nullptr;
}

namespace {

// "PREFIX"FROM,"PREFIX"FROM+1,...,"PREFIX"TO
std::string square_list(const char* prefix, int from, int to) {
    std::string list;
    for (int sq = from; sq <= to; ++sq) {
        if (sq > from) list += ',';
        list.append(prefix).append(std::to_string(sq));
    }
    return list;
}

// Copy Position's text for a FEN.
std::string fen_tag(const char* side, const std::string& white, const std::string& black) {
    std::string tag = "[FEN \"";
    return tag.append(side).append(":W").append(white).append(":B").append(black).append("\"]\r\n*\r\n");
}

std::vector<std::string> lines_of(const std::string& text) {
    std::vector<std::string> lines;
    size_t start = 0, end;
    while ((end = text.find("\r\n", start)) != std::string::npos) {
        lines.push_back(text.substr(start, end - start));
        start = end + 2;
    }
    if (start < text.size()) lines.push_back(text.substr(start));
    return lines;
}

// The lines a Copy box shows, each without the no-break blanks that end it
// (each must end with them).
std::vector<std::string> box_lines(const std::string& text) {
    std::vector<std::string> lines = lines_of(text);
    const std::string slack = COPY_BOX_LINE_SLACK;
    for (std::string& line : lines) {
        const bool ends_so = line.size() >= slack.size() && line.compare(line.size() - slack.size(), slack.size(), slack) == 0;
        EXPECT_TRUE(ends_so) << line;
        if (ends_so) line.resize(line.size() - slack.size());
    }
    return lines;
}

std::string without_breaks_after_commas(std::string text) {
    for (size_t at; (at = text.find(",\r\n")) != std::string::npos;) text.erase(at + 1, 2);
    return text;
}

}  // namespace

TEST(BreakBoxLines, FenTagsShowWholeOnLinesThatFit) {
    const size_t width = COPY_BOX_LINE_WIDTH;
    const struct {
        const char* name;
        std::string text;
        size_t lines;  // "*" included
    } cases[] = {
        {"short", fen_tag("W", "31", "5"), 2},
        {"start", fen_tag("W", square_list("", 31, 50), square_list("", 1, 20)), 4},
        {"all 50 squares", fen_tag("B", square_list("", 26, 50), square_list("", 1, 25)), 5},
        {"kings", fen_tag("W", square_list("K", 26, 50), square_list("K", 1, 25)), 6},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string shown = break_box_lines(c.text, width);
        EXPECT_EQ(without_breaks_after_commas(shown), c.text);
        std::vector<std::string> lines = lines_of(shown);
        EXPECT_EQ(lines.size(), c.lines);
        for (const std::string& line : lines) EXPECT_LE(line.size(), width) << line;
        // As few lines as fit: no line could have taken the next one's first piece.
        for (size_t i = 0; i + 2 < lines.size(); ++i)
            EXPECT_GT(lines[i].size() + lines[i + 1].find(',') + 1, width) << lines[i];
    }
    EXPECT_EQ(break_box_lines(cases[1].text, width),
              "[FEN \"W:W31,32,33,34,35,36,37,38,39,40,41,\r\n"
              "42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,\r\n"
              "8,9,10,11,12,13,14,15,16,17,18,19,20\"]\r\n"
              "*\r\n");
}

TEST(BreakBoxLines, ShortLinesAndLongPiecesStayWhole) {
    EXPECT_EQ(break_box_lines("", 10), "");
    EXPECT_EQ(break_box_lines("1,2,3\n4,5", 5), "1,2,3\n4,5");
    EXPECT_EQ(break_box_lines("1. 32-28 *\r\n", 10), "1. 32-28 *\r\n");
    // A piece longer than a line stays whole, on a line of its own.
    EXPECT_EQ(break_box_lines("ab,cdefghij,k,l", 5), "ab,\r\ncdefghij,\r\nk,l");
    EXPECT_EQ(break_box_lines("1,2,3,4\n", 4), "1,2,\r\n3,4\n");
}

// The box would break these lines at their blanks itself, and past its edge:
// the program breaks them between moves, a move number kept with its move.
TEST(BreakBoxLines, MovesBreakBetweenMovesNeverAfterTheirNumber) {
    const struct {
        const char* name;
        const char* text;
        size_t width;
        const char* shown;
    } cases[] = {
        {"a number stays with its move", "1. 32-28 19-23 2. 28x19", 17, "1. 32-28 19-23\r\n2. 28x19"},
        {"every move on a line", "1. 32-28 19-23 2. 28x19 14x23 *", 12,
         "1. 32-28\r\n19-23\r\n2. 28x19\r\n14x23 *"},
        {"Black first after a set-up position", "1. ... 19-23 2. 32-28 *\r\n", 10,
         "1. ... 19-23\r\n2. 32-28 *\r\n"},
        {"an embedded FEN at its commas", "1. 32-28 /FEN \"W:W31,32:B1,2\"/ 2. 31-27 *", 16,
         "1. 32-28\r\n/FEN \"W:W31,\r\n32:B1,2\"/\r\n2. 31-27 *"},
        {"words of a tag", "[Event \"no commas in this long line\"]\r\n", 12,
         "[Event \"no\r\ncommas in\r\nthis long\r\nline\"]\r\n"},
        {"a line that fits to the last character", "1. 32-28 19-23 2. 28x19", 23, "1. 32-28 19-23 2. 28x19"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(break_box_lines(c.text, c.width), c.shown);
    }
}

// 59 moves, as a DamExchange game leaves them.
const char* const LONG_GAME =
    "1. 31-27 16-21 2. 27x16 18-23 3. 36-31 13-18 4. 33-28 17-22 5. 28x17 11x22 6. 31-27 22x31 7. "
    "37x26 23-29 8. 34x23 19x37 9. 42x31 9-13 10. 31-27 14-19 11. 48-42 12-17 12. 27-21 7-12 13. "
    "41-37 10-14 14. 46-41 19-23 15. 37-32 20-24 16. 32-27 14-19 17. 38-33 5-10 18. 40-34 10-14 19. "
    "43-38 14-20 20. 44-40 4-9 21. 49-43 1-7 22. 34-29 23x34 23. 39x30 7-11 24. 16x7 2x11 25. 50-44 "
    "18-23 26. 44-39 12-18 27. 21x12 18x7 28. 41-37 7-12 29. 38-32 12-17 30. 30-25 8-12 31. 25x14 "
    "9x20 32. 43-38 12-18 33. 27-22 17x28 34. 33x22 18x27 35. 32x21 13-18 36. 21-16 11-17 37. 37-32 "
    "17-22 38. 39-33 3-8 39. 40-34 8-13 40. 34-30 24-29 41. 33x24 20x29 42. 30-25 22-28 43. 42-37 "
    "18-22 44. 37-31 28x37 45. 31x42 13-18 46. 26-21 22-28 47. 21-17 28-33 48. 45-40 29-34 49. 40x29 "
    "33x24 50. 38-33 18-22 51. 17x28 23x32 52. 42-37 32x41 53. 47x36 19-23 54. 25-20 23-29 55. 33-28 "
    "24-30 56. 35x33 15x24 57. 28-23 24-30 58. 23-18 30-35 59. 18-12 35-40 *";

// One test for both copies: under Wine the clipboard is shared by the test
// processes that ctest runs side by side.
TEST_F(PdnCommands, CopiedPositionAndGamePasteBackTheSame) {
    ASSERT_EQ(paste_text("B:WK46,31,32:B5,K10,18"), 0);
    Position pos = current_position;
    ASSERT_EQ(copy_position_to_clipboard(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].caption, "Position to clipboard");
    EXPECT_EQ(messages[0].text.substr(messages[0].text.size() - 6), "*\xA0\xA0\xA0\r\n");
    new_game();
    ASSERT_EQ(paste_from_clipboard(), 0);
    EXPECT_TRUE(current_position == pos);
    EXPECT_EQ(side_to_move, BLACK);

    ASSERT_EQ(paste_text("1. 32-28 19-23 2. 28x19 14x23 3. 37-32 *"), 0);
    std::vector<GameHistoryEntry> before = history();
    ASSERT_EQ(copy_game_to_clipboard(), 0);
    EXPECT_EQ(messages.back().caption, "Game to clipboard");
    std::string text;
    ASSERT_EQ(read_clipboard_text(text), 1);
    EXPECT_EQ(text, copy_game_text());
    new_game();
    ASSERT_EQ(paste_from_clipboard(), 0);
    EXPECT_TRUE(same_history(before));

    // The box shows the start position's FEN on lines that fit; the
    // clipboard holds it on one line.
    new_game();
    messages.clear();
    ASSERT_EQ(copy_position_to_clipboard(), 0);
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, copy_box_text(copy_position_text()));
    EXPECT_GT(lines_of(messages[0].text).size(), 2u);
    for (const std::string& line : box_lines(messages[0].text)) EXPECT_LE(line.size(), COPY_BOX_LINE_WIDTH);
    ASSERT_EQ(read_clipboard_text(text), 1);
    EXPECT_EQ(text, copy_position_text());
    EXPECT_EQ(lines_of(text).size(), 2u);

    // A game from a set-up position carries its FEN tag, shown the same way.
    ASSERT_EQ(paste_text("W:W31,32,33,34,35,36,37,38,39,40:B11,12,13,14,15,16,17,18,19,20"), 0);
    ASSERT_EQ(copy_game_to_clipboard(), 0);
    EXPECT_EQ(messages.back().text, copy_box_text(copy_game_text()));
    EXPECT_NE(copy_game_text().find("[FEN \"W:W31,32,33"), std::string::npos);
    for (const std::string& line : box_lines(messages.back().text)) {
        if (line.find(',') != std::string::npos) {
            EXPECT_LE(line.size(), COPY_BOX_LINE_WIDTH) << line;
        }
    }
    ASSERT_EQ(read_clipboard_text(text), 1);
    EXPECT_EQ(text, copy_game_text());

    // A long game's moves are shown on lines that fit, broken between moves
    // and never after a move number; the clipboard keeps the movetext whole.
    ASSERT_EQ(paste_text(LONG_GAME), 0);
    EXPECT_EQ(game_history_length, 119u);
    ASSERT_EQ(copy_game_to_clipboard(), 0);
    ASSERT_EQ(read_clipboard_text(text), 1);
    EXPECT_EQ(text, copy_game_text());
    std::vector<std::string> copied = lines_of(text), shown = box_lines(messages.back().text);
    ASSERT_EQ(copied.size(), 7u);  // five tags, the moves, an empty line
    EXPECT_EQ(copied[5], std::string(LONG_GAME));
    ASSERT_GT(shown.size(), 7u);
    std::string moves;
    for (size_t i = 0; i < shown.size(); ++i) {
        const std::string& line = shown[i];
        EXPECT_LE(line.size(), COPY_BOX_LINE_WIDTH) << line;
        if (i < 5 || i + 1 == shown.size()) {
            EXPECT_EQ(line, copied[i < 5 ? i : 6]);
            continue;
        }
        EXPECT_FALSE(std::regex_search(line, std::regex("(^| )([0-9]+\\.|\\.\\.\\.)$"))) << line;
        moves += (moves.empty() ? "" : " ") + line;
    }
    EXPECT_EQ(moves, copied[5]);
    // On a screen of fewer lines the box shows those that fit; the clipboard
    // still holds the whole game.
    ui_queries.message_box_lines = [] { return 12; };
    ASSERT_EQ(copy_game_to_clipboard(), 0);
    ui_queries.message_box_lines = nullptr;
    EXPECT_EQ(messages.back().text, copy_game_box_text(copy_game_text(), 12));
    EXPECT_EQ(lines_of(messages.back().text).size(), 12u);
    ASSERT_EQ(read_clipboard_text(text), 1);
    EXPECT_EQ(text, copy_game_text());

    // The captions come from the current language.
    set_text_source(marked_text);
    ASSERT_EQ(copy_game_to_clipboard(), 0);
    EXPECT_EQ(messages.back().caption, "text 220");
    ASSERT_EQ(copy_position_to_clipboard(), 0);
    EXPECT_EQ(messages.back().caption, "text 219");
    set_text_source(nullptr);
}

// However long the game, the Copy Game box shows at most the lines that fit
// the screen: those that fit before a last line saying that the whole game is
// on the clipboard.
TEST_F(PdnCommands, CopyGameBoxShowsTheLinesThatFit) {
    ASSERT_EQ(paste_text(LONG_GAME), 0);
    const std::string text = copy_game_text();
    const std::vector<std::string> whole = box_lines(copy_box_text(text));
    const size_t n = whole.size();
    ASSERT_GT(n, 20u);
    const std::string note = "The whole game is on the clipboard.";
    const struct {
        int max_lines;
        size_t shown;  // lines of the game shown; the note follows when fewer than n
    } cases[] = {{0, n}, {(int)n + 10, n}, {(int)n, n}, {(int)n - 1, n - 2}, {8, 7}, {2, 1}, {1, 0}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.max_lines);
        const std::string box = copy_game_box_text(text, c.max_lines);
        if (c.shown == n) {
            EXPECT_EQ(box, copy_box_text(text));
            continue;
        }
        const std::vector<std::string> lines = box_lines(box);
        ASSERT_EQ(lines.size(), c.shown + 1);
        EXPECT_EQ(std::vector<std::string>(lines.begin(), lines.end() - 1),
                  std::vector<std::string>(whole.begin(), whole.begin() + (long)c.shown));
        EXPECT_EQ(lines.back(), note);
    }
    // The note comes in the current language.
    set_text_source(marked_text);
    EXPECT_EQ(box_lines(copy_game_box_text(text, 8)).back(), "text 261");
    set_text_source(nullptr);
}

namespace {

// A random legal game from the current history's start: random moves, kings
// favoured by starting from random positions, now and then a set-up
// position in the middle. Returns the number of ambiguous captures played.
int random_game(int max_plies, bool setups) {
    int ambiguous = 0;
    bool moved = false;
    for (int ply = 0; ply < max_plies && game_history_length < GAME_HISTORY_SIZE; ++ply) {
        GameHistoryEntry e = game_history[game_history_current - 1];
        // A set-up before the first move reads back as the game's start.
        if (setups && moved && rand() % 40 == 0) {
            Position p;
            do p = random_position(2 + rand() % 20);
            while (!fen_position_acceptable(p));
            addto_game_history(p, rand() % 2 ? WHITE : BLACK, 1);
            continue;
        }
        MoveList list;
        CapturePath paths[MAX_MOVES];
        int n = gen_captures_with_paths(e.position, list, e.side, paths);
        int jumps = n ? paths[0].steps : 0;
        if (!n) n = gen_noncaptures(e.position, list, e.side);
        if (!n) break;
        int pick = rand() % n;
        u64 from, to;
        move_from_to_bits(jumps, pick, e.side, e.position, list, paths, from, to);
        int sharing = 0;
        for (int i = 0; i < n; ++i) {
            u64 f, t;
            move_from_to_bits(jumps, i, e.side, e.position, list, paths, f, t);
            sharing += f == from && t == to;
        }
        ambiguous += sharing > 1;
        moved = true;
        addto_game_history(list.moves[pick], e.side == WHITE ? BLACK : WHITE, 0);
    }
    return ambiguous;
}

}  // namespace

TEST_F(PdnCommands, RandomGamesSurviveWritingAndReading) {
    srand(12345);
    int ambiguous = 0, setups = 0;
    for (int g = 0; g < 600; ++g) {
        if (g % 3 == 0) {
            new_game();
        } else {
            Position p;
            do p = random_position(4 + rand() % 26);
            while (!fen_position_acceptable(p));
            set_game_start_position(p, rand() % 2 ? WHITE : BLACK);
        }
        ambiguous += random_game(g % 10 == 0 ? 1000 : 120, g % 2 == 0);
        for (u32 i = 1; i < game_history_length; ++i) setups += game_history[i].setup;
        std::vector<GameHistoryEntry> before = history();

        // The compact text, as Save and Copy Game write it.
        std::string compact;
        game_to_pdn_text(compact, "e", "d", "b", "w", "*", g % 2 ? "\n" : "\r\n");
        ASSERT_EQ(paste_text(compact.c_str()), 0);
        ASSERT_TRUE(same_history(before)) << compact;

        // The file form, from the history as nodes.
        PdnNode* game = game_history_to_pdn_game();
        std::string file_text;
        pdn_game_file_text(file_text, game, g % 2);
        free_pdn_game(game);
        new_game();
        ASSERT_EQ(load_game_at(file_text.c_str()), 0);
        ASSERT_TRUE(same_history(before)) << file_text;
    }
    EXPECT_GT(ambiguous, 0);
    EXPECT_GT(setups, 0);
    RecordProperty("ambiguous_captures", ambiguous);
}
