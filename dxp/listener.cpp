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
// In server mode the listening socket outlives each connection, so that a
// peer that connects again at once, before the program listens anew, waits
// in its queue: closed and opened again, a listener let such a peer in
// under Wine, on a loaded machine, without the program ever accepting it,
// and reset it later.
static OsSocket kept_listener = OS_NO_SOCKET;

static bool still_listening() {
    return !stop_requested.load() && dxp_connection_state.load() == CONNECTION_LISTENING;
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
            if (dxp_server_mode) {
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

void dxp_start_listening() {
    dxp_connection_state.store(CONNECTION_LISTENING);
    dxp_wake_listen_thread();
}
