#include "dxp/connection.h"

#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <string>
#include <vector>

#include "app/paths/paths.h"
#include "base/log.h"
#include "dxp/event_queue.h"
#include "dxp/listener.h"
#include "os/clock.h"
#include "tests/dxp/scripted_peer.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"


namespace {

// The bound on a wait for an event: a loaded machine may leave the receive
// thread unscheduled for seconds, and a passing test never waits it out.
constexpr u32 WAIT_MS = 120000;

std::string nul(const std::string& text) { return text + std::string(1, '\0'); }

// The test plays the GUI thread: it takes the events in order and the
// messages out of the ring.
struct Connection : testing::Test {
    ScriptedPeer peer;

    void SetUp() override {
        dxp_queue_clear();
        dxp_set_notify(dxp_queue_notify);
        dxp_connection_state.store(CONNECTION_IDLE);
    }
    void TearDown() override {
        dxp_terminate();
        dxp_stop_listen_thread();
        peer_close(peer);
        dxp_port = DXP_PORT;
        dxp_connect_timeout_ms = DXP_CONNECT_TIMEOUT_MS;
        dxp_send_timeout_ms = DXP_SEND_TIMEOUT_MS;
        dxp_server_mode = 0;
        dxp_set_notify(nullptr);
    }

    // Connects this side to the listening peer.
    void connect_to_peer() {
        dxp_port = peer_listen(peer);
        ASSERT_NE(dxp_port, 0);
        ASSERT_EQ(dxp_connect("127.0.0.1"), 0);
        ASSERT_TRUE(peer_accept(peer, WAIT_MS));
    }

    // The next event that still counts (kind 0 when none came).
    DxpEvent next_event(u32 timeout_ms = WAIT_MS) {
        DxpEvent e;
        u32 start = os_tick_ms();
        while (os_tick_ms() - start < timeout_ms) {
            if (!dxp_queue_wait(&e, 50)) continue;
            if (dxp_event_is_current(e.kind, e.generation)) return e;
        }
        return DxpEvent{0, 0};
    }

    // The message of a message event.
    std::string parse() {
        DxpMessage m;
        char line[DXP_MAX_LINE + 1];
        return dxp_parse_message(&m, line) < 0 ? "<none>" : std::string(line);
    }

    // Kinds and lines of the events until the connection is lost (or the
    // time is up); the lost event last.
    std::vector<std::string> events_until_lost() {
        std::vector<std::string> out;
        for (;;) {
            DxpEvent e = next_event();
            if (e.kind == 0) {
                out.push_back("<time-out>");
                return out;
            }
            if (e.kind == DXP_CONNECTIONLOST) {
                out.push_back("lost");
                return out;
            }
            out.push_back(parse());
        }
    }
};

}  // namespace

TEST_F(Connection, MessagesArriveWholeAndInOrderWhateverTheChunks) {
    connect_to_peer();
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_IDLE) << "the caller sets the state";
    std::string stream = nul("M0000322800") + nul("E00") + nul("C hello");
    // Byte by byte, then the last two in one piece.
    for (size_t i = 0; i < 14; ++i) ASSERT_TRUE(peer_send_bytes(peer, &stream[i], 1));
    ASSERT_TRUE(peer_send_bytes(peer, stream.data() + 14, stream.size() - 14));
    for (const char* want : {"M0000322800", "E00", "C hello"}) {
        DxpEvent e = next_event();
        ASSERT_NE(e.kind, 0) << want;
        EXPECT_EQ(parse(), want);
    }
    DxpMessage m;
    dxp_clear_message(&m);
    m.kind = DXP_BACKACC;
    char text[DXP_TEXT_SIZE];
    ASSERT_EQ(dxp_send_message(&m, text), 0);
    std::string got;
    ASSERT_TRUE(peer_receive(peer, &got, WAIT_MS));
    EXPECT_EQ(got, "K0");
}

TEST_F(Connection, MessagesBeforeThePeerClosesAreHandledFirst) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, "E10"));
    peer_close(peer);
    EXPECT_EQ(events_until_lost(), (std::vector<std::string>{"E10", "lost"}));
    EXPECT_TRUE(dxp_connected()) << "the connection is released by the GUI thread's close";
    dxp_close();
    EXPECT_FALSE(dxp_connected());
}

