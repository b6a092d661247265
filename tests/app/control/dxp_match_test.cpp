// Engine matches against a scripted follower over loopback: the requests'
// positions and colours, the end of the match, a refusal, resuming, and the
// match dialog's checks.
#include "app/control/match_form.h"
#include "base/log.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "dxp/ballots.h"
#include "dxp/match_schedule.h"
#include "dxp_fixture.h"

using namespace control_test;

namespace {

// A request line's position and the colour the follower is to play.
struct Request {
    Position position;
    Color side;
    char follower;
    bool fischer;
};

Request read_request(const std::string& line) {
    DxpMessage m;
    dxp_decode_message(line.c_str(), &m);
    DxpGameSetup s;
    EXPECT_EQ(dxp_game_setup(m, &s), DXP_ACCEPTED) << line;
    return Request{s.position, s.side_to_move, m.gamereq.follower_color, m.kind == DXP_GAMEREQ_FISCHER};
}

std::string accept_line() {
    std::string name = "Other";
    name.resize(32, ' ');
    return "A" + name + "0";
}

struct DxpMatch : DxpFixture {
    void TearDown() override {
        ini_file_present = 0;
        DxpFixture::TearDown();
    }

    MatchFormInput form(int ballots, const char* repeat = "1", bool resume = false) {
        static std::string file;
        file = folder + "positions.pdn";
        return MatchFormInput{"5", "75", repeat, file.c_str(), ballots, false, resume};
    }

    void write_positions(const std::string& text) {
        std::ofstream out(folder + "positions.pdn");
        out << text;
    }

    // The follower's side of a game that it ends at once as a draw; the
    // program's request, which was read already, is in `line`.
    void play_drawn_game() {
        ASSERT_TRUE(peer_send(peer, accept_line()));
        ASSERT_TRUE(peer_send(peer, "E20"));
        std::string line;
        do {
            line = next_from_program();
        } while (!line.empty() && line[0] == 'M');
        EXPECT_EQ(line, "E00");
    }

    // Resume of the match the files record, this side connected to the
    // listening peer: the request for the match's next game.
    std::string resume_match() {
        connect_to_peer();
        std::string kept;
        EXPECT_EQ(start_match_from_form(form(PDN_FILE_BALLOTS, "1", true), &kept), 0);
        return next_from_program();
    }

    // The match's games `first` to `last`, each asked for and drawn at once.
    void play_drawn_games(int first, int last) {
        for (int game = first; game <= last; ++game) {
            ASSERT_EQ(next_from_program()[0], 'R') << "game " << game;
            ASSERT_NO_FATAL_FAILURE(play_drawn_game());
        }
    }

    // A match that this side leads (of one position unless given), its
    // first game drawn: the request for the second game has come.
    void lead_a_match_past_its_first_game(const char* positions = "[FEN \"W:W31,32,33,34,35:B16,17,18,19,20\"]\n*\n") {
        write_positions(positions);
        connect_to_peer();
        std::string kept;
        ASSERT_EQ(start_match_from_form(form(PDN_FILE_BALLOTS), &kept), 0);
        ASSERT_EQ(next_from_program()[0], 'R');
        play_drawn_game();
        ASSERT_EQ(next_from_program()[0], 'R');
    }
};

// The peer's side of a game it asked for and draws at once.
void follow_drawn_game(DxpFixture& f, const char* peer_name, int game) {
    ASSERT_TRUE(peer_send(f.peer, request_from(peer_name, 'Z')));
    ASSERT_EQ(f.next_from_program()[0], 'A') << "game " << game;
    ASSERT_TRUE(peer_send(f.peer, "E20"));
    ASSERT_EQ(f.next_from_program(), "E00") << "game " << game;
}

const char* const TWO_POSITIONS =
    "[FEN \"W:W31,32,33,34,35:B16,17,18,19,20\"]\n1. 32-28 *\n\n"
    "[FEN \"B:W40,45:B5,10\"]\n*\n";

TEST_F(DxpMatch, EachPositionIsPlayedWithBothColoursAndTheLastGameEndsTheMatch) {
    write_positions(TWO_POSITIONS);
    connect_to_peer();
    std::string kept;
    ASSERT_EQ(start_match_from_form(form(PDN_FILE_BALLOTS), &kept), 0);
    EXPECT_TRUE(kept.empty()) << kept;
    EXPECT_EQ(start_position_list_size(), 2u);
    EXPECT_EQ(match_games(), 4u);
    const Position first = squares({16, 17, 18, 19, 20}, {31, 28, 33, 34, 35});
    const Position second = squares({5, 10}, {40, 45});
    const Request want[4] = {{first, BLACK, 'Z', false}, {first, BLACK, 'W', false},
                             {second, BLACK, 'Z', false}, {second, BLACK, 'W', false}};
    for (int g = 0; g < 4; ++g) {
        std::string line = next_from_program();
        ASSERT_EQ(line[0], 'R') << g << ": " << line;
        Request r = read_request(line);
        EXPECT_EQ(r.position, want[g].position) << g;
        EXPECT_EQ(r.side, want[g].side) << g;
        EXPECT_EQ(r.follower, want[g].follower) << g;
        EXPECT_EQ(game_clock.engine_side.load(), g % 2 == 0 ? WHITE : BLACK);
        play_drawn_game();
    }
    EXPECT_TRUE(peer_sees_close(peer, WAIT_LIMIT_MS)) << "the initiator closes after the last game";
    pump_until([&] { return dxp_connection_state.load() == CONNECTION_IDLE; });
    EXPECT_EQ(gui_mode, NORMAL_MODE);
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_IDLE);
    EXPECT_EQ(match_stats.games_played, 4u);
    EXPECT_EQ(match_stats.draws, 4u);
    EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Other:  0 wins, 0 losses, 4 draws, 0 unknowns\n");
    std::string games = read_text_file(games_file());
    EXPECT_NE(games.find("[Event \"Game 1, opening start position 1\"]"), std::string::npos);
    EXPECT_NE(games.find("[Event \"Game 4, opening start position 2\"]"), std::string::npos);
}

