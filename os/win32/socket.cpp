/*
 * Offers blocking IPv4 TCP sockets over Winsock, with time limits on accepting, connecting and
 * waiting for data. An OsSocket holds the socket as an integer, and -1 stands for no socket.
 * Listening and connecting start Winsock first; the other calls work on a socket that one of
 * these, or an accept, has filled in. Each of the three clears its output socket before anything
 * can fail, so a failed call leaves -1 there.
 */
#include <winsock2.h>
#include <ws2tcpip.h>

#include <cstdio>

#include "os/socket.h"

static SOCKET sock_of(const OsSocket* s) { return (SOCKET)s->handle; }

// Winsock 2.2 once for the process; the process exit cleans it up.
static bool winsock_started() {
    // A local static is set once even when several threads arrive together; a failed start is
    // remembered, not tried again.
    static const bool started = [] {
        WSADATA data;
        return WSAStartup(MAKEWORD(2, 2), &data) == 0;
    }();
    return started;
}

bool os_socket_is_open(const OsSocket* socket) { return socket->handle != -1; }

// Turns off Nagle's algorithm so that small messages leave at once. The result is ignored because
// the connection works without it.
static void set_nodelay(SOCKET s) {
    BOOL one = TRUE;
    setsockopt(s, IPPROTO_TCP, TCP_NODELAY, (const char*)&one, sizeof one);
}