TEST_F(Connection, ProtocolErrorsEndTheConnectionAfterTheMessagesBefore) {
    struct Case {
        const char* what;
        std::string bytes;
        u32 reason;
    } cases[] = {
        {"133 characters", nul("C ok") + nul(std::string("C") + std::string(132, 'x')) + nul("C after"), DXP_LOST_TOO_LONG},
        {"5000 bytes without a NUL", nul("C ok") + std::string(5000, 'M'), DXP_LOST_TOO_LONG},
        {"an empty message", nul("C ok") + nul("") + nul("C after"), DXP_LOST_BAD_HEADER},
        {"a letter of no kind", nul("C ok") + nul("X") + nul("C after"), DXP_LOST_BAD_HEADER},
    };
    for (const Case& c : cases) {
        connect_to_peer();
        ASSERT_TRUE(peer_send_bytes(peer, c.bytes.data(), c.bytes.size())) << c.what;
        std::vector<std::string> events = events_until_lost();
        EXPECT_EQ(events, (std::vector<std::string>{"C ok", "lost"})) << c.what;
        EXPECT_TRUE(peer_sees_close(peer, WAIT_MS)) << c.what << ": the peer is told";
        dxp_close();
        peer_close(peer);
        dxp_queue_clear();
    }
}

TEST_F(Connection, TheLostReasonSaysWhy) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, std::string("C") + std::string(140, 'y')));
    DxpEvent e = next_event();
    ASSERT_EQ(e.kind, DXP_CONNECTIONLOST);
    EXPECT_EQ(dxp_lost_reason(e.generation), (u32)DXP_LOST_TOO_LONG);
    dxp_close();
    peer_close(peer);
    connect_to_peer();
    peer_close(peer);
    e = next_event();
    ASSERT_EQ(e.kind, DXP_CONNECTIONLOST);
    EXPECT_EQ(dxp_lost_reason(e.generation), (u32)DXP_LOST_PEER_CLOSED);
}

TEST_F(Connection, AFullRingMakesTheReceiverWaitNotOverwrite) {
    connect_to_peer();
    // Far more than the ring holds, sent before this side reads any of it.
    std::string stream;
    for (int i = 0; i < 300; ++i) stream += nul("C message " + std::to_string(i) + std::string(60, '.'));
    ASSERT_TRUE(peer_send_bytes(peer, stream.data(), stream.size()));
    os_sleep_ms(200);
    for (int i = 0; i < 300; ++i) {
        DxpEvent e = next_event();
        ASSERT_EQ(e.kind, DXP_CHAT) << i;
        EXPECT_EQ(parse(), "C message " + std::to_string(i) + std::string(60, '.'));
    }
}

TEST_F(Connection, ClosingDropsWhatIsLeftOfTheConnection) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, "C one"));
    ASSERT_TRUE(peer_send(peer, "C two"));
    // Both events are posted; this side closes before it takes them.
    DxpEvent first, second;
    u32 start = os_tick_ms();
    while (!dxp_queue_wait(&first, 50) && os_tick_ms() - start < WAIT_MS) {
    }
    while (!dxp_queue_wait(&second, 50) && os_tick_ms() - start < WAIT_MS) {
    }
    dxp_close();
    EXPECT_FALSE(dxp_event_is_current(first.kind, first.generation));
    EXPECT_FALSE(dxp_event_is_current(second.kind, second.generation));
    EXPECT_EQ(parse(), "<none>");
    EXPECT_EQ(next_event(300).kind, 0) << "no lost event after this side's own close";
    EXPECT_TRUE(peer_sees_close(peer, WAIT_MS));
    // A new connection starts with an empty ring and events of its own.
    peer_close(peer);
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, "C three"));
    ASSERT_EQ(next_event().kind, DXP_CHAT);
    EXPECT_EQ(parse(), "C three");
}

TEST_F(Connection, OneConnectionAtATime) {
    connect_to_peer();
    EXPECT_EQ(dxp_connect("127.0.0.1"), DXP_CONNECT_REFUSED) << "refused while connected";
    dxp_close();
    EXPECT_EQ(dxp_connect("no.such.host.invalid"), 1);
    EXPECT_FALSE(dxp_connected());
}