TEST_F(DxpMatch, TwoMoveBallotsStartFromTheFirstBallotWithItsName) {
    connect_to_peer();
    std::string kept;
    ASSERT_EQ(start_match_from_form(form(TWO_MOVE_BALLOTS), &kept), 0);
    EXPECT_EQ(match_games(), 158u);
    Ballot b;
    ASSERT_EQ(two_move_ballot(0, &b), 0);
    std::string line = next_from_program();
    ASSERT_EQ(line[0], 'R');
    Request r = read_request(line);
    EXPECT_EQ(r.position, b.position);
    EXPECT_EQ(r.side, WHITE);
    EXPECT_STREQ(ballot_name, b.name);
    EXPECT_EQ(line.substr(36, 6), "005075") << "5 minutes for 75 moves";
    play_drawn_game();
    EXPECT_NE(read_text_file(games_file()).find(std::string("[Event \"Game 1, opening ") + b.name + "\"]"),
              std::string::npos);
    // The next request: the same ballot, colours swapped.
    line = next_from_program();
    ASSERT_EQ(line[0], 'R');
    EXPECT_EQ(read_request(line).follower, 'W');
}

TEST_F(DxpMatch, ARefusedRequestStopsTheMatch) {
    connect_to_peer();
    std::string kept;
    ASSERT_EQ(start_match_from_form(form(THREE_MOVE_BALLOTS), &kept), 0);
    std::string line = next_from_program();
    ASSERT_EQ(line[0], 'R');
    EXPECT_EQ(read_request(line).side, BLACK) << "a 3-move ballot starts with Black to move";
    std::string name = "Other";
    name.resize(32, ' ');
    ASSERT_TRUE(peer_send(peer, "A" + name + "2"));
    pump_until([&] { return pane_has("game request refused (code 2): the match stops"); });
    EXPECT_EQ(gui_mode, NORMAL_MODE);
    EXPECT_TRUE(pane_has("game request refused (code 2): the match stops"));
    EXPECT_TRUE(dxp_connected()) << "the user ends the connection";
    EXPECT_EQ(next_from_program(500), "<none>") << "no request follows";
}

TEST_F(DxpMatch, AResumedMatchGoesOnWithTheNextGamesPairAndColour) {
    {
        std::ofstream out(stats_file());
        out << "Velmora 1.60b vs Other:  3 wins, 1 losses, 2 draws, 0 unknowns\n";
    }
    settings.ballot_type = TWO_MOVE_BALLOTS;
    EXPECT_TRUE(match_resume_possible());
    connect_to_peer();
    std::string kept;
    ASSERT_EQ(start_match_from_form(form(TWO_MOVE_BALLOTS, "1", true), &kept), 0);
    EXPECT_EQ(match_stats.games_played, 6u);
    EXPECT_EQ(match_stats.wins, 3u);
    Ballot b;
    ASSERT_EQ(two_move_ballot(3, &b), 0);
    std::string line = next_from_program();
    ASSERT_EQ(line[0], 'R');
    Request r = read_request(line);
    EXPECT_EQ(r.position, b.position) << "game 7 is pair 3";
    EXPECT_EQ(r.follower, 'Z') << "with the engine White";
    play_drawn_game();
    EXPECT_NE(read_text_file(games_file()).find("[Event \"Game 7, opening"), std::string::npos);
    EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Other:  3 wins, 1 losses, 3 draws, 0 unknowns\n");
}

