// DamExchange games against a scripted peer over loopback, this side the
// follower: requests, moves both ways, take-backs, game ends from either side.
#include "base/log.h"
#include "base/text.h"
#include "dxp_fixture.h"

using namespace control_test;

namespace {

struct DxpFollower : DxpFixture {};

// White (the peer) to take 27 and 17 from 32; Black has a man on 5 too.
const std::string TWO_PIECE_CAPTURE = [] {
    std::string s(50, 'e');
    s[31] = 'w';
    s[26] = 'z';
    s[16] = 'z';
    s[4] = 'z';
    return s;
}();

// What a message line says, for the expectations.
char letter(const std::string& line) { return line.empty() ? 0 : line[0]; }

TEST_F(DxpFollower, PlaysAGameFromTheStandardStartAndRecordsThePeersGameEnd) {
    connect_to_peer();
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_ESTABLISHED);
    ASSERT_TRUE(peer_send(peer, request('W', "007090")));
    std::string accept = next_from_program();
    EXPECT_EQ(accept.substr(0, 34), "AVelmora 1.60b                   0");
    EXPECT_EQ(gui_mode, DXP_MODE);
    EXPECT_EQ(settings.control_moves, 90u);
    EXPECT_DOUBLE_EQ(settings.control_minutes, 7);
    EXPECT_EQ(settings.operator_seconds, 0u);
    EXPECT_EQ(settings2.increment_mode, 0);
    EXPECT_EQ(settings.time_menu_id, (u32)IDM_GAME_CLOCK);
    EXPECT_TRUE(match_stats.follower);
    // This side plays White and moves at once; the engine's first move.
    std::string first = next_from_program();
    ASSERT_EQ(letter(first), 'M') << first;
    EXPECT_EQ(side_to_move, BLACK);
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(peer_send(peer, peer_move()));
        ASSERT_EQ(letter(next_from_program()), 'M');
    }
    EXPECT_EQ(game_history_length, 8u);
    ASSERT_TRUE(peer_send(peer, "E10"));  // the peer resigns
    EXPECT_EQ(next_from_program(), "E00");
    EXPECT_EQ(match_stats.games_played, 1u);
    EXPECT_EQ(match_stats.wins, 1u);
    std::string games = read_text_file(games_file());
    EXPECT_NE(games.find("[Event \"Game 1\"]"), std::string::npos);
    EXPECT_NE(games.find("[White \"Velmora 1.60b\"]"), std::string::npos);
    EXPECT_NE(games.find("[Black \"Peer\"]"), std::string::npos);
    EXPECT_NE(games.find("[Result \"2-0\"]"), std::string::npos);
    EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Peer:  1 wins, 0 losses, 0 draws, 0 unknowns\n");
    EXPECT_TRUE(pane_has("< R01Peer"));
    EXPECT_TRUE(pane_has("> AVelmora"));
    char title[256];
    dxp_title_text(title, sizeof title);
    EXPECT_STREQ(title, "Velmora 1.60b vs Peer:  1 wins, 0 losses, 0 draws, 0 unknowns");
}

TEST_F(DxpFollower, APositionRequestSetsTheBoardAndWhoMoves) {
    connect_to_peer();
    // Black to move, this side Black: the engine moves at once.
    std::string board(50, 'e');
    board[18] = 'z';  // 19
    board[2] = 'Z';   // 3
    board[31] = 'w';  // 32
    board[44] = 'W';  // 45
    ASSERT_TRUE(peer_send(peer, request_position('Z', 'Z', board)));
    ASSERT_EQ(letter(next_from_program()), 'A');
    EXPECT_EQ(game_history[0].position, squares({19, 3}, {32, 45}, {3, 45}));
    EXPECT_EQ(game_history[0].side, BLACK);
    EXPECT_EQ(game_clock.engine_side.load(), BLACK);
    EXPECT_EQ(letter(next_from_program()), 'M');
}