TEST_F(Connection, ListeningAcceptsOnePeerAndTerminatingStopsIt) {
    // A free port found by listening once.
    ScriptedPeer probe;
    dxp_port = peer_listen(probe);
    peer_close(probe);
    ASSERT_EQ(dxp_start_listen_thread(), 0);
    dxp_start_listening();
    EXPECT_EQ(next_event().kind, DXP_EVENT_LISTENING);
    ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_MS));
    DxpEvent connected = next_event();
    EXPECT_EQ(connected.kind, DXP_EVENT_CONNECTED);
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_ESTABLISHED);
    ASSERT_TRUE(peer_send(peer, "C hi"));
    DxpEvent chat = next_event();
    EXPECT_EQ(chat.kind, DXP_CHAT);
    EXPECT_EQ(chat.generation, connected.generation);
    EXPECT_EQ(parse(), "C hi");

    dxp_terminate();
    EXPECT_TRUE(peer_sees_close(peer, WAIT_MS));
    peer_close(peer);
    dxp_start_listening();
    EXPECT_EQ(next_event().kind, DXP_EVENT_LISTENING);
    dxp_terminate();
    EXPECT_EQ(next_event().kind, DXP_EVENT_LISTEN_ENDED);
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_IDLE);
    EXPECT_FALSE(peer_connect(peer, dxp_port, 300)) << "nobody listens any more";
}

// Trying again would leave the state saying it listens while nothing does.
TEST_F(Connection, APortThatCannotBeListenedOnEndsListening) {
    dxp_port = peer_listen(peer);
    ASSERT_NE(dxp_port, 0);
    ASSERT_EQ(dxp_start_listen_thread(), 0);
    dxp_start_listening();
    EXPECT_EQ(next_event().kind, DXP_EVENT_LISTEN_FAILED);
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_IDLE);
    EXPECT_EQ(next_event(1500).kind, 0) << "no further attempt";
}

TEST_F(Connection, ServerModeListensWhenWokenIdle) {
    ScriptedPeer probe;
    dxp_port = peer_listen(probe);
    peer_close(probe);
    dxp_server_mode = 1;
    ASSERT_EQ(dxp_start_listen_thread(), 0);
    dxp_wake_listen_thread();
    EXPECT_EQ(next_event().kind, DXP_EVENT_STATE_CHANGED);
    EXPECT_EQ(next_event().kind, DXP_EVENT_LISTENING);
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_LISTENING);
    ASSERT_TRUE(peer_connect(peer, dxp_port, WAIT_MS));
    EXPECT_EQ(next_event().kind, DXP_EVENT_CONNECTED);
}

// Server mode keeps its listening socket between connections, listening
// from a port of the test's own; the test plays the GUI thread.
struct ServerMode : Connection {
    ScriptedPeer second;
    TemporaryFolder log_folder{"velmora_dxp_server_log"};

    void SetUp() override {
        Connection::SetUp();
        ScriptedPeer probe;
        dxp_port = peer_listen(probe);
        peer_close(probe);
        ASSERT_NE(dxp_port, 0);
        dxp_server_mode = 1;
        set_log_clock([] { return 1000u; });
        set_log_file((log_folder.path / "Velmora.log").string().c_str());
        ASSERT_EQ(dxp_start_listen_thread(), 0);
        dxp_start_listening();
        ASSERT_EQ(next_kind(), DXP_EVENT_LISTENING);
    }
    void TearDown() override {
        set_log_sink(nullptr);
        Connection::TearDown();
        peer_close(second);
        set_log_file(nullptr);
        set_log_clock(nullptr);
    }

    // Woken while idle, server mode listens by itself and says so first.
    i32 next_kind() {
        DxpEvent e = next_event();
        return e.kind == DXP_EVENT_STATE_CHANGED ? next_event().kind : e.kind;
    }
    void serve(ScriptedPeer& p) {
        ASSERT_TRUE(peer_connect(p, dxp_port, WAIT_MS));
        ASSERT_EQ(next_kind(), DXP_EVENT_CONNECTED);
    }
    // What the GUI thread does with a lost connection in server mode.
    void listen_again() {
        dxp_close();
        dxp_start_listening();
    }
    std::string log_text() { return read_text_file(log_file()); }
};