// In server mode, after a match this side led has ended (its last game or
// the user's Terminate), a peer that connects and asks for games is
// followed: every game is played to its end and recorded as the follower's
// from game 1, this side asks for no game of its own and keeps the
// connection, and it listens again when the peer leaves. A follower that
// the user terminates goes on counting on the next connection.
TEST_F(DxpMatch, AfterAMatchItLedServerModeFollowsThePeersGames) {
    struct Case {
        const char* how;
        bool terminate;
    } cases[] = {{"the match's last game", false}, {"the user's Terminate", true}};
    dxp_server_mode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        ASSERT_NO_FATAL_FAILURE(lead_a_match_past_its_first_game());
        if (c.terminate) {
            terminate_connection_command();
        } else {
            play_drawn_game();
            ASSERT_TRUE(peer_sees_close(peer, WAIT_LIMIT_MS)) << "the match is over";
        }
        ASSERT_NE(read_text_file(games_file()).find("[Event \"Game 1, opening start position 1\"]"),
                  std::string::npos);
        ASSERT_EQ(dxp_connection_state.load(), CONNECTION_IDLE);
        peer_close(peer);

        ASSERT_EQ(create_connection_thread(), 0);
        wait_for_dxp_connection_command();
        ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_LIMIT_MS));
        for (int game = 1; game <= 2; ++game) ASSERT_NO_FATAL_FAILURE(follow_drawn_game(*this, "Peer", game));
        std::string games = read_text_file(games_file());
        EXPECT_NE(games.find("[Event \"Game 1\"]"), std::string::npos) << games;
        EXPECT_NE(games.find("[Event \"Game 2\"]"), std::string::npos) << games;
        EXPECT_EQ(games.find("opening"), std::string::npos) << "the follower's first game starts the file";
        EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Peer:  0 wins, 0 losses, 2 draws, 0 unknowns\n");

        // The peer leaves; server mode takes it again.
        peer_close(peer);
        ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_LIMIT_MS));
        ASSERT_NO_FATAL_FAILURE(follow_drawn_game(*this, "Peer", 3));
        terminate_connection_command();
        peer_close(peer);
        wait_for_dxp_connection_command();
        ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_LIMIT_MS));
        ASSERT_NO_FATAL_FAILURE(follow_drawn_game(*this, "Peer", 4));
        games = read_text_file(games_file());
        EXPECT_NE(games.find("[Event \"Game 4\"]"), std::string::npos) << games;
        EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Peer:  0 wins, 0 losses, 4 draws, 0 unknowns\n");
        terminate_connection_command();
        peer_close(peer);
    }
    dxp_server_mode = 0;
}

// The statistics file, not the counters, tells the match dialog what to
// resume: a match the user terminated goes on with its next game.
TEST_F(DxpMatch, AMatchTheUserTerminatedIsResumedWithItsNextGame) {
    ASSERT_NO_FATAL_FAILURE(lead_a_match_past_its_first_game());
    terminate_connection_command();
    peer_close(peer);
    EXPECT_TRUE(match_resume_possible());
    std::string line = resume_match();
    ASSERT_EQ(line[0], 'R') << line;
    EXPECT_EQ(read_request(line).follower, 'W') << "game 2, the engine Black";
    play_drawn_game();
    EXPECT_TRUE(peer_sees_close(peer, WAIT_LIMIT_MS)) << "the match is over";
    EXPECT_NE(read_text_file(games_file()).find("[Event \"Game 2, opening start position 1\"]"), std::string::npos);
    EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Other:  0 wins, 0 losses, 2 draws, 0 unknowns\n");
}

// The games file and the statistics file hold one match: its opponent's
// games in its role. The games and score of a match of two positions that
// this side leads against Other, all four games drawn.
void expect_the_whole_led_match(const std::string& games, const std::string& stats) {
    for (const char* tag : {"[Event \"Game 1, opening start position 1\"]", "[Event \"Game 2, opening start position 1\"]",
                            "[Event \"Game 3, opening start position 2\"]", "[Event \"Game 4, opening start position 2\"]"})
        EXPECT_NE(games.find(tag), std::string::npos) << tag << " in\n" << games;
    EXPECT_EQ(games.find("Intruder"), std::string::npos) << games;
    EXPECT_EQ(games.find("Peer"), std::string::npos) << games;
    EXPECT_EQ(stats, "Velmora 1.60b vs Other:  0 wins, 0 losses, 4 draws, 0 unknowns\n");
}