TEST_F(DxpFollower, AFischerRequestSetsIncrementalTime) {
    connect_to_peer();
    std::string name = "Peer";
    name.resize(32, ' ');
    ASSERT_TRUE(peer_send(peer, std::string("F01") + name + "Z60.0002.0000A"));
    ASSERT_EQ(letter(next_from_program()), 'A');
    EXPECT_EQ(settings2.increment_mode, 1);
    EXPECT_EQ(settings2.match_incremental_time, 1);
    EXPECT_DOUBLE_EQ(settings2.initial_seconds, 60);
    EXPECT_DOUBLE_EQ(settings2.increment_seconds, 2);
    // This side is Black: it waits for White's move.
    EXPECT_EQ(engine_calls(), 0u);
    ASSERT_TRUE(peer_send(peer, peer_move()));
    EXPECT_EQ(letter(next_from_program()), 'M');
}

TEST_F(DxpFollower, ACaptureWithItsSquaresInAnotherOrderIsPlayed) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request_position('Z', 'W', TWO_PIECE_CAPTURE)));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_EQ(peer_move(0, true), "M00003212021727");
    ASSERT_TRUE(peer_send(peer, "M00003212021727"));
    ASSERT_EQ(letter(next_from_program()), 'M');
    EXPECT_EQ(game_history[1].position.white, square_mask(12));
    EXPECT_EQ(game_history[1].position.black, square_mask(5));
}

TEST_F(DxpFollower, CapturedSquaresThatFitNoCaptureStillPlayTheOneOfThoseSquares) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request_position('Z', 'W', TWO_PIECE_CAPTURE)));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_TRUE(peer_send(peer, "M00003212022718"));
    ASSERT_EQ(letter(next_from_program()), 'M');
    EXPECT_EQ(game_history[1].position.white, square_mask(12));
    EXPECT_TRUE(pane_has("captured pieces differ"));
    EXPECT_TRUE(record.messages.empty()) << "no box for the peer's input";
}

TEST_F(DxpFollower, AMoveThatNamesNoLegalMoveEndsTheGameAsUnknown) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request('Z')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_TRUE(peer_send(peer, "M0000332700"));
    EXPECT_EQ(next_from_program(), "E00");
    EXPECT_TRUE(pane_has("cannot match from and to squares of received move"));
    EXPECT_TRUE(record.messages.empty());
    EXPECT_EQ(match_stats.unknowns, 1u);
    EXPECT_NE(read_text_file(games_file()).find("[Result \"*\"]"), std::string::npos);
    ASSERT_TRUE(peer_send(peer, "E00"));
    pump_until([&] { return match_stats.games_played != 0; });
    EXPECT_EQ(match_stats.games_played, 1u);
}

