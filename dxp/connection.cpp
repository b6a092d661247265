#include "dxp/connection.h"

#include <cstring>
#include <mutex>

#include "dxp/connection_internal.h"
#include "dxp/framer.h"
#include "os/event.h"
#include "os/socket.h"
#include "os/thread.h"

std::atomic<u32> dxp_connection_state{CONNECTION_IDLE};
u16 dxp_port = DXP_PORT;
u32 dxp_connect_timeout_ms = DXP_CONNECT_TIMEOUT_MS;
u32 dxp_send_timeout_ms = DXP_SEND_TIMEOUT_MS;

static std::atomic<DxpNotify> notify_function{nullptr};

// The connection: its socket, receive thread and ring. The mutex guards the
// socket handle and the thread against the GUI thread's sends and closes and
// the connection thread's accept; the receive thread never takes it.
static std::mutex connection_mutex;
// Held by the connection thread while it listens and, in server mode, while
// a connection it accepted is in use (its listening socket stays open then,
// turning other peers away), so that a connect waits for listening to end.
std::mutex dxp_listen_mutex;
static OsSocket sock = OS_NO_SOCKET;
// A plain thread record: the process may end with the thread still running,
// which a std::thread would turn into an abort.
static OsThread receive_thread;
static DxpFramer framer;
static OsEvent room_event;  // the reader took a message, or the connection is ending
// The writer waits for room: only then does a take set room_event, which
// costs a system call that a reader taking a burst of messages need not pay.
static std::atomic<bool> writer_waiting{false};
static std::atomic<u32> next_generation{1};
static std::atomic<u32> live_generation{0};  // 0: no connection whose events count
static std::atomic<bool> closing{false};     // this side closes: end without an event
static std::atomic<bool> broken{false};      // a send failed: end with an event
static std::atomic<u32> lost_generation{0};
static std::atomic<u32> lost_reason{DXP_LOST_NONE};

void dxp_set_notify(DxpNotify notify) { notify_function.store(notify); }

static void notify(i32 kind, u32 generation) {
    DxpNotify f = notify_function.load();
    if (f) f(kind, generation);
}

void dxp_notify_event(i32 kind) { notify(kind, 0); }

static void note_lost(u32 generation, u32 reason) {
    // The first reason found stands: a failed send comes before the receive
    // error it causes.
    u32 none = DXP_LOST_NONE;
    if (lost_generation.load() != generation) {
        lost_generation.store(generation);
        lost_reason.store(reason);
    } else {
        lost_reason.compare_exchange_strong(none, reason);
    }
}

u32 dxp_lost_reason(u32 generation) {
    return lost_generation.load() == generation ? lost_reason.load() : (u32)DXP_LOST_NONE;
}

// What storing a byte gave, other than a full ring: true to go on.
static bool finish_store(OsSocket* s, int r, u32 generation) {
    if (r > 0) {
        notify(r, generation);
        return true;
    }
    if (r == DXP_FRAME_PARTIAL) return true;
    // The GUI thread says why, in the pane and the log, when it handles the
    // end of the connection.
    note_lost(generation, r == DXP_FRAME_TOO_LONG ? DXP_LOST_TOO_LONG : DXP_LOST_BAD_HEADER);
    os_socket_shutdown(s, true);
    return false;
}

// Stores one received byte, waiting while the ring is full of messages the
// GUI thread has not taken yet. False when the connection ends meanwhile.
static bool store_byte(OsSocket* s, u8 byte, u32 generation) {
    for (;;) {
        int r = dxp_framer_store(&framer, byte);
        if (r != DXP_FRAME_FULL) return finish_store(s, r, generation);
        if (closing.load() || broken.load()) return false;
        // The reader may have taken a message before it could see the flag.
        // This exchange and the reader's after its take change one variable,
        // so one of them comes first: either the reader finds the flag set
        // and sets the event, or the store below finds the room its take made.
        writer_waiting.exchange(true);
        r = dxp_framer_store(&framer, byte);
        if (r == DXP_FRAME_FULL) os_event_wait(&room_event, 100);
        writer_waiting.store(false);
        if (r != DXP_FRAME_FULL) return finish_store(s, r, generation);
    }
}

struct ReceiveStart {
    OsSocket sock;
    u32 generation;
};
static ReceiveStart receive_start;

static void receive_loop(OsSocket s, u32 generation);

static void receive_thread_proc(void* arg) {
    const ReceiveStart start = *(const ReceiveStart*)arg;
    receive_loop(start.sock, start.generation);
}

static bool receive_thread_runs() { return receive_thread.handle != 0; }

static void join_receive_thread() {
    if (receive_thread_runs()) os_thread_join(&receive_thread);
}

static void receive_loop(OsSocket s, u32 generation) {
    // Every receive costs a call into the system: a peer that floods is
    // read a few kilobytes at a time.
    u8 chunk[4096];
    for (;;) {
        // Not a receive that blocks for ever: a shutdown from another thread
        // does not wake one on every platform.
        int ready = os_socket_wait_readable(&s, 100);
        if (closing.load() || broken.load()) break;
        if (ready == 0) continue;
        int64_t n = ready < 0 ? -1 : os_socket_recv(&s, chunk, sizeof chunk);
        if (n <= 0) {
            note_lost(generation, n == 0 ? DXP_LOST_PEER_CLOSED : DXP_LOST_RECEIVE_ERROR);
            break;
        }
        bool ok = true;
        for (int64_t i = 0; i < n && ok; ++i) ok = store_byte(&s, chunk[i], generation);
        if (!ok || closing.load()) break;
    }
    // Posted after every message of the connection, so those are handled first.
    if (!closing.load()) notify(DXP_CONNECTIONLOST, generation);
}