// A peer's request while this side leads a match, with its request
// outstanding or a game in play, is refused; the peer then accepts the
// request, and the match is played out with its own record.
TEST_F(DxpMatch, APeersRequestDuringAMatchItLeadsIsRefusedAndTheMatchGoesOn) {
    TemporaryFolder log_folder{"velmora_dxp_intruder_log"};
    set_log_file((log_folder.path / "Velmora.log").string().c_str());
    dxp_server_mode = 1;
    ASSERT_NO_FATAL_FAILURE(lead_a_match_past_its_first_game(TWO_POSITIONS));
    // The request for game 2 is outstanding.
    ASSERT_TRUE(peer_send(peer, request_from("Intruder", 'Z')));
    std::string name = "Velmora 1.60b";
    name.resize(32, ' ');
    EXPECT_EQ(next_from_program(), "A" + name + "2");
    ASSERT_TRUE(peer_send(peer, accept_line()));
    // Game 2 in play: the program is Black, the peer White moves first.
    ASSERT_TRUE(peer_send(peer, request_from("Intruder", 'W')));
    EXPECT_EQ(next_from_program(), "A" + name + "2");
    ASSERT_TRUE(peer_send(peer, "E20"));
    std::string line;
    do {
        line = next_from_program();
    } while (!line.empty() && line[0] == 'M');
    EXPECT_EQ(line, "E00");
    ASSERT_NO_FATAL_FAILURE(play_drawn_games(3, 4));
    EXPECT_TRUE(peer_sees_close(peer, WAIT_LIMIT_MS)) << "the match is over";
    expect_the_whole_led_match(read_text_file(games_file()), read_text_file(stats_file()));
    EXPECT_FALSE(file_exists((games_file() + ".bak").c_str())) << "the games file was never started afresh";
    set_log_file(nullptr);
    const std::string log = read_file(log_folder.path / "Velmora.log");
    const std::string said = "game request refused: this side leads a match, which goes on";
    EXPECT_NE(log.find(said), std::string::npos) << log;
    EXPECT_EQ(log.find(said), log.rfind(said)) << "said once:\n" << log;
    dxp_server_mode = 0;
}

// A peer's games after a match this side led are a record of their own from
// game 1, whether the match was terminated or its connection lost; the led
// match's record is kept aside, and Resume goes on with that match's next
// game, its pair, its colours and its score. Another peer's games are a
// record of their own again.
TEST_F(DxpMatch, ResumeGoesOnWithTheLedMatchAfterAPeersGames) {
    struct Case {
        const char* how;
        bool connection_lost;
    } cases[] = {{"the user's Terminate", false}, {"the lost connection", true}};
    dxp_server_mode = 1;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.how);
        for (const std::string& f : {games_file(), stats_file(), games_file() + ".bak", stats_file() + ".bak",
                                     folder + "dxpgames-led.pdn", folder + "dxpstats-led.txt"})
            std::remove(f.c_str());
        ASSERT_EQ(create_connection_thread(), 0);
        ASSERT_NO_FATAL_FAILURE(lead_a_match_past_its_first_game(TWO_POSITIONS));
        if (c.connection_lost) {
            peer_close(peer);
            ASSERT_TRUE(pump_until([&] { return dxp_connection_state.load() == CONNECTION_LISTENING; }));
        } else {
            terminate_connection_command();
            peer_close(peer);
            wait_for_dxp_connection_command();
        }
        ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_LIMIT_MS));
        for (int game = 1; game <= 2; ++game) ASSERT_NO_FATAL_FAILURE(follow_drawn_game(*this, "Peer", game));
        std::string games = read_text_file(games_file());
        EXPECT_NE(games.find("[Event \"Game 2\"]"), std::string::npos) << games;
        EXPECT_EQ(games.find("opening"), std::string::npos) << games;
        EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Peer:  0 wins, 0 losses, 2 draws, 0 unknowns\n");
        EXPECT_EQ(read_text_file(folder + "dxpstats-led.txt"),
                  "Velmora 1.60b vs Other:  0 wins, 0 losses, 1 draws, 0 unknowns\n");
        terminate_connection_command();
        peer_close(peer);

        // Another peer starts a count of its own; Peer's record is the backup.
        wait_for_dxp_connection_command();
        ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_LIMIT_MS));
        ASSERT_NO_FATAL_FAILURE(follow_drawn_game(*this, "Third", 1));
        EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Third:  0 wins, 0 losses, 1 draws, 0 unknowns\n");
        EXPECT_EQ(read_text_file(stats_file() + ".bak"),
                  "Velmora 1.60b vs Peer:  0 wins, 0 losses, 2 draws, 0 unknowns\n");
        terminate_connection_command();
        peer_close(peer);

        EXPECT_TRUE(match_resume_possible());
        std::string line = resume_match();
        ASSERT_EQ(line[0], 'R') << line;
        Request r = read_request(line);
        EXPECT_EQ(r.position, squares({16, 17, 18, 19, 20}, {31, 28, 33, 34, 35})) << "game 2 is on position 1";
        EXPECT_EQ(r.follower, 'W') << "with the engine Black";
        ASSERT_NO_FATAL_FAILURE(play_drawn_game());
        ASSERT_NO_FATAL_FAILURE(play_drawn_games(3, 4));
        EXPECT_TRUE(peer_sees_close(peer, WAIT_LIMIT_MS)) << "the match is over";
        expect_the_whole_led_match(read_text_file(games_file()), read_text_file(stats_file()));
        EXPECT_EQ(read_text_file(stats_file() + ".bak"),
                  "Velmora 1.60b vs Third:  0 wins, 0 losses, 1 draws, 0 unknowns\n")
            << "the followed games that Resume replaced";
        terminate_connection_command();
        peer_close(peer);
    }
    dxp_server_mode = 0;
}