TEST_F(DxpFollower, ThisSidesGameEndIsCountedOnceWhenAnswered) {
    connect_to_peer();
    // The engine sees a win: it plays its move and claims the game.
    fake.score = -3999;  // White wins, and this side is White
    ASSERT_TRUE(peer_send(peer, request('W')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    EXPECT_EQ(next_from_program(), "E30");
    EXPECT_EQ(match_stats.wins, 1u);
    EXPECT_EQ(match_stats.games_played, 0u) << "counted when the answer comes";
    EXPECT_EQ(game_history_length, 2u) << "the ending move is recorded, not sent";
    ASSERT_TRUE(peer_send(peer, "E00"));
    pump_until([&] { return match_stats.games_played != 0; });
    EXPECT_EQ(match_stats.games_played, 1u);
    // A second game end counts nothing more and is said.
    ASSERT_TRUE(peer_send(peer, "E00"));
    pump_until([&] { return pane_has("a game end with no game in progress is ignored"); });
    EXPECT_EQ(match_stats.games_played, 1u);
    EXPECT_EQ(match_stats.wins, 1u);
    EXPECT_TRUE(pane_has("a game end with no game in progress is ignored"));
}

// A game this side ended stays counted and in the games file when the peer
// never answers: neither its next request nor a new connection may take the
// match for a new one.
TEST_F(DxpFollower, AGameThisSideEndedStaysRecordedWhenThePeerNeverAnswers) {
    connect_to_peer();
    fake.score = -3999;  // White wins, and this side is White
    ASSERT_TRUE(peer_send(peer, request('W')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_EQ(next_from_program(), "E30");
    fake.score = 0;
    // No answer: the next request comes at once.
    ASSERT_TRUE(peer_send(peer, request('Z')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    EXPECT_EQ(match_stats.games_played, 1u);
    EXPECT_EQ(match_stats.wins, 1u);
    ASSERT_TRUE(peer_send(peer, "E20"));
    ASSERT_EQ(next_from_program(), "E00");
    EXPECT_EQ(match_stats.games_played, 2u);
    EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Peer:  1 wins, 0 losses, 1 draws, 0 unknowns\n");
    std::string games = read_text_file(games_file());
    EXPECT_NE(games.find("[Event \"Game 1\"]"), std::string::npos);
    EXPECT_NE(games.find("[Result \"2-0\"]"), std::string::npos);
    EXPECT_NE(games.find("[Event \"Game 2\"]"), std::string::npos);

    // No answer: the connection ends, and the peer comes back.
    fake.score = -3999;
    ASSERT_TRUE(peer_send(peer, request('W')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_EQ(next_from_program(), "E30");
    fake.score = 0;
    peer_close(peer);
    pump_until([&] { return dxp_connection_state.load() == CONNECTION_IDLE; });
    ASSERT_EQ(dxp_connection_state.load(), CONNECTION_IDLE);
    EXPECT_EQ(match_stats.games_played, 3u);
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request('Z')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_TRUE(peer_send(peer, "E20"));
    ASSERT_EQ(next_from_program(), "E00");
    EXPECT_EQ(match_stats.games_played, 4u);
    EXPECT_EQ(read_text_file(stats_file()), "Velmora 1.60b vs Peer:  2 wins, 0 losses, 2 draws, 0 unknowns\n");
    games = read_text_file(games_file());
    EXPECT_NE(games.find("[Event \"Game 3\"]"), std::string::npos);
    EXPECT_NE(games.find("[Event \"Game 4\"]"), std::string::npos);
    EXPECT_EQ(games.find("[Event \"Game 3\"]"), games.rfind("[Event \"Game 3\"]")) << "each game once";
}

TEST_F(DxpFollower, GameEndsOfEveryReasonFromThePeer) {
    struct Case {
        const char* end;
        char colour;
        u32 MatchStats::*counter;
        const char* result;
    } cases[] = {
        {"E00", 'W', &MatchStats::unknowns, "*"}, {"E10", 'Z', &MatchStats::wins, "0-2"},
        {"E20", 'W', &MatchStats::draws, "1-1"},  {"E30", 'W', &MatchStats::losses, "0-2"},
        {"E30", 'Z', &MatchStats::losses, "2-0"},
    };
    connect_to_peer();
    u32 games = 0;
    for (const Case& c : cases) {
        ASSERT_TRUE(peer_send(peer, request(c.colour)));
        ASSERT_EQ(letter(next_from_program()), 'A');
        if (c.colour == 'W') {
            ASSERT_EQ(letter(next_from_program()), 'M');
        }
        const u32 before = match_stats.*c.counter;
        // A game end in the engine's own turn is honoured too.
        ASSERT_TRUE(peer_send(peer, c.end));
        EXPECT_EQ(next_from_program(), "E00") << c.end;
        EXPECT_EQ(match_stats.*c.counter, before + 1) << c.end << c.colour;
        EXPECT_EQ(match_stats.games_played, ++games);
        std::string file = read_text_file(games_file());
        size_t last = file.rfind("[Result \"");
        ASSERT_NE(last, std::string::npos);
        EXPECT_EQ(file.substr(last, 10 + strlen(c.result)), std::string("[Result \"") + c.result + "\"") << c.end;
    }
    EXPECT_EQ(read_text_file(games_file()).find("[Event \"Game 5\"]") != std::string::npos, true);
}

TEST_F(DxpFollower, TheMoveLimitEndsTheGameAsUnknown) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request('W', "005002")));  // 2 moves in 5 minutes
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_EQ(letter(next_from_program()), 'M');
    ASSERT_TRUE(peer_send(peer, peer_move()));
    EXPECT_EQ(next_from_program(), "E00") << "the second move reaches the limit";
    EXPECT_EQ(match_stats.unknowns, 1u);
    EXPECT_NE(read_text_file(games_file()).find("[Result \"*\"]"), std::string::npos);
}

TEST_F(DxpFollower, AControlOfNoMovesHasNoMoveLimit) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request('W', "005000")));
    ASSERT_EQ(letter(next_from_program()), 'A');
    EXPECT_EQ(settings.control_moves, 0u);
    for (int i = 0; i < 4; ++i) {
        ASSERT_EQ(letter(next_from_program()), 'M') << i;
        EngineCall call = last_call();
        EXPECT_GT(call.hardtime, 0.005) << "the five minutes are spread over the expected moves";
        EXPECT_LT(call.hardtime, 300);
        ASSERT_TRUE(peer_send(peer, peer_move()));
    }
    EXPECT_EQ(match_stats.unknowns, 0u);
}

TEST_F(DxpFollower, ImpossibleRequestsAreRefusedAndAnotherIsPlayed) {
    connect_to_peer();
    std::string kings(50, 'e');
    for (int i = 0; i < 50; ++i) kings[(size_t)i] = i < 25 ? 'Z' : 'W';
    ASSERT_TRUE(peer_send(peer, request_position('W', 'W', kings)));
    std::string refusal = next_from_program();
    EXPECT_EQ(refusal.substr(33, 1), "2") << refusal;
    EXPECT_NE(gui_mode, DXP_MODE);
    ASSERT_TRUE(peer_send(peer, request('Z')));
    std::string accept = next_from_program();
    EXPECT_EQ(accept.substr(33, 1), "0");
    EXPECT_EQ(gui_mode, DXP_MODE);
}

TEST_F(DxpFollower, TakeBacksOfMovesInTheGameAreAcceptedOthersRefused) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request('Z')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    for (int i = 0; i < 3; ++i) {
        ASSERT_TRUE(peer_send(peer, peer_move()));
        ASSERT_EQ(letter(next_from_program()), 'M');
    }
    ASSERT_EQ(game_history_length, 7u);
    for (const char* refused : {"B000W", "B999W", "B000Z"}) {
        ASSERT_TRUE(peer_send(peer, refused));
        EXPECT_EQ(next_from_program(), "K2") << refused;
    }
    EXPECT_EQ(game_history_length, 7u);
    // Back to move 2 with White (the peer) to move: entry 3.
    ASSERT_TRUE(peer_send(peer, "B002W"));
    EXPECT_EQ(next_from_program(), "K0");
    EXPECT_EQ(game_history_current, 3u);
    EXPECT_EQ(game_history_length, 3u);
    EXPECT_EQ(side_to_move, WHITE);
    EXPECT_EQ(game_clock.clock_moves_played, 1u);
    ASSERT_TRUE(peer_send(peer, peer_move()));
    EXPECT_EQ(letter(next_from_program()), 'M');
}

TEST_F(DxpFollower, MovesOutOfTurnAndStrayMessagesAreIgnoredAndSaid) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, "M0000322800"));
    ASSERT_TRUE(peer_send(peer, "AOther                           0"));
    ASSERT_TRUE(peer_send(peer, "E20"));
    pump_until([&] { return pane_has("a game end with no game in progress is ignored"); });
    EXPECT_TRUE(pane_has("a move with no game in progress is ignored"));
    EXPECT_TRUE(pane_has("an accept without a request outstanding is ignored"));
    EXPECT_TRUE(pane_has("a game end with no game in progress is ignored"));
    EXPECT_EQ(match_stats.games_played, 0u);
    ASSERT_TRUE(peer_send(peer, request('W')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_EQ(letter(next_from_program()), 'M');
    const Position before = current_position;
    ASSERT_TRUE(peer_send(peer, "C chat is shown"));
    ASSERT_TRUE(peer_send(peer, peer_move()));
    ASSERT_EQ(letter(next_from_program()), 'M');
    // Now it is the peer's move again; a second move of the engine's side is
    // out of turn only when the engine is to move.
    fake.hold = true;
    ASSERT_TRUE(peer_send(peer, peer_move()));
    pump_until([&] { return engine_calls() >= 3; });
    ASSERT_EQ(engine_calls(), 3u);
    const Position during = current_position;
    ASSERT_TRUE(peer_send(peer, "M0000353000"));
    pump_until([&] { return pane_has("a move out of turn is ignored"); });
    EXPECT_TRUE(pane_has("a move out of turn is ignored"));
    EXPECT_EQ(current_position, during);
    EXPECT_FALSE(current_position == before);
    EXPECT_TRUE(pane_has("< C chat is shown"));
    EXPECT_TRUE(record.messages.empty());
    release_engine();
}

TEST_F(DxpFollower, ALastGameEndBeforeTheCloseIsStillRecorded) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request('Z')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_TRUE(peer_send(peer, "E20"));
    peer_close(peer);
    pump_until([&] { return dxp_connection_state.load() == CONNECTION_IDLE; });
    EXPECT_EQ(match_stats.draws, 1u);
    EXPECT_EQ(match_stats.games_played, 1u);
    EXPECT_EQ(gui_mode, NORMAL_MODE);
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_IDLE);
    EXPECT_TRUE(pane_has("Connection lost"));
    EXPECT_FALSE(dxp_connected());
}