static bool room_event_ready() {
    static bool ready = os_event_create(&room_event, false, false) == OS_EVENT_OK;
    return ready;
}

// Under connection_mutex, with no connection: makes `peer` the connection.
// `announce` is the event to post before the first message event.
static u32 install_connection(OsSocket peer, i32 announce) {
    join_receive_thread();
    dxp_framer_reset(&framer);
    os_event_reset(&room_event);
    closing.store(false);
    broken.store(false);
    os_socket_set_send_timeout(&peer, dxp_send_timeout_ms);
    sock = peer;
    u32 generation = next_generation.fetch_add(1);
    if (generation == 0) generation = next_generation.fetch_add(1);
    lost_generation.store(generation);
    lost_reason.store(DXP_LOST_NONE);
    live_generation.store(generation);
    if (announce) notify(announce, generation);
    // The thread copies its start before os_thread_create returns.
    receive_start = ReceiveStart{peer, generation};
    if (os_thread_create(&receive_thread, receive_thread_proc, &receive_start, 0) != OS_THREAD_OK) {
        // No receiver: the connection is lost at once, as a failed receive.
        note_lost(generation, DXP_LOST_RECEIVE_ERROR);
        notify(DXP_CONNECTIONLOST, generation);
    }
    return generation;
}

int dxp_connect(const char* host) {
    if (!room_event_ready() || !host || !host[0]) return 1;
    // Listening, or a connection under way (whose listening socket server
    // mode holds while it lasts): nothing to wait for.
    if (dxp_connection_state.load() != CONNECTION_IDLE) return DXP_CONNECT_REFUSED;
    std::lock_guard<std::mutex> listening(dxp_listen_mutex);
    std::lock_guard<std::mutex> lock(connection_mutex);
    if (os_socket_is_open(&sock)) return DXP_CONNECT_REFUSED;
    OsSocket peer;
    if (os_tcp_connect(host, dxp_port, dxp_connect_timeout_ms, &peer) != OS_SOCKET_OK) return 1;
    install_connection(peer, 0);
    return 0;
}

int dxp_accept_connection(OsSocket peer) {
    if (!room_event_ready()) {
        os_socket_close(&peer);
        return 1;
    }
    std::lock_guard<std::mutex> lock(connection_mutex);
    u32 listening = CONNECTION_LISTENING;
    // The user may have stopped listening a moment ago: then nobody wants
    // this peer.
    if (os_socket_is_open(&sock) || !dxp_connection_state.compare_exchange_strong(listening, CONNECTION_ESTABLISHED)) {
        os_socket_close(&peer);
        return 1;
    }
    install_connection(peer, DXP_EVENT_CONNECTED);
    return 0;
}

void dxp_close() {
    std::lock_guard<std::mutex> lock(connection_mutex);
    live_generation.store(0);
    if (!os_socket_is_open(&sock)) {
        join_receive_thread();
        return;
    }
    closing.store(true);
    os_socket_shutdown(&sock, true);
    os_event_set(&room_event);
    join_receive_thread();
    os_socket_close(&sock);
    dxp_framer_reset(&framer);
}

bool dxp_connection_in_use() {
    const u32 generation = live_generation.load();
    return generation != 0 && !broken.load() && dxp_lost_reason(generation) == DXP_LOST_NONE;
}

bool dxp_connected() {
    std::lock_guard<std::mutex> lock(connection_mutex);
    return os_socket_is_open(&sock) && live_generation.load() != 0;
}

int dxp_send_message(const DxpMessage* message, char* text) {
    int length = dxp_encode_message(message, text);
    std::lock_guard<std::mutex> lock(connection_mutex);
    if (!os_socket_is_open(&sock) || live_generation.load() == 0 || broken.load()) return 1;
    size_t count = (size_t)length + 1;
    size_t sent = 0;
    while (sent < count) {
        int64_t n = os_socket_send(&sock, text + sent, count - sent);
        if (n <= 0) {
            // The receive thread wakes from the shutdown and reports the loss.
            note_lost(live_generation.load(), DXP_LOST_SEND_FAILED);
            broken.store(true);
            os_socket_shutdown(&sock, true);
            os_event_set(&room_event);
            return 1;
        }
        sent += (size_t)n;
    }
    return 0;
}

int dxp_parse_message(DxpMessage* message, char* line) {
    dxp_clear_message(message);
    line[0] = 0;
    if (live_generation.load() == 0) return -1;
    int n = dxp_framer_take(&framer, line);
    if (n < 0) return -1;
    if (writer_waiting.exchange(false) && room_event_ready()) os_event_set(&room_event);
    dxp_decode_message(line, message);
    return n;
}

u32 dxp_message_waiting() {
    const u32 generation = live_generation.load();
    return generation != 0 && dxp_framer_has_message(&framer) ? generation : 0;
}

bool dxp_event_is_current(i32 kind, u32 generation) {
    if (kind > DXP_CONNECTIONLOST) return kind != DXP_EVENT_CONNECTED || generation == live_generation.load();
    return generation != 0 && generation == live_generation.load();
}