// A peer whose connection ended connects again at once, before this side
// has handled the end and listens anew: it waits in the queue of the kept
// socket and is taken with what it sent.
TEST_F(ServerMode, APeerThatConnectsAgainAtOnceIsServed) {
    struct Case {
        const char* what;
        std::string last_bytes;  // what the first peer sends before it goes
    } cases[] = {
        {"the peer closes", ""},
        {"this side ends it for a protocol error", nul("X")},
    };
    for (const Case& c : cases) {
        serve(peer);
        if (!c.last_bytes.empty()) {
            ASSERT_TRUE(peer_send_bytes(peer, c.last_bytes.data(), c.last_bytes.size())) << c.what;
            ASSERT_TRUE(peer_sees_close(peer, WAIT_MS)) << c.what;
        }
        peer_close(peer);
        ASSERT_TRUE(peer_connect(second, dxp_port, WAIT_MS)) << c.what;
        ASSERT_TRUE(peer_send(second, "C second"));
        EXPECT_EQ(next_kind(), DXP_CONNECTIONLOST) << c.what;
        listen_again();
        EXPECT_EQ(next_kind(), DXP_EVENT_LISTENING) << c.what;
        EXPECT_EQ(next_kind(), DXP_EVENT_CONNECTED) << c.what;
        EXPECT_EQ(next_kind(), DXP_CHAT) << c.what;
        EXPECT_EQ(parse(), "C second") << c.what;
        // The second peer becomes the first of the next case.
        std::swap(peer, second);
        peer_close(peer);
        EXPECT_EQ(next_kind(), DXP_CONNECTIONLOST) << c.what;
        listen_again();
        EXPECT_EQ(next_kind(), DXP_EVENT_LISTENING) << c.what;
    }
}

// Another peer that connects while a connection is in use is told at once
// (its connection closed, or refused), instead of waiting without a word
// for as long as the first peer stays; the connection in use goes on, and
// the log says it once for each, folded under a flood.
TEST_F(ServerMode, APeerThatConnectsDuringAConnectionIsTurnedAway) {
    constexpr int LATE_PEERS = 8;
    serve(peer);
    for (int i = 0; i < LATE_PEERS; ++i) {
        ScriptedPeer late;
        if (peer_connect(late, dxp_port, 300)) {
            peer_send(late, "C late");
            EXPECT_TRUE(peer_sees_close(late, WAIT_MS)) << i;
        }
        peer_close(late);
    }
    EXPECT_EQ(dxp_connect("127.0.0.1"), DXP_CONNECT_REFUSED)
        << "refused, not left waiting for the connection in use to end";
    ASSERT_TRUE(peer_send(peer, "C still here"));
    EXPECT_EQ(next_kind(), DXP_CHAT);
    EXPECT_EQ(parse(), "C still here");
    EXPECT_EQ(dxp_connection_state.load(), CONNECTION_ESTABLISHED);
    const char* said = "DamExchange: a peer connected while a connection is in use; its connection is closed\n";
    std::string log = log_text();
    size_t written = 0;
    for (size_t at = log.find(said); at != std::string::npos; at = log.find(said, at + 1)) ++written;
    EXPECT_EQ(written, (size_t)LOG_REPEATS_WRITTEN) << log;
    set_log_clock([] { return 1000u + LOG_REPEAT_GAP_MS; });
    log_flush_repeats();
    char counted[160];
    snprintf(counted, sizeof counted, "(%d more times) %s", LATE_PEERS - LOG_REPEATS_WRITTEN, said);
    EXPECT_NE(log_text().find(counted), std::string::npos) << log_text();
}

namespace {

// What the log sink below does at the first peer turned away: it waits
// until every late peer is queued, then ends the connection in use as its
// peer goes, and lets the turning away go on once that end is seen.
struct EndAtFirstTurnAway {
    ScriptedPeer* in_use = nullptr;
    std::atomic<bool> all_queued{false};
    std::atomic<int> turned_away{0};
    std::atomic<bool> done{false};
};
EndAtFirstTurnAway end_at_turn_away;

bool wait_for(const std::function<bool()>& done) {
    for (u32 start = os_tick_ms(); !done(); os_sleep_ms(1))
        if (os_tick_ms() - start >= WAIT_MS) return false;
    return true;
}

void end_connection_at_first_turn_away(const char* text, size_t length) {
    EndAtFirstTurnAway& e = end_at_turn_away;
    if (std::string(text, length).find("a peer connected while a connection is in use") == std::string::npos) return;
    if (e.turned_away.fetch_add(1) != 0) return;
    wait_for([&] { return e.all_queued.load(); });
    peer_close(*e.in_use);
    wait_for([] { return !dxp_connection_in_use(); });
    e.done.store(true);
}

}  // namespace