// In server mode a lost connection makes the program listen again, and a
// peer that connected again at once, while the loss was being handled, is
// served with the request it sent; Terminate then closes the port.
TEST_F(DxpFollower, ServerModeServesAPeerThatConnectsAgainAtOnce) {
    ScriptedPeer again;
    ASSERT_NO_FATAL_FAILURE(listen_in_server_mode());
    pump_until([&] { return dxp_connection_state.load() == CONNECTION_ESTABLISHED; });
    ASSERT_TRUE(peer_send(peer, request('Z')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    peer_close(peer);
    ASSERT_TRUE(peer_connect(again, dxp_port, WAIT_LIMIT_MS));
    ASSERT_TRUE(peer_send(again, request('Z')));
    std::swap(peer, again);
    EXPECT_EQ(letter(next_from_program()), 'A');
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_ESTABLISHED);
    terminate_connection_command();
    EXPECT_FALSE(peer_connect(again, dxp_port, 300)) << "nothing listens after Terminate";
    peer_close(again);
    dxp_server_mode = 0;
}

// A connect asked for while a game is played (a posted "Start match
// autoconnect") is refused at once and said in the pane: the game and its
// mode stay, and the peer's next move is answered. Only a connect tried
// from idle that fails says so with the box and returns to Normal mode.
TEST_F(DxpFollower, AConnectRefusedDuringAGameLeavesTheGameAsItWas) {
    struct Case {
        const char* what;
        bool server_mode;
    } cases[] = {{"server mode, the peer connected", true}, {"this side connected", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        pane.clear();
        record.messages.clear();
        if (c.server_mode) {
            ScriptedPeer probe;
            dxp_port = peer_listen(probe);
            peer_close(probe);
            dxp_server_mode = 1;
            ASSERT_EQ(create_connection_thread(), 0);
            wait_for_dxp_connection_command();
            ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_LIMIT_MS));
            ASSERT_TRUE(pump_until([&] { return pane_has("Connection established"); }));
        } else {
            connect_to_peer();
        }
        ASSERT_TRUE(peer_send(peer, request('Z')));
        ASSERT_EQ(letter(next_from_program()), 'A');
        const size_t before = pane.size();
        EXPECT_NE(connect_to_dxp_host(), 0);
        EXPECT_EQ(gui_mode, DXP_MODE);
        EXPECT_TRUE(record.messages.empty()) << record.messages.front();
        // No attempt was made, so none is announced in the game's pane.
        EXPECT_EQ(std::vector<std::string>(pane.begin() + before, pane.end()),
                  std::vector<std::string>{
                      "> No connection to 127.0.0.1 is attempted: a connection is in use; terminate it first"});
        ASSERT_TRUE(peer_send(peer, peer_move()));
        EXPECT_EQ(letter(next_from_program()), 'M') << "the game goes on";
        EXPECT_FALSE(pane_has("a move with no game in progress is ignored"));
        terminate_connection_command();
        peer_close(peer);
        dxp_server_mode = 0;
    }
    // While listening.
    pane.clear();
    ASSERT_EQ(create_connection_thread(), 0);
    wait_for_dxp_connection_command();
    const size_t before = pane.size();
    EXPECT_NE(connect_to_dxp_host(), 0);
    EXPECT_TRUE(record.messages.empty()) << record.messages.front();
    EXPECT_EQ(std::vector<std::string>(pane.begin() + before, pane.end()),
              std::vector<std::string>{"> No connection to 127.0.0.1 is attempted: this side is listening for a "
                                       "connection; terminate it first"});
    terminate_connection_command();
    // From idle, to a port where nothing listens any more.
    ScriptedPeer gone;
    dxp_port = peer_listen(gone);
    peer_close(gone);
    record.messages.clear();
    set_gui_mode(TWO_PLAYERS_MODE);
    EXPECT_NE(connect_to_dxp_host(), 0);
    EXPECT_EQ(gui_mode, NORMAL_MODE);
    ASSERT_EQ(record.messages.size(), 1u);
    EXPECT_EQ(record.messages[0], "Unsuccessful|Cannot connect to remote host");
    EXPECT_EQ(pane.back(), "> Connection attempt failed");
}

