/*
 * Runs TCP connections over the loopback address, with listener, client and server all on the
 * test's one thread. The first test follows a connection from listening to the failure of a send
 * after the peer has closed; the second covers listens and connects that must fail.
 */
#include "os/socket.h"

#include <gtest/gtest.h>

#include <cstring>

TEST(Socket, ConnectSendReceiveAndEnd) {
    OsSocket listener, client, server;
    // Port 0 lets the system pick a free port, which is then asked for, so no fixed number can
    // clash.
    ASSERT_EQ(os_tcp_listen(0, &listener), OS_SOCKET_OK);
    uint16_t port = os_socket_local_port(&listener);
    ASSERT_NE(port, 0);
    EXPECT_EQ(os_tcp_accept(&listener, 50, &server), OS_SOCKET_TIMEOUT) << "nobody came";
    EXPECT_FALSE(os_socket_is_open(&server));
    // Connecting before accepting works on one thread because the system completes the handshake
    // for a listening socket and queues the connection.
    ASSERT_EQ(os_tcp_connect("127.0.0.1", port, 2000, &client), OS_SOCKET_OK);
    ASSERT_EQ(os_tcp_accept(&listener, 2000, &server), OS_SOCKET_OK);
    ASSERT_EQ(os_socket_set_send_timeout(&client, 1000), OS_SOCKET_OK);

    EXPECT_EQ(os_socket_wait_readable(&server, 20), 0);
    // Four bytes include the closing NUL, which EXPECT_STREQ needs in the buffer.
    ASSERT_EQ(os_socket_send(&client, "abc", 4), 4);
    ASSERT_EQ(os_socket_wait_readable(&server, 2000), 1);
    char buffer[16];
    ASSERT_EQ(os_socket_recv(&server, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "abc");

    os_socket_shutdown(&client, false);
    ASSERT_EQ(os_socket_wait_readable(&server, 2000), 1);
    EXPECT_EQ(os_socket_recv(&server, buffer, sizeof buffer), 0) << "the end of the stream";
    os_socket_close(&client);
    // Sending to a peer that has gone fails without a signal ending the test.
    for (int i = 0; i < 100 && os_socket_send(&server, "x", 1) > 0; ++i) {
    }
    EXPECT_EQ(os_socket_send(&server, "x", 1), -1);
    os_socket_close(&server);
    os_socket_close(&listener);
    EXPECT_FALSE(os_socket_is_open(&listener));
}

TEST(Socket, APortInUseAndANameThatDoesNotResolveFail) {
    OsSocket a, b, c;
    ASSERT_EQ(os_tcp_listen(0, &a), OS_SOCKET_OK);
    EXPECT_EQ(os_tcp_listen(os_socket_local_port(&a), &b), OS_SOCKET_FAILED);
    // The .invalid top-level domain is reserved and never resolves.
    EXPECT_EQ(os_tcp_connect("no.such.host.invalid", 27531, 1000, &c), OS_SOCKET_FAILED);
    EXPECT_EQ(os_tcp_connect(nullptr, 27531, 1000, &c), OS_SOCKET_FAILED);
    // Taken while the socket is still open, for the connect after the close.
    uint16_t port = os_socket_local_port(&a);
    os_socket_close(&a);
    // Nobody listens there now: refused, not a time-out.
    EXPECT_EQ(os_tcp_connect("127.0.0.1", port, 2000, &c), OS_SOCKET_FAILED);
}