// Resume never goes on from a peer's count: with only a peer's games
// recorded it says so and starts no match.
TEST_F(DxpMatch, ResumeWithOnlyAPeersGamesRecordedStartsNoMatch) {
    write_positions(TWO_POSITIONS);
    {
        std::ofstream out(stats_file());
        out << "Velmora 1.60b vs Peer:  0 wins, 0 losses, 1 draws, 0 unknowns\n";
        std::ofstream games(games_file());
        games << "[Event \"Game 1\"]\n[White \"Peer\"]\n\n1-1\n";
    }
    settings.ballot_type = PDN_FILE_BALLOTS;
    connect_to_peer();
    std::string kept;
    // The box's caption is in the user's language, as its text is.
    set_text_source([](u32 id, char* buffer, size_t size) {
        snprintf(buffer, size, "%s", id == IDS_ERROR_CAPTION ? "Fout" : "");
    });
    EXPECT_EQ(start_match_from_form(form(PDN_FILE_BALLOTS, "1", true), &kept), 1);
    set_text_source(nullptr);
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_EQ(record.messages[0].rfind("Fout|No match can be resumed", 0), 0u) << record.messages[0];
    EXPECT_NE(gui_mode, DXP_MODE);
    EXPECT_EQ(next_from_program(500), "<none>") << "no request goes out";
    EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Peer:  0 wins, 0 losses, 1 draws, 0 unknowns\n");
}

// When a match file cannot be moved or written