// A protocol error is said once in the log, with the notice of the pane.
TEST_F(DxpFollower, AProtocolErrorIsLoggedOnce) {
    struct Case {
        const char* what;
        std::string bytes;
        const char* logged;
    } cases[] = {
        {"a letter of no kind", std::string("X") + '\0', "protocol error: an empty message or one of no known kind"},
        {"133 characters", "C" + std::string(132, 'y') + '\0', "protocol error: more than 132 characters without a NUL"},
    };
    TemporaryFolder log_folder{"velmora_dxp_protocol_log"};
    set_log_file((log_folder.path / "Velmora.log").string().c_str());
    for (const Case& c : cases) {
        connect_to_peer();
        ASSERT_TRUE(peer_send_bytes(peer, c.bytes.data(), c.bytes.size())) << c.what;
        pump_until([&] { return dxp_connection_state.load() == CONNECTION_IDLE; });
        peer_close(peer);
        const std::string log = read_text_file(log_file());
        const std::string line = std::string("DamExchange: ") + c.logged + "\n";
        EXPECT_NE(log.find(line), std::string::npos) << c.what << log;
        EXPECT_EQ(log.find(line), log.rfind(line)) << c.what << log;
        EXPECT_EQ(log.find("the connection ends"), std::string::npos) << c.what << log;
    }
    set_log_file(nullptr);
}

