// DamExchange play against a scripted peer over loopback: the engine control
// fixture with the fake engine, the connection's events taken by a loop that
// plays the GUI thread, the pane recorded, and the match files in a folder of
// the test's own.
#pragma once

#include "app/control/dxp_flow.h"
#include "app/control/dxp_match.h"
#include "app/paths/paths.h"
#include "control_fixture.h"
#include "dxp/event_queue.h"
#include "dxp/listener.h"
#include "tests/dxp/scripted_peer.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"

namespace control_test {

inline std::vector<std::string>* pane_lines = nullptr;

inline void pane_hook(const char* text, bool received) {
    std::string t = text;
    if (!t.empty() && t.back() == '\n') t.pop_back();
    pane_lines->push_back((received ? "< " : "> ") + t);
}

struct DxpFixture : ControlFixture {
    ScriptedPeer peer;
    std::vector<std::string> pane;
    TemporaryFolder temp{"velmora_dxp"};
    std::string folder = temp.folder();
    int menu_updates = 0;
    int trims = 0;

    void SetUp() override {
        ControlFixture::SetUp();
        pane_lines = &pane;
        ui_effects.dxp_pane_text = pane_hook;
        ui_effects.dxp_pane_trim = [] {};
        dxp_queue_clear();
        dxp_set_notify(dxp_queue_notify);
        dxp_connection_state.store(CONNECTION_IDLE);
        match_stats = MatchStats{};
        forget_unwritten_match_record();
        dxp_game_phase = DXP_NO_GAME;
        opponent_name[0] = 0;
        dxp_server_mode = 0;
        snprintf(engine_name, sizeof engine_name, "Velmora 1.60b");
        snprintf(settings.dxp_host, sizeof settings.dxp_host, "127.0.0.1");
        snprintf(program_data_path, sizeof program_data_path, "%s", folder.c_str());
        instance_suffix[0] = 0;
    }

    void TearDown() override {
        terminate_connection_command();
        dxp_stop_listen_thread();
        peer_close(peer);
        dxp_set_notify(nullptr);
        dxp_port = DXP_PORT;
        program_data_path[0] = 0;
        pane_lines = nullptr;
        ControlFixture::TearDown();
    }

    std::string games_file() const { return folder + "dxpgames.pdn"; }
    std::string stats_file() const { return folder + "dxpstats.txt"; }

    // Server mode listens, and the peer connects to it.
    void listen_in_server_mode() {
        ScriptedPeer probe;
        dxp_port = peer_listen(probe);
        peer_close(probe);
        ASSERT_NE(dxp_port, 0);
        dxp_server_mode = 1;
        ASSERT_EQ(create_connection_thread(), 0);
        wait_for_dxp_connection_command();
        ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_LIMIT_MS));
    }

    // This side connects to the peer, which listens.
    void connect_to_peer() {
        dxp_port = peer_listen(peer);
        ASSERT_NE(dxp_port, 0);
        ASSERT_EQ(connect_to_dxp_host(), 0);
        ASSERT_TRUE(peer_accept(peer, WAIT_LIMIT_MS));
    }

    // One turn of the GUI thread's loop: an event, then the timer's poll.
    void pump_once(u32 wait_ms = 2) {
        DxpEvent e;
        if (dxp_queue_wait(&e, wait_ms)) dxp_handle_event(e.kind, e.generation);
        poll_search();
    }

    // The program's loop runs until the peer receives a message other than
    // chat; its line, or "<none>".
    std::string next_from_program(u32 timeout_ms = WAIT_LIMIT_MS) {
        u32 start = os_tick_ms();
        std::string line;
        while (os_tick_ms() - start < timeout_ms) {
            pump_once();
            while (peer_receive(peer, &line, 0)) {
                if (line.empty() || line[0] != 'C') return line;
            }
            if (peer.ended) return "<closed>";
        }
        return "<none>";
    }

    // Lets the program handle what comes until done() holds; false when it
    // does not within WAIT_LIMIT_MS.
    template <class Done>
    bool pump_until(Done done) {
        for (u32 start = os_tick_ms(); !done();) {
            if (os_tick_ms() - start >= (u32)WAIT_LIMIT_MS) return false;
            pump_once();
        }
        return true;
    }

    bool pane_has(const std::string& text) const {
        for (const std::string& l : pane)
            if (l.find(text) != std::string::npos) return true;
        return false;
    }

    // The peer's move: the legal move `index` of the board's position, as a
    // move message with its captured squares (in reverse order when asked).
    std::string peer_move(int index = 0, bool reverse_captures = false) {
        std::string text = legal_move_text(current_position, side_to_move, index, reverse_captures, nullptr);
        EXPECT_FALSE(text.empty()) << "no legal move " << index;
        return text;
    }
};

// The request of a game from the standard start, this side playing `colour`.
inline std::string request_from(const char* peer, char follower_colour, const char* control = "005090") {
    std::string name = peer;
    name.resize(32, ' ');
    return std::string("R01") + name + follower_colour + control + "A";
}

inline std::string request(char follower_colour, const char* control = "005090") {
    return request_from("Peer", follower_colour, control);
}

inline std::string request_position(char follower_colour, char side, const std::string& squares,
                                    const char* control = "005090") {
    std::string name = "Peer";
    name.resize(32, ' ');
    return std::string("R01") + name + follower_colour + control + "B" + side + squares;
}

}  // namespace control_test