void put_file(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

// A folder with a file in it where a match file is to go: no file can be
// moved or written there, on any system, until it is taken away.
struct InTheWay {
    std::string path;
    explicit InTheWay(std::string p) : path(std::move(p)) {
        std::filesystem::remove(path);
        std::filesystem::create_directories(path + "/in the way");
    }
    ~InTheWay() { clear(); }
    void clear() { std::filesystem::remove_all(path); }
};

int pane_count(const std::vector<std::string>& pane, const std::string& text) {
    int n = 0;
    for (const std::string& l : pane) n += l.find(text) != std::string::npos;
    return n;
}

const char* const OLD_GAMES = "[Event \"Game 1\"]\n[White \"Old\"]\n[Black \"Velmora 1.60b\"]\n\n1. 32-28 *\n\n";
const char* const OLD_SCORE = "Velmora 1.60b vs Old:  0 wins, 0 losses, 5 draws, 0 unknowns\n";
const char* const KEPT_LED_GAMES = "[Event \"Game 1, opening start position 1\"]\n[White \"Velmora 1.60b\"]\n\n1-1\n\n";
const char* const KEPT_LED_SCORE = "Velmora 1.60b vs Other:  0 wins, 0 losses, 1 draws, 0 unknowns\n";

struct DxpMatchFiles : DxpMatch {
    TemporaryFolder log_folder{"velmora_dxp_files_log"};
    std::string log_name = (log_folder.path / "Velmora.log").string();
    void SetUp() override {
        DxpMatch::SetUp();
        set_log_file(log_name.c_str());
    }
    void TearDown() override {
        set_log_file(nullptr);
        DxpMatch::TearDown();
    }
    std::string log() {
        set_log_file(nullptr);
        std::string text = read_file(log_name);
        set_log_file(log_name.c_str());
        return text;
    }
    // The record of a led match kept for Resume: its first game, drawn.
    void keep_a_led_match() {
        put_file(folder + "dxpgames-led.pdn", KEPT_LED_GAMES);
        put_file(folder + "dxpstats-led.txt", KEPT_LED_SCORE);
    }
    void expect_the_kept_led_match_whole() {
        EXPECT_EQ(read_file(folder + "dxpgames-led.pdn"), KEPT_LED_GAMES);
        EXPECT_EQ(read_file(folder + "dxpstats-led.txt"), KEPT_LED_SCORE);
    }
    void end_connection() {
        terminate_connection_command();
        peer_close(peer);
    }
};

// The files hold Old's record, whose score cannot move aside: Peer's games
// touch neither file, and each game end says so once, naming both files.
// The game end after the way is clear sets Old's record aside whole and
// writes every game of Peer's and its score.
TEST_F(DxpMatchFiles, ARecordThatCannotBeSetAsideStaysWholeAndTheNewGamesFollowAtALaterGameEnd) {
    put_file(games_file(), OLD_GAMES);
    put_file(stats_file(), OLD_SCORE);
    InTheWay blocked(stats_file() + ".bak");
    ASSERT_NO_FATAL_FAILURE(listen_in_server_mode());
    const std::string said = stats_file() + " cannot be moved to " + blocked.path + ": ";
    for (int game = 1; game <= 2; ++game) {
        ASSERT_NO_FATAL_FAILURE(follow_drawn_game(*this, "Peer", game));
        EXPECT_EQ(read_file(games_file()), OLD_GAMES) << "game " << game;
        EXPECT_EQ(read_file(stats_file()), OLD_SCORE) << "game " << game;
        EXPECT_FALSE(file_exists((games_file() + ".bak").c_str())) << "game " << game;
        EXPECT_EQ(pane_count(pane, said), game) << "said once per game end";
    }
    EXPECT_NE(log().find(said), std::string::npos) << log();
    blocked.clear();
    ASSERT_NO_FATAL_FAILURE(follow_drawn_game(*this, "Peer", 3));
    EXPECT_EQ(read_file(games_file() + ".bak"), OLD_GAMES);
    EXPECT_EQ(read_file(stats_file() + ".bak"), OLD_SCORE);
    const std::string games = read_text_file(games_file());
    for (const char* tag : {"[Event \"Game 1\"]", "[Event \"Game 2\"]", "[Event \"Game 3\"]"})
        EXPECT_NE(games.find(tag), std::string::npos) << tag << " in\n" << games;
    EXPECT_EQ(games.find("Old"), std::string::npos) << games;
    EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Peer:  0 wins, 0 losses, 3 draws, 0 unknowns\n");
    EXPECT_EQ(pane_count(pane, said), 2);
    end_connection();
}

// A led match whose record cannot be kept for Resume (a folder stands where
// its games go) stays in the files while a peer's games wait. Resume then
// says that it cannot go on and leaves the files; once the way is clear it
// writes the peer's games, keeps them as the backup and plays the led match
// out with its own record.
TEST_F(DxpMatchFiles, ResumeWaitsForTheGamesThatCouldNotBeWritten) {
    dxp_server_mode = 1;
    ASSERT_EQ(create_connection_thread(), 0);
    ASSERT_NO_FATAL_FAILURE(lead_a_match_past_its_first_game(TWO_POSITIONS));
    end_connection();
    const std::string led_games = read_file(games_file()), led_score = read_file(stats_file());
    InTheWay blocked(folder + "dxpgames-led.pdn");
    wait_for_dxp_connection_command();
    ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_LIMIT_MS));
    for (int game = 1; game <= 2; ++game) ASSERT_NO_FATAL_FAILURE(follow_drawn_game(*this, "Peer", game));
    EXPECT_EQ(read_file(games_file()), led_games);
    EXPECT_EQ(read_file(stats_file()), led_score);
    EXPECT_EQ(pane_count(pane, games_file() + " cannot be moved to " + blocked.path + ": "), 2);
    end_connection();

    std::string kept;
    connect_to_peer();
    EXPECT_EQ(start_match_from_form(form(PDN_FILE_BALLOTS, "1", true), &kept), 1);
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_EQ(record.messages[0].rfind("Error|The match cannot be resumed: games already played are not all in the "
                                       "match files yet (" + games_file() + ": ",
                                       0),
              0u)
        << record.messages[0];
    EXPECT_EQ(next_from_program(500), "<none>") << "no request goes out";
    EXPECT_EQ(read_file(games_file()), led_games);
    EXPECT_EQ(read_file(stats_file()), led_score);
    end_connection();

    blocked.clear();
    std::string line = resume_match();
    ASSERT_EQ(line[0], 'R') << line;
    EXPECT_EQ(read_request(line).follower, 'W') << "game 2, the engine Black";
    ASSERT_NO_FATAL_FAILURE(play_drawn_game());
    ASSERT_NO_FATAL_FAILURE(play_drawn_games(3, 4));
    EXPECT_TRUE(peer_sees_close(peer, WAIT_LIMIT_MS)) << "the match is over";
    expect_the_whole_led_match(read_text_file(games_file()), read_text_file(stats_file()));
    EXPECT_EQ(read_text_file(stats_file() + ".bak"), "Velmora 1.60b vs Peer:  0 wins, 0 losses, 2 draws, 0 unknowns\n");
    const std::string backup = read_text_file(games_file() + ".bak");
    EXPECT_NE(backup.find("[Event \"Game 2\"]"), std::string::npos) << backup;
    EXPECT_EQ(backup.find("opening"), std::string::npos) << backup;
    end_connection();
}

