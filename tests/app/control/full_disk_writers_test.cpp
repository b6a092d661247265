// The writers of a user's files on a disk that fills while they write: what
// the file held stays as it was, the box (or the DamExchange pane) names the
// file and the system's reason, and nothing goes on as if the file had been
// written.
#include "tests/support/full_disk.h"

#ifdef VELMORA_FULL_DISK_TESTS
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "analysis_fixture.h"
#include "app/control/match_record.h"
#include "app/game/pdn_commands.h"
#include "tests/support/read_file.h"

using namespace control_test;

namespace {

struct FullDiskWriters : AnalysisFixture {
    // Ready for the next writer: no boxes, no file opened, a new game.
    void next_writer() {
        record.messages.clear();
        record.opened.clear();
        end_analysis();
        new_game();
        std::snprintf(pdn_header.event, PDN_TAG_SIZE, "Club");
    }
};

// A writer of the table: where it writes, what it is to leave there, and
// what it says.
struct Writer {
    const char* name;
    const char* file;   // in the test's folder
    const char* old;    // what the file holds before it writes; null: no file
    const char* after;  // what the file holds after the failure; null: no file
    uint64_t limit;     // the size no file may then grow past
    void (*prepare)(FullDiskWriters&);  // while the disk has room
    bool (*write)(FullDiskWriters&);    // true when it told of success
    const char* says;   // its box, "caption|text", with {file} for the file; null: none
    const char* pane = nullptr;                 // its line in the DamExchange pane
    void (*then)(FullDiskWriters&) = nullptr;  // once the disk has room again
};

const char* const GAMES_SAVED =
    "[Event \"A\"]\n1. 32-28 *\n\n"
    "[Event \"B\"]\n1. 31-27 *\n";
const char* const LEFT_OVER = "left over from before\n";
const char* const FIRST_GAME_ANALYSED = "[Event \"A\"]\n1. 32-28 {a1}\n         {a2}\n*\n\n\n";

void save_to_the_file(FullDiskWriters& t) {
    snprintf(pdn_file_name, sizeof pdn_file_name, "%s", (t.folder + "games.pdn").c_str());
}

bool save(FullDiskWriters&) { return append_game_to_pdn_file() == 0; }

// The analysis told of success when it went on, or had the shell open its
// file.
bool analysis_went_on(FullDiskWriters& t) { return gui_mode != NORMAL_MODE || !t.record.opened.empty(); }

void one_move_game(FullDiskWriters& t) { t.play_moves({0}); }

bool analyse_the_game(FullDiskWriters& t) {
    analyze_game_command(false);
    t.answer("one");
    t.answer("two");
    return analysis_went_on(t);
}

void two_games(FullDiskWriters& t) { t.write_pdn("[Event \"A\"]\n1. 32-28 *\n\n[Event \"B\"]\n1. 31-27 *\n"); }

bool analyse_the_games(FullDiskWriters& t) {
    analyze_pdn_command(false);
    for (const char* line : {"a1", "a2", "b1", "b2"}) t.answer(line);
    return analysis_went_on(t);
}

// A match game: game 2 of Peer's games, whose first the files hold.
std::vector<std::string> pane_lines;
const char* const FIRST_MATCH_GAME = "[Event \"Game 1\"]\n[White \"Peer\"]\n\n1-1\n\n";
const char* const FIRST_MATCH_SCORE = "Velmora 1.60b vs Peer:  0 wins, 0 losses, 1 draws, 0 unknowns\n";

void peer_game_one_recorded(FullDiskWriters& t) {
    pane_lines.clear();
    ui_effects.dxp_pane_text = [](const char* text, bool) { pane_lines.push_back(text); };
    std::ofstream(t.folder + "dxpstats.txt", std::ios::binary) << FIRST_MATCH_SCORE;
    snprintf(engine_name, sizeof engine_name, "Velmora 1.60b");
    snprintf(opponent_name, sizeof opponent_name, "Peer");
    forget_unwritten_match_record();
    begin_followed_count("Peer");
    match_stats.games_played = 1;
    match_stats.draws = 1;
}

// A game end as the game flow has it: counted, then written, then the
// score; games_played counts it after.
void match_game_end() {
    ++match_stats.draws;
    write_dxp_game("Peer", engine_name, "1-1");
    write_match_stats();
    ++match_stats.games_played;
}

// The score told of success when it counts a game that its games file lacks.
bool record_game_two(FullDiskWriters& t) {
    match_game_end();
    return read_text_file(t.folder + "dxpstats.txt") != FIRST_MATCH_SCORE;
}

void next_game_end_writes_both(FullDiskWriters& t) {
    match_game_end();
    const std::string games = read_text_file(t.folder + "dxpgames.pdn");
    EXPECT_EQ(games.rfind(FIRST_MATCH_GAME, 0), 0u) << games;
    EXPECT_NE(games.find("[Event \"Game 2\"]"), std::string::npos) << games;
    EXPECT_NE(games.find("[Event \"Game 3\"]"), std::string::npos) << games;
    EXPECT_EQ(read_text_file(t.folder + "dxpstats.txt"),
              "Velmora 1.60b vs Peer:  0 wins, 0 losses, 3 draws, 0 unknowns\n");
    EXPECT_EQ(pane_lines.size(), 1u) << "the game end that wrote them said nothing";
    ui_effects.dxp_pane_text = nullptr;
}

std::string with_file(std::string text, const std::string& file) {
    const size_t at = text.find("{file}");
    return at == std::string::npos ? text : text.replace(at, 6, file);
}

}  // namespace