// The defaults would replace the game's time control and drop the engine's
// search, leaving the peer without a move: refused while DamExchange play
// lasts, with a line in the pane.
TEST_F(DxpFollower, ResetSettingsIsRefusedDuringDamExchangePlay) {
    connect_to_peer();
    fake.hold = true;
    ASSERT_TRUE(peer_send(peer, request('W', "007090")));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_TRUE(wait_for_calls(1));
    ASSERT_TRUE(search_running.load());
    EXPECT_EQ(prepare_reset_settings(), 1);
    EXPECT_TRUE(pane_has("Reset settings to default is not available during DamExchange play"));
    EXPECT_TRUE(search_running.load()) << "the search goes on";
    EXPECT_DOUBLE_EQ(settings.control_minutes, 7);
    release_engine();
    EXPECT_EQ(letter(next_from_program()), 'M') << "the engine's move reaches the peer";
    terminate_connection_command();
    EXPECT_EQ(prepare_reset_settings(), 0) << "after the connection";
}

// What the program says of the peer's input is in the user's language.
TEST_F(DxpFollower, NoticesAreInTheUsersLanguage) {
    set_text_source([](u32 id, char* buffer, size_t size) { snprintf(buffer, size, "text %u", id); });
    connect_to_peer();
    std::string kings(50, 'Z');
    ASSERT_TRUE(peer_send(peer, request_position('W', 'W', kings)));
    ASSERT_EQ(letter(next_from_program()), 'A');
    for (const char* stray : {"M0000322800", "AOther                           0", "E20", "B001W"})
        ASSERT_TRUE(peer_send(peer, stray));
    ASSERT_EQ(next_from_program(), "K2");
    ASSERT_TRUE(peer_send(peer, "X"));
    pump_until([&] { return dxp_connection_state.load() == CONNECTION_IDLE; });
    set_text_source(nullptr);
    for (const char* text : {"text 280", "text 283", "text 281", "text 286", "text 287", "text 289"})
        EXPECT_TRUE(pane_has(text)) << text;
    EXPECT_FALSE(pane_has("ignored"));
}

