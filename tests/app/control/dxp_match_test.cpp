// Engine matches against a scripted follower over loopback: the requests'
// positions and colours, the end of the match, a refusal, resuming, and the
// match dialog's checks.
#include "app/control/match_form.h"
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
};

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
        EXPECT_EQ(engine_side.load(), g % 2 == 0 ? WHITE : BLACK);
        play_drawn_game();
    }
    EXPECT_TRUE(peer_sees_close(peer, WAIT_LIMIT_MS)) << "the initiator closes after the last game";
    pump_for(100);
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
    pump_for(300);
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

TEST_F(DxpMatch, TheDialogStoresOnlyWhatARequestCanCarry) {
    connect_to_peer();
    settings.control_minutes = 7;
    settings.control_moves = 90;
    settings2.match_repeat_count = 3;
    std::string kept;
    MatchFormInput in = form(TWO_MOVE_BALLOTS);
    in.first = "7,5 minutes";  // reads 7
    in.second = "1000";
    in.repeat = "0";
    ASSERT_EQ(start_match_from_form(in, &kept), 0);
    EXPECT_DOUBLE_EQ(settings.control_minutes, 7);
    EXPECT_EQ(settings.control_moves, 90u);
    EXPECT_EQ(kept, "moves");
    EXPECT_EQ(settings2.match_repeat_count, 1u) << "a repeat count below 1 plays the positions once";
    terminate_connection_command();
    peer_close(peer);

    connect_to_peer();
    in.first = "abc";
    in.second = "0";
    in.repeat = "x";
    ASSERT_EQ(start_match_from_form(in, &kept), 0);
    EXPECT_EQ(kept, "minutes, moves, repeat count");
    EXPECT_DOUBLE_EQ(settings.control_minutes, 7);
    EXPECT_EQ(settings2.match_repeat_count, 1u);
    MatchTimeTexts t;
    settings.control_minutes = 7.07;
    match_time_texts(&t);
    EXPECT_STREQ(t.first, "7");
    EXPECT_STREQ(t.second, "90");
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
