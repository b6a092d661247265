#include "dxp/listener.h"

#include <atomic>
#include <mutex>

#include "app/paths/paths.h"
#include "base/log.h"
#include "dxp/connection.h"
#include "dxp/connection_internal.h"
#include "os/clock.h"
#include "os/event.h"
#include "os/socket.h"
#include "os/thread.h"

static OsEvent listen_event;
// Lives as long as the process; it is never joined but by tests.
static OsThread listen_thread;
static std::atomic<bool> stop_requested{false};
// Set by Terminate, cleared when listening is asked for: a wake that comes
// late must not start listening again behind the user's Terminate, and
// listening under way ends for it whatever the state says.
static std::atomic<bool> terminated{false};
// In server mode the listening socket outlives each connection, so that a
// peer that connects again at once, before the program listens anew, waits
// in its queue: closed and opened again, a listener let such a peer in
// under Wine, on a loaded machine, without the program ever accepting it,
// and reset it later. It is closed whenever the program stops listening
// for good (Terminate, the end of a match), so that the port refuses peers
// while nobody will take them. Guarded by dxp_listen_mutex.
static OsSocket kept_listener = OS_NO_SOCKET;

// A peer that closes and connects again at once may be seen connecting
// before its close is: so long it may wait for the connection in use to end.
constexpr u32 TURN_AWAY_GRACE_MS = 500;

static bool still_listening() {
    return !stop_requested.load() && !terminated.load() && dxp_connection_state.load() == CONNECTION_LISTENING;
}

static bool still_connected() {
    return !stop_requested.load() && !terminated.load() && dxp_connection_state.load() == CONNECTION_ESTABLISHED;
}

// Looked at again before each accept: the connection in use may end while
// peers are turned away (its peer gone, to connect again at once), and the
// peers still queued then wait for the listening that follows.
static void turn_away_waiting_peers() {
    OsSocket peer;
    while (still_connected() && dxp_connection_in_use() && os_tcp_accept(&kept_listener, 0, &peer) == OS_SOCKET_OK) {
        log_printf("DamExchange: a peer connected while a connection is in use; its connection is closed\n");
        os_socket_close(&peer);
    }
}

// Under dxp_listen_mutex, after server mode took a peer: while its
// connection is in use, another peer that connects is closed at once,
// rather than left in the queue without a word for as long as the game
// lasts. Once the connection has ended, peers stay queued for the
// listening that follows. Returns when the state leaves
// CONNECTION_ESTABLISHED; the socket is closed unless listening goes on.
static void turn_away_while_in_use() {
    while (still_connected() && os_socket_is_open(&kept_listener)) {
        if (!dxp_connection_in_use()) {
            os_sleep_ms(10);
            continue;
        }
        const int ready = os_socket_wait_readable(&kept_listener, DXP_LISTEN_PAUSE_MS);
        if (ready < 0) os_socket_close(&kept_listener);
        if (ready <= 0) continue;
        const u32 start = os_tick_ms();
        while (still_connected() && dxp_connection_in_use() && os_tick_ms() - start < TURN_AWAY_GRACE_MS)
            os_sleep_ms(10);
        if (still_connected() && dxp_connection_in_use()) turn_away_waiting_peers();
    }
    if (!still_listening()) os_socket_close(&kept_listener);
}

// Listens until a peer becomes the connection or the state changes. One
// listening socket serves the whole time, so a peer is never refused between
// two attempts; the state is looked at every 100 ms. A port that cannot be
// listened on ends listening at once: trying again would only say nothing
// while the state claimed to listen.
static void listen_while_wanted() {
    bool connected = false;
    bool failed = false;
    {
        std::lock_guard<std::mutex> hold(dxp_listen_mutex);
        OsSocket listener = kept_listener;
        kept_listener = OS_NO_SOCKET;
        if (still_listening() && !os_socket_is_open(&listener) && os_tcp_listen(dxp_port, &listener) != OS_SOCKET_OK)
            failed = true;
        else
            dxp_notify_event(DXP_EVENT_LISTENING);
        while (!failed && still_listening() && !connected) {
            // A listener whose accept failed is opened anew.
            if (!os_socket_is_open(&listener) && os_tcp_listen(dxp_port, &listener) != OS_SOCKET_OK) {
                failed = true;
                break;
            }
            OsSocket peer;
            int r = os_tcp_accept(&listener, 100, &peer);
            if (r == OS_SOCKET_OK)
                connected = dxp_accept_connection(peer) == 0;
            else if (r == OS_SOCKET_FAILED)
                os_socket_close(&listener);
        }
        if (connected && dxp_server_mode)
            kept_listener = listener;
        else
            os_socket_close(&listener);
        if (connected) turn_away_while_in_use();
    }
    if (failed) {
        log_printf("DamExchange: cannot listen on port %u\n", (unsigned)dxp_port);
        u32 listening = CONNECTION_LISTENING;
        dxp_connection_state.compare_exchange_strong(listening, CONNECTION_IDLE);
        dxp_notify_event(DXP_EVENT_LISTEN_FAILED);
        return;
    }
    if (!connected) dxp_notify_event(DXP_EVENT_LISTEN_ENDED);
}

static void listen_thread_loop(void*) {
    while (!stop_requested.load()) {
        os_event_wait(&listen_event, OS_WAIT_INFINITE);
        if (stop_requested.load()) break;
        switch (dxp_connection_state.load()) {
        case CONNECTION_IDLE:
            if (dxp_server_mode && !terminated.load()) {
                u32 idle = CONNECTION_IDLE;
                if (dxp_connection_state.compare_exchange_strong(idle, CONNECTION_LISTENING)) {
                    dxp_notify_event(DXP_EVENT_STATE_CHANGED);
                    os_event_set(&listen_event);
                }
            }
            break;
        case CONNECTION_LISTENING: listen_while_wanted(); break;
        default: break;
        }
    }
}

int dxp_start_listen_thread() {
    if (listen_thread.handle) return 0;
    if (!listen_event.impl && os_event_create(&listen_event, false, false) != OS_EVENT_OK) return 1;
    stop_requested.store(false);
    terminated.store(false);
    return os_thread_create(&listen_thread, listen_thread_loop, nullptr, 0) == OS_THREAD_OK ? 0 : 1;
}

void dxp_stop_listen_thread() {
    if (!listen_thread.handle) return;
    stop_requested.store(true);
    os_event_set(&listen_event);
    os_thread_join(&listen_thread);
    os_socket_close(&kept_listener);
}

void dxp_wake_listen_thread() {
    if (listen_event.impl) os_event_set(&listen_event);
}

void dxp_terminate() {
    terminated.store(true);
    dxp_connection_state.store(CONNECTION_IDLE);
    {
        // The connection thread lets go of the socket within one wait.
        std::lock_guard<std::mutex> hold(dxp_listen_mutex);
        os_socket_close(&kept_listener);
        // A wake taken just before Terminate may have set listening again.
        dxp_connection_state.store(CONNECTION_IDLE);
    }
    dxp_close();
}

void dxp_start_listening() {
    terminated.store(false);
    dxp_connection_state.store(CONNECTION_LISTENING);
    dxp_wake_listen_thread();
}