// Resume of the kept led match when the peer's record cannot become the
// backup: a box names the file, and all four files stay as they were.
TEST_F(DxpMatchFiles, AResumeThatCannotRestoreTheKeptRecordLeavesBothRecords) {
    write_positions(TWO_POSITIONS);
    settings.ballot_type = PDN_FILE_BALLOTS;
    const std::string peer_games = "[Event \"Game 1\"]\n[White \"Peer\"]\n\n1-1\n\n";
    const std::string peer_score = "Velmora 1.60b vs Peer:  0 wins, 0 losses, 1 draws, 0 unknowns\n";
    keep_a_led_match();
    put_file(games_file(), peer_games);
    put_file(stats_file(), peer_score);
    InTheWay blocked(stats_file() + ".bak");
    connect_to_peer();
    std::string kept;
    EXPECT_EQ(start_match_from_form(form(PDN_FILE_BALLOTS, "1", true), &kept), 1);
    ASSERT_EQ(record.messages.size(), 1u);
    const std::string& box = record.messages[0];
    EXPECT_EQ(box.rfind("Error|The match cannot be resumed: " + stats_file() + " cannot be moved to " + blocked.path +
                            ": ",
                        0),
              0u)
        << box;
    EXPECT_NE(box.find(". The match files are left as they were."), std::string::npos) << box;
    EXPECT_NE(gui_mode, DXP_MODE);
    EXPECT_EQ(next_from_program(500), "<none>") << "no request goes out";
    expect_the_kept_led_match_whole();
    EXPECT_EQ(read_file(games_file()), peer_games);
    EXPECT_EQ(read_file(stats_file()), peer_score);
    EXPECT_FALSE(file_exists((games_file() + ".bak").c_str()));
}

// A score whose games file is gone cannot say whose it is: it becomes the
// backup, and the led match kept for Resume stays whole.
TEST_F(DxpMatchFiles, AScoreWithoutItsGamesNeverReplacesTheKeptLedMatch) {
    const std::string peer_score = "Velmora 1.60b vs Peer:  0 wins, 0 losses, 2 draws, 0 unknowns\n";
    keep_a_led_match();
    put_file(stats_file(), peer_score);
    ASSERT_NO_FATAL_FAILURE(listen_in_server_mode());
    ASSERT_NO_FATAL_FAILURE(follow_drawn_game(*this, "Third", 1));
    expect_the_kept_led_match_whole();
    EXPECT_EQ(read_file(stats_file() + ".bak"), peer_score);
    EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Third:  0 wins, 0 losses, 1 draws, 0 unknowns\n");
    end_connection();
}

// Moves and the repeat count are whole numbers as the edit gives them (none
// reads 0); a number a request cannot carry, or minutes that are no number,
// keep the old value and are named.
TEST_F(DxpMatch, TheDialogStoresWhatARequestCanCarry) {
    struct Case {
        const char* minutes;
        const char* moves;
        const char* repeat;
        f64 stored_minutes;
        u32 stored_moves, stored_repeat;
        const char* kept;
        const char* request_time;  // minutes and moves as the request carries them
    } cases[] = {
        {"7,5 minutes", "1000", "0", 7, 90, 1, "moves", "007090"},
        {"abc", "0", "x", 7, 0, 1, "minutes", "007000"},  // 0 moves: a time for the whole game
        {"0.5", "-3", "4", 0.5, 90, 4, "moves", "0.5090"},
        {"0", "75", "", 7, 75, 1, "minutes", "007075"},
        {"12.5", "abc", "2", 12.5, 0, 2, "", "12.000"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.minutes) + " / " + c.moves + " / " + c.repeat);
        settings.control_minutes = 7;
        settings.control_moves = 90;
        settings2.match_repeat_count = 3;
        connect_to_peer();
        MatchFormInput in = form(TWO_MOVE_BALLOTS);
        in.first = c.minutes;
        in.second = c.moves;
        in.repeat = c.repeat;
        std::string kept;
        ASSERT_EQ(start_match_from_form(in, &kept), 0);
        EXPECT_DOUBLE_EQ(settings.control_minutes, c.stored_minutes);
        EXPECT_EQ(settings.control_moves, c.stored_moves);
        EXPECT_EQ(settings2.match_repeat_count, c.stored_repeat);
        EXPECT_EQ(kept, c.kept);
        std::string line = next_from_program();
        ASSERT_EQ(line[0], 'R') << line;
        EXPECT_EQ(line.substr(36, 6), c.request_time);
        terminate_connection_command();
        peer_close(peer);
    }
    // The names of the fields kept are in the user's language.
    set_text_source([](u32 id, char* buffer, size_t size) { snprintf(buffer, size, "text %u", id); });
    connect_to_peer();
    MatchFormInput in = form(TWO_MOVE_BALLOTS);
    in.first = "abc";
    in.second = "1000";
    std::string kept;
    ASSERT_EQ(start_match_from_form(in, &kept), 0);
    set_text_source(nullptr);
    EXPECT_EQ(kept, "text 294, text 295");
    MatchTimeTexts t;
    settings.control_minutes = 7.07;
    settings.control_moves = 90;
    match_time_texts(&t);
    EXPECT_STREQ(t.first, "7");
    EXPECT_STREQ(t.second, "90");
}