int os_tcp_listen(uint16_t port, OsSocket* listener, int backlog) {
    *listener = OS_NO_SOCKET;
    if (!winsock_started()) return OS_SOCKET_FAILED;
    SOCKET s = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (s == INVALID_SOCKET) return OS_SOCKET_FAILED;
    // No other program may bind the port beside us while we listen.
    BOOL one = TRUE;
    // The option has to be set before bind to have an effect.
    setsockopt(s, SOL_SOCKET, SO_EXCLUSIVEADDRUSE, (const char*)&one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (bind(s, (sockaddr*)&a, sizeof a) != 0 || listen(s, backlog > 0 ? backlog : SOMAXCONN) != 0) {
        closesocket(s);
        return OS_SOCKET_FAILED;
    }
    listener->handle = (intptr_t)s;
    return OS_SOCKET_OK;
}

// Gives the port in host byte order, or 0 on failure. After listening on port 0 this tells which
// port the system chose.
uint16_t os_socket_local_port(const OsSocket* socket) {
    sockaddr_in a{};
    int len = sizeof a;
    if (socket->handle == -1 || getsockname(sock_of(socket), (sockaddr*)&a, &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// Splits milliseconds into seconds and microseconds: 2500 becomes 2 s and 500000 us.
static timeval timeval_of(uint32_t ms) { return timeval{(long)(ms / 1000), (long)((ms % 1000) * 1000)}; }

int os_tcp_accept(OsSocket* listener, uint32_t timeout_ms, OsSocket* peer) {
    *peer = OS_NO_SOCKET;
    if (listener->handle == -1) return OS_SOCKET_FAILED;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sock_of(listener), &readable);
    timeval t = timeval_of(timeout_ms);
    // Winsock ignores the first argument of select. The wait comes before accept because accept
    // has no time limit of its own.
    int r = select(0, &readable, nullptr, nullptr, &t);
    if (r == 0) return OS_SOCKET_TIMEOUT;
    if (r < 0) return OS_SOCKET_FAILED;
    SOCKET s = accept(sock_of(listener), nullptr, nullptr);
    if (s == INVALID_SOCKET) return WSAGetLastError() == WSAEWOULDBLOCK ? OS_SOCKET_TIMEOUT : OS_SOCKET_FAILED;
    set_nodelay(s);
    peer->handle = (intptr_t)s;
    return OS_SOCKET_OK;
}

// The time limit covers the connect only; the name lookup before it can take longer.
int os_tcp_connect(const char* host, uint16_t port, uint32_t timeout_ms, OsSocket* out, int receive_buffer) {
    *out = OS_NO_SOCKET;
    if (!host || !winsock_started()) return OS_SOCKET_FAILED;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // The longest port text, 65535, needs 6 bytes with its terminator.
    char service[8];
    snprintf(service, sizeof service, "%u", (unsigned)port);
    addrinfo* list = nullptr;
    if (getaddrinfo(host, service, &hints, &list) != 0 || !list) return OS_SOCKET_FAILED;
    SOCKET s = socket(list->ai_family, list->ai_socktype, list->ai_protocol);
    int result = OS_SOCKET_FAILED;
    if (s != INVALID_SOCKET) {
        // The receive buffer is set before connect because TCP agrees on window scaling during the
        // handshake.
        if (receive_buffer > 0)
            setsockopt(s, SOL_SOCKET, SO_RCVBUF, (const char*)&receive_buffer, sizeof receive_buffer);
        // A nonblocking connect returns at once, which leaves the waiting to select and its time
        // limit.
        u_long nonblocking = 1;
        ioctlsocket(s, FIONBIO, &nonblocking);
        if (connect(s, list->ai_addr, (int)list->ai_addrlen) == 0) {
            result = OS_SOCKET_OK;
        } else if (WSAGetLastError() == WSAEWOULDBLOCK) {
            // A refused connect shows in the exception set, a made one as writable.
            fd_set writable, failed;
            FD_ZERO(&writable);
            FD_ZERO(&failed);
            FD_SET(s, &writable);
            FD_SET(s, &failed);
            timeval t = timeval_of(timeout_ms);
            int r = select(0, nullptr, &writable, &failed, &t);
            if (r == 0)
                result = OS_SOCKET_TIMEOUT;
            else if (r > 0 && FD_ISSET(s, &writable) && !FD_ISSET(s, &failed))
                result = OS_SOCKET_OK;
        }
        if (result == OS_SOCKET_OK) {
            // Back to blocking mode, so that later sends and receives wait instead of failing with
            // WSAEWOULDBLOCK.
            u_long blocking = 0;
            ioctlsocket(s, FIONBIO, &blocking);
            set_nodelay(s);
            out->handle = (intptr_t)s;
        } else {
            closesocket(s);
        }
    }
    freeaddrinfo(list);
    return result;
}

int os_socket_set_send_timeout(OsSocket* socket, uint32_t timeout_ms) {
    DWORD ms = timeout_ms;
    return setsockopt(sock_of(socket), SOL_SOCKET, SO_SNDTIMEO, (const char*)&ms, sizeof ms) == 0
               ? OS_SOCKET_OK
               : OS_SOCKET_FAILED;
}

// May send fewer bytes than asked and returns how many it took, so the caller has to send the
// rest. The length is capped because send takes an int.
int64_t os_socket_send(OsSocket* socket, const void* data, size_t count) {
    if (socket->handle == -1) return -1;
    int n = send(sock_of(socket), (const char*)data, count > 0x7fffffff ? 0x7fffffff : (int)count, 0);
    return n <= 0 ? -1 : (int64_t)n;
}

// Gives 1 when a receive would not block, 0 on timeout and -1 on failure. A connection closed by
// the peer also counts as readable.
int os_socket_wait_readable(OsSocket* socket, uint32_t timeout_ms) {
    if (socket->handle == -1) return -1;
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(sock_of(socket), &readable);
    timeval t = timeval_of(timeout_ms);
    int r = select(0, &readable, nullptr, nullptr, &t);
    return r < 0 ? -1 : (r == 0 ? 0 : 1);
}

// A result of 0 means the peer has closed its sending side, provided size is not 0; -1 is an
// error.
int64_t os_socket_recv(OsSocket* socket, void* buffer, size_t size) {
    if (socket->handle == -1) return -1;
    int n = recv(sock_of(socket), (char*)buffer, size > 0x7fffffff ? 0x7fffffff : (int)size, 0);
    return n < 0 ? -1 : (int64_t)n;
}

// With both false only sending ends, and data from the peer can still be read.
void os_socket_shutdown(OsSocket* socket, bool both) {
    if (socket->handle != -1) shutdown(sock_of(socket), both ? SD_BOTH : SD_SEND);
}

void os_socket_close(OsSocket* socket) {
    if (socket->handle != -1) closesocket(sock_of(socket));
    // Setting -1 makes a second close do nothing.
    socket->handle = -1;
}