// The connection in use may end while the peers that came meanwhile are
// turned away one by one (its peer gone, to connect again at once): those
// still queued then wait for the listening that follows, which serves one.
TEST_F(ServerMode, PeersStillQueuedWhenTheConnectionEndsAreServedNext) {
    constexpr int LATE_PEERS = 4;
    serve(peer);
    end_at_turn_away.in_use = &peer;
    end_at_turn_away.turned_away.store(0);
    end_at_turn_away.all_queued.store(false);
    end_at_turn_away.done.store(false);
    set_log_sink(end_connection_at_first_turn_away);
    ScriptedPeer late[LATE_PEERS];
    for (int i = 0; i < LATE_PEERS; ++i) {
        ASSERT_TRUE(peer_connect(late[i], dxp_port, WAIT_MS)) << i;
        ASSERT_TRUE(peer_send(late[i], "C late " + std::to_string(i))) << i;
    }
    end_at_turn_away.all_queued.store(true);
    EXPECT_EQ(next_kind(), DXP_CONNECTIONLOST);
    ASSERT_TRUE(wait_for([] { return end_at_turn_away.done.load(); }));
    listen_again();
    EXPECT_EQ(next_kind(), DXP_EVENT_LISTENING);
    ASSERT_EQ(next_kind(), DXP_EVENT_CONNECTED) << "a peer still queued is served";
    EXPECT_EQ(next_kind(), DXP_CHAT);
    EXPECT_EQ(parse().substr(0, 7), "C late ");
    for (ScriptedPeer& p : late) peer_close(p);
}

// Terminate closes the kept socket: a peer is refused at once, and listening
// later never takes a peer that came while nobody listened.
TEST_F(ServerMode, TerminateClosesThePortAtOnce) {
    for (bool connected : {true, false}) {
        if (connected) serve(peer);
        dxp_terminate();
        if (!connected) {
            EXPECT_EQ(next_kind(), DXP_EVENT_LISTEN_ENDED);
        }
        EXPECT_FALSE(peer_connect(second, dxp_port, 300)) << (connected ? "after a connection" : "while listening");
        peer_close(second);
        peer_close(peer);
        dxp_start_listening();
        ASSERT_EQ(next_kind(), DXP_EVENT_LISTENING);
    }
}

TEST_F(Connection, ASendThatCannotFinishEndsTheConnection) {
    dxp_send_timeout_ms = 200;
    connect_to_peer();
    // The peer reads nothing: once the buffers on both sides are full, a send
    // waits for its time limit and fails.
    DxpMessage m;
    dxp_clear_message(&m);
    m.kind = DXP_CHAT;
    memset(m.chat.text, 'z', DXP_CHAT_CHARS);
    char text[DXP_TEXT_SIZE];
    int sent = 0;
    u32 start = os_tick_ms();
    while (dxp_send_message(&m, text) == 0 && os_tick_ms() - start < 60000) ++sent;
    EXPECT_GT(sent, 10);
    DxpEvent e = next_event();
    ASSERT_EQ(e.kind, DXP_CONNECTIONLOST);
    EXPECT_EQ(dxp_lost_reason(e.generation), (u32)DXP_LOST_SEND_FAILED);
    EXPECT_EQ(dxp_send_message(&m, text), 1) << "nothing more is sent";
}

TEST_F(Connection, AConnectThatIsNotAnsweredGivesUp) {
    // A listener whose queue is full drops further connection requests, so
    // a connect to it is never answered.
    OsSocket listener;
    ASSERT_EQ(os_tcp_listen(0, &listener, 1), OS_SOCKET_OK);
    dxp_port = os_socket_local_port(&listener);
    std::vector<OsSocket> fillers;
    for (int i = 0; i < 4; ++i) {
        OsSocket s;
        if (os_tcp_connect("127.0.0.1", dxp_port, 200, &s) == OS_SOCKET_OK) fillers.push_back(s);
    }
    dxp_connect_timeout_ms = 300;
    u32 start = os_tick_ms();
    EXPECT_EQ(dxp_connect("127.0.0.1"), 1);
    EXPECT_GE(os_tick_ms() - start, 250u) << "it waited for its time limit";
    EXPECT_FALSE(dxp_connected());
    for (OsSocket& s : fillers) os_socket_close(&s);
    os_socket_close(&listener);
}