// A peer's 'F' request sets incremental time, but without the ini file the
// dialog shows minutes and moves, and the match is played under those.
TEST_F(DxpMatch, WithoutTheIniFileTheMatchKeepsTheMinutesAndMovesTheDialogShowed) {
    settings.control_minutes = 5;
    settings.control_moves = 75;
    connect_to_peer();
    std::string name = "Peer";
    name.resize(32, ' ');
    ASSERT_TRUE(peer_send(peer, std::string("F01") + name + "Z60.0002.0000A"));
    ASSERT_EQ(next_from_program()[0], 'A');
    ASSERT_TRUE(peer_send(peer, "E20"));
    ASSERT_EQ(next_from_program(), "E00");
    ASSERT_EQ(settings2.match_incremental_time, 1);
    MatchTimeTexts t;
    match_time_texts(&t);
    EXPECT_FALSE(t.incremental);
    EXPECT_STREQ(t.first, "5");
    EXPECT_STREQ(t.second, "75");
    MatchFormInput in = form(TWO_MOVE_BALLOTS);
    in.first = t.first;
    in.second = t.second;
    std::string kept;
    ASSERT_EQ(start_match_from_form(in, &kept), 0);
    std::string line = next_from_program();
    EXPECT_EQ(line.substr(0, 1), "R") << line;
    EXPECT_EQ(line.substr(36, 6), "005075") << line;
    EXPECT_EQ(settings2.match_incremental_time, 0);
    EXPECT_EQ(settings2.increment_mode, 0);
    EXPECT_DOUBLE_EQ(settings2.initial_seconds, 60) << "the initial time and increment are not overwritten";
    EXPECT_DOUBLE_EQ(settings2.increment_seconds, 2);
}

// "Start match autoconnect" sends the kind of request the settings say, and
// the engine's clock follows it, whatever the Game Time dialog left.
TEST_F(DxpMatch, AutoconnectSetsTheClockModeOfTheRequestItSends) {
    struct Case {
        u8 incremental, left_mode;
        char letter;
    } cases[] = {{1, 0, 'F'}, {0, 1, 'R'}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letter);
        settings.ballot_type = TWO_MOVE_BALLOTS;
        settings.control_minutes = 60;
        settings.control_moves = 75;
        settings2.match_incremental_time = c.incremental;
        settings2.increment_mode = c.left_mode;
        settings2.initial_seconds = 60;
        settings2.increment_seconds = 1;
        connect_to_peer();
        start_match();
        std::string line = next_from_program();
        ASSERT_EQ(line[0], c.letter) << line;
        EXPECT_EQ(settings2.increment_mode, c.incremental);
        // The engine plays White from the first ballot, White to move.
        const size_t calls = engine_calls();
        ASSERT_TRUE(peer_send(peer, accept_line()));
        ASSERT_EQ(next_from_program()[0], 'M');
        ASSERT_EQ(engine_calls(), calls + 1);
        if (c.incremental) {
            EXPECT_LE(last_call().hardtime, 61) << "within the initial time and one increment";
        }
        terminate_connection_command();
        peer_close(peer);
    }
}

// An initial time and an increment of 0 would have every request refused:
// no match starts, from the dialog or from autoconnect.
TEST_F(DxpMatch, AnIncrementalMatchWithoutTimeDoesNotStart) {
    ini_file_present = 1;
    settings2.initial_seconds = 30;
    settings2.increment_seconds = 0.5;
    connect_to_peer();
    MatchFormInput in = form(TWO_MOVE_BALLOTS);
    in.incremental = true;
    in.first = "0";
    in.second = "0.000";
    std::string kept;
    EXPECT_EQ(start_match_from_form(in, &kept), 1);
    EXPECT_NE(gui_mode, DXP_MODE);
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_NE(record.messages[0].find("no match starts"), std::string::npos) << record.messages[0];
    EXPECT_DOUBLE_EQ(settings2.initial_seconds, 30) << "nothing of the time control is stored";
    EXPECT_DOUBLE_EQ(settings2.increment_seconds, 0.5);
    settings2.match_incremental_time = 1;
    settings2.initial_seconds = 0;
    settings2.increment_seconds = 0;
    start_match();
    EXPECT_NE(gui_mode, DXP_MODE);
    EXPECT_EQ(record.messages.size(), 2u);
    EXPECT_EQ(next_from_program(300), "<none>") << "no request";
    // An increment alone is a time control.
    in.second = "0.5";
    ASSERT_EQ(start_match_from_form(in, &kept), 0);
    std::string line = next_from_program();
    EXPECT_EQ(line.substr(0, 1), "F") << line;
    EXPECT_EQ(line.substr(36, 12), "0.00000.5000");
}

TEST_F(DxpMatch, AnEmptyStartPositionsFileStartsNoMatch) {
    write_positions("");
    connect_to_peer();
    std::string kept;
    EXPECT_EQ(start_match_from_form(form(PDN_FILE_BALLOTS), &kept), 1);
    EXPECT_NE(gui_mode, DXP_MODE);
    ASSERT_FALSE(record.messages.empty());
    write_positions("[Event \"no moves\"]\n");
    ASSERT_EQ(start_match_from_form(form(PDN_FILE_BALLOTS), &kept), 0) << "a game without moves is its start";
    std::string line = next_from_program();
    ASSERT_EQ(line[0], 'R');
    EXPECT_EQ(read_request(line).position, start_position());
}

}  // namespace
