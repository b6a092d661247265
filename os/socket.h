// TCP over IPv4: a listener that accepts with a time limit, a connect with a
// time limit, sends with a time limit and blocking receives. A socket is used
// by at most two threads at once: one receives, the other sends, shuts down
// or closes it.
#pragma once
#include <cstddef>
#include <cstdint>

struct OsSocket {
    intptr_t handle;  // -1 when none
};

constexpr OsSocket OS_NO_SOCKET = {-1};

constexpr int OS_SOCKET_OK = 0;
constexpr int OS_SOCKET_FAILED = 1;   // resolver, socket, bind, listen, connect or accept failed
constexpr int OS_SOCKET_TIMEOUT = 2;  // nothing happened within the time limit

// The networking library is started once per process by the first call of
// each of the functions below; nothing needs to clean it up.
bool os_socket_is_open(const OsSocket* socket);

// A listener on every local address at `port` (0: a free port the system
// picks), with the largest backlog unless a backlog is given. A port that
// another listener holds fails.
int os_tcp_listen(uint16_t port, OsSocket* listener, int backlog = 0);
// The port a socket is bound to, 0 when unknown.
uint16_t os_socket_local_port(const OsSocket* socket);
// Waits at most timeout_ms for a peer; OS_SOCKET_TIMEOUT when none came.
int os_tcp_accept(OsSocket* listener, uint32_t timeout_ms, OsSocket* peer);
// The first IPv4 address of `host` (a name or a dotted address), then a
// connect that gives up after timeout_ms; a receive buffer of that many bytes
// when one is given (a test's peer that reads slowly).
int os_tcp_connect(const char* host, uint16_t port, uint32_t timeout_ms, OsSocket* out, int receive_buffer = 0);
// Later sends that cannot hand over their bytes within timeout_ms fail.
int os_socket_set_send_timeout(OsSocket* socket, uint32_t timeout_ms);
// The bytes sent (at least 1), or -1 on an error or time-out. A peer that has
// gone is an error, never a signal.
int64_t os_socket_send(OsSocket* socket, const void* data, size_t count);
// 1 when a receive would not block (bytes, the end, or an error wait), 0
// after timeout_ms without, -1 on an error.
int os_socket_wait_readable(OsSocket* socket, uint32_t timeout_ms);
// The bytes received (at least 1), 0 at the end of the stream, -1 on an error.
int64_t os_socket_recv(OsSocket* socket, void* buffer, size_t size);
// Ends the sending direction; with `both` also the receiving one, which wakes
// a receive blocked in another thread.
void os_socket_shutdown(OsSocket* socket, bool both);
void os_socket_close(OsSocket* socket);