TEST_F(DxpFollower, ServerModeSendsFinishedIterationLinesWhateverTheirLanguage) {
    dxp_server_mode = 1;
    connect_to_peer();
    // The engine writes its lines in another language; each finished
    // iteration (counted before its line) goes to the peer.
    fake.hold = true;
    fake.iteration_lines = {"waarde=5 diepte 1", "waarde=7 diepte 2", "waarde=12 diepte 3"};
    ASSERT_TRUE(peer_send(peer, request('W')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_TRUE(wait_for_calls(1));
    fake_now += 1000;
    std::string chat;
    ASSERT_TRUE(pump_until([&] { return peer_receive(peer, &chat, 0); }));
    EXPECT_EQ(chat, "Cwaarde=12 diepte 3");
    release_engine();
    dxp_server_mode = 0;
}

// One event carries out every message that waits, so that a burst costs the
// window one message; the events of messages already taken do nothing.
TEST_F(DxpFollower, OneEventCarriesOutEveryMessageThatWaits) {
    connect_to_peer();
    std::string burst;
    for (int i = 0; i < 50; ++i) burst += "Cline " + std::to_string(i) + std::string(1, '\0');
    ASSERT_TRUE(peer_send_bytes(peer, burst.data(), burst.size()));
    // The receive thread posts each message's event once it has stored the
    // message: with the fiftieth event all fifty wait.
    std::vector<DxpEvent> events;
    int chats = 0;
    for (u32 start = os_tick_ms(); chats < 50 && os_tick_ms() - start < WAIT_LIMIT_MS;) {
        DxpEvent e;
        if (!dxp_queue_wait(&e, 10)) continue;
        events.push_back(e);
        if (e.kind == DXP_CHAT) ++chats;
    }
    ASSERT_EQ(chats, 50);
    size_t first = 0;
    for (; events[first].kind != DXP_CHAT; ++first) dxp_handle_event(events[first].kind, events[first].generation);
    dxp_handle_event(events[first].kind, events[first].generation);
    EXPECT_EQ(pane.size(), 52u) << "the two lines of the connect, then the 50";
    EXPECT_EQ(pane.back(), "< Cline 49");
    EXPECT_EQ(dxp_message_waiting(), 0u);
    for (size_t k = first + 1; k < events.size(); ++k) dxp_handle_event(events[k].kind, events[k].generation);
    EXPECT_EQ(pane.size(), 52u);
}

// The window may see the end of a connection before an event of its last
// messages: they are carried out first.
TEST_F(DxpFollower, MessagesBeforeTheEndCountWhenTheEndComesFirst) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request('Z')));
    ASSERT_EQ(letter(next_from_program()), 'A');
    ASSERT_TRUE(peer_send(peer, "E20"));
    peer_close(peer);
    for (u32 start = os_tick_ms(); os_tick_ms() - start < WAIT_LIMIT_MS;) {
        DxpEvent e;
        if (!dxp_queue_wait(&e, 10)) continue;
        if (e.kind != DXP_CONNECTIONLOST) continue;  // the message's event comes later, or never
        dxp_handle_event(e.kind, e.generation);
        break;
    }
    EXPECT_EQ(match_stats.draws, 1u);
    EXPECT_EQ(match_stats.games_played, 1u);
    EXPECT_TRUE(pane_has("Connection lost"));
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_IDLE);
}

// The status bar speaks of the connection there is: a lost one is replaced by
// the next connection, and a terminated one leaves nothing behind.
TEST_F(DxpFollower, StatusBarTextFollowsTheConnection) {
    connect_to_peer();
    peer_close(peer);
    pump_until([&] { return dxp_connection_state.load() == CONNECTION_IDLE; });
    ASSERT_FALSE(record.status.empty());
    EXPECT_EQ(record.status.back(), "DXP_CONNECTIONLOST");
    connect_to_peer();
    EXPECT_EQ(record.status.back(), "Connected");
    terminate_connection_command();
    EXPECT_EQ(record.status.back(), "");
}

// A port that another program holds: said in the pane and the status bar,
// and listening ends instead of saying nothing and trying for ever.
TEST_F(DxpFollower, APortThatCannotBeListenedOnIsSaidAndListeningEnds) {
    dxp_port = peer_listen(peer);
    ASSERT_NE(dxp_port, 0);
    ASSERT_EQ(create_connection_thread(), 0);
    wait_for_dxp_connection_command();
    const std::string said = "Cannot listen for Dxp connections on port " + std::to_string(dxp_port);
    for (u32 start = os_tick_ms(); !pane_has(said) && os_tick_ms() - start < WAIT_LIMIT_MS;) pump_once(10);
    EXPECT_TRUE(pane_has(said));
    ASSERT_FALSE(record.status.empty());
    EXPECT_EQ(record.status.back(), said);
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_IDLE);
}

}  // namespace
