/*
 * Implements blocking TCP sockets over IPv4, with poll putting the time limit on accepting,
 * connecting and waiting for data. Listening, accepting and connecting empty the caller's record
 * first and fill it only on success, so a failed call leaves nothing to close. Waits, sends and
 * receives start again when a signal interrupts them. Closing empties the record, which makes a
 * second close harmless.
 */
#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "os/socket.h"

static int fd_of(const OsSocket* s) { return (int)s->handle; }

bool os_socket_is_open(const OsSocket* socket) { return socket->handle >= 0; }

// Sends small writes at once instead of holding them back until earlier data is acknowledged. The
// result is ignored because the connection works without it.
static void set_nodelay(int fd) {
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
}

int os_tcp_listen(uint16_t port, OsSocket* listener, int backlog) {
    *listener = OS_NO_SOCKET;
    int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, IPPROTO_TCP);
    if (fd < 0) return OS_SOCKET_FAILED;
    // A port in TIME_WAIT from the last connection may be listened on again;
    // a port that a live listener holds still fails to bind.
    int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    a.sin_port = htons(port);
    if (bind(fd, (sockaddr*)&a, sizeof a) != 0 || listen(fd, backlog > 0 ? backlog : SOMAXCONN) != 0) {
        close(fd);
        return OS_SOCKET_FAILED;
    }
    listener->handle = fd;
    return OS_SOCKET_OK;
}

// After listening on port 0, this is how the caller learns which port the system picked.
uint16_t os_socket_local_port(const OsSocket* socket) {
    sockaddr_in a{};
    socklen_t len = sizeof a;
    if (socket->handle < 0 || getsockname(fd_of(socket), (sockaddr*)&a, &len) != 0) return 0;
    return ntohs(a.sin_port);
}

// 1 readable (or writable), 0 time-out, -1 error.
static int wait_fd(int fd, short events, uint32_t timeout_ms) {
    // A limit above INT_MAX turns negative in the cast below, and poll takes a negative limit as
    // waiting without end.
    pollfd p{fd, events, 0};
    for (;;) {
        int r = poll(&p, 1, (int)timeout_ms);
        if (r < 0 && errno == EINTR) continue;
        // poll also reports errors and hang-ups that were not asked for, so 1 means the next call
        // has something to report, not that it will succeed.
        return r < 0 ? -1 : (r == 0 ? 0 : 1);
    }
}

int os_tcp_accept(OsSocket* listener, uint32_t timeout_ms, OsSocket* peer) {
    *peer = OS_NO_SOCKET;
    if (listener->handle < 0) return OS_SOCKET_FAILED;
    int w = wait_fd(fd_of(listener), POLLIN, timeout_ms);
    if (w == 0) return OS_SOCKET_TIMEOUT;
    if (w < 0) return OS_SOCKET_FAILED;
    int fd = accept4(fd_of(listener), nullptr, nullptr, SOCK_CLOEXEC);
    // An accept that was interrupted or found nobody says nothing against the listener, so it is
    // reported as a time-out and the caller can simply ask again.
    if (fd < 0) return errno == EAGAIN || errno == EINTR ? OS_SOCKET_TIMEOUT : OS_SOCKET_FAILED;
    set_nodelay(fd);
    peer->handle = fd;
    return OS_SOCKET_OK;
}

int os_tcp_connect(const char* host, uint16_t port, uint32_t timeout_ms, OsSocket* out, int receive_buffer) {
    *out = OS_NO_SOCKET;
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_protocol = IPPROTO_TCP;
    // Room for the longest port, the five digits of 65535, and the terminator.
    char service[8];
    snprintf(service, sizeof service, "%u", (unsigned)port);
    addrinfo* list = nullptr;
    if (!host || getaddrinfo(host, service, &hints, &list) != 0 || !list) return OS_SOCKET_FAILED;
    int fd = socket(list->ai_family, list->ai_socktype | SOCK_CLOEXEC, list->ai_protocol);
    int result = OS_SOCKET_FAILED;
    if (fd >= 0) {
        // Must come before connect: the handshake settles the TCP window scale from the buffer
        // size.
        if (receive_buffer > 0) setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &receive_buffer, sizeof receive_buffer);
        int flags = fcntl(fd, F_GETFL, 0);
        // Non-blocking for the handshake only, so that poll can bound it; a blocking connect would
        // wait as long as the system likes. The old flags return on success, since later sends and
        // receives rely on blocking.
        fcntl(fd, F_SETFL, flags | O_NONBLOCK);
        int r = connect(fd, list->ai_addr, list->ai_addrlen);
        if (r == 0) {
            result = OS_SOCKET_OK;
        } else if (errno == EINPROGRESS) {
            int w = wait_fd(fd, POLLOUT, timeout_ms);
            // Writable only means that the attempt has ended, and a refused connection wakes the
            // poll as well. SO_ERROR tells which it was.
            int err = 0;
            socklen_t len = sizeof err;
            if (w == 0)
                result = OS_SOCKET_TIMEOUT;
            else if (w > 0 && getsockopt(fd, SOL_SOCKET, SO_ERROR, &err, &len) == 0 && err == 0)
                result = OS_SOCKET_OK;
        }
        if (result == OS_SOCKET_OK) {
            fcntl(fd, F_SETFL, flags);
            set_nodelay(fd);
            out->handle = fd;
        } else {
            close(fd);
        }
    }
    freeaddrinfo(list);
    return result;
}

int os_socket_set_send_timeout(OsSocket* socket, uint32_t timeout_ms) {
    // Split into seconds and microseconds: 2500 ms becomes 2 s and 500000 us. A limit of 0 means
    // no limit to the system.
    timeval t{(time_t)(timeout_ms / 1000), (suseconds_t)((timeout_ms % 1000) * 1000)};
    return setsockopt(fd_of(socket), SOL_SOCKET, SO_SNDTIMEO, &t, sizeof t) == 0 ? OS_SOCKET_OK
                                                                                : OS_SOCKET_FAILED;
}

// May take fewer bytes than count, so the caller must send the rest itself. MSG_NOSIGNAL turns the
// SIGPIPE of a lost peer, which would end the process by default, into an ordinary error.
int64_t os_socket_send(OsSocket* socket, const void* data, size_t count) {
    if (socket->handle < 0) return -1;
    for (;;) {
        ssize_t n = send(fd_of(socket), data, count, MSG_NOSIGNAL);
        if (n < 0 && errno == EINTR) continue;
        return n <= 0 ? -1 : (int64_t)n;
    }
}

int os_socket_wait_readable(OsSocket* socket, uint32_t timeout_ms) {
    if (socket->handle < 0) return -1;
    return wait_fd(fd_of(socket), POLLIN, timeout_ms);
}

int64_t os_socket_recv(OsSocket* socket, void* buffer, size_t size) {
    if (socket->handle < 0) return -1;
    for (;;) {
        ssize_t n = recv(fd_of(socket), buffer, size, 0);
        if (n < 0 && errno == EINTR) continue;
        // Unlike in a send, zero is passed on, because it marks the end of the stream.
        return n < 0 ? -1 : (int64_t)n;
    }
}

// The descriptor stays open, so a close must still follow.
void os_socket_shutdown(OsSocket* socket, bool both) {
    if (socket->handle >= 0) shutdown(fd_of(socket), both ? SHUT_RDWR : SHUT_WR);
}

void os_socket_close(OsSocket* socket) {
    if (socket->handle >= 0) close(fd_of(socket));
    socket->handle = -1;
}