TEST_F(FullDiskWriters, AFileThatDoesNotFitIsLeftAsItWasAndSaidSo) {
    const std::string saved = GAMES_SAVED;
    const Writer writers[] = {
        // One blank line goes before the game, and fits with part of it.
        {"Save to a file of games", "games.pdn", GAMES_SAVED, GAMES_SAVED, saved.size() + 20, save_to_the_file,
         save, "Error|Cannot write the game to {file}: File too large. The file is left as it was."},
        {"Save to a new file", "games.pdn", nullptr, nullptr, 20, save_to_the_file, save,
         "Error|Cannot write the game to {file}: File too large. The file is left as it was."},
        // The analysis takes an old file away as it starts.
        {"Game analysis", "analysis.txt", LEFT_OVER, nullptr, 20, one_move_game, analyse_the_game,
         "(error)|Cannot write {file}: File too large"},
        {"PDN analysis, its second game", "analysis.txt", LEFT_OVER, FIRST_GAME_ANALYSED,
         std::string(FIRST_GAME_ANALYSED).size() + 20, two_games, analyse_the_games,
         "(error)|Cannot write {file}: File too large"},
        {"A match game", "dxpgames.pdn", FIRST_MATCH_GAME, FIRST_MATCH_GAME,
         std::string(FIRST_MATCH_GAME).size() + 20, peer_game_one_recorded, record_game_two, nullptr,
         "{file} is not written: File too large. It is written at the next game end\n", next_game_end_writes_both},
    };
    for (const Writer& w : writers) {
        SCOPED_TRACE(w.name);
        next_writer();
        const std::string path = folder + w.file;
        std::filesystem::remove(path);
        if (w.old) std::ofstream(path, std::ios::binary) << w.old;
        w.prepare(*this);
        bool told_success;
        {
            FullDisk full(w.limit);
            told_success = w.write(*this);
        }
        EXPECT_FALSE(told_success);
        EXPECT_EQ(std::filesystem::exists(path), w.after != nullptr);
        if (w.after) {
            EXPECT_EQ(read_text_file(path), w.after);
        }
        EXPECT_FALSE(std::filesystem::exists(path + ".tmp"));
        std::vector<std::string> boxes;
        if (w.says) boxes.push_back(with_file(w.says, path));
        EXPECT_EQ(record.messages, boxes);
        if (w.pane) {
            EXPECT_EQ(pane_lines, std::vector<std::string>{with_file(w.pane, path)});
        }
        if (w.then) w.then(*this);
    }
}
#endif
