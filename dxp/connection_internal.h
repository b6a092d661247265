// What the connection thread needs of the connection beyond its interface.
#pragma once
#include <mutex>

#include "base/board.h"
#include "os/socket.h"

// Held while a listening socket is open.
extern std::mutex dxp_listen_mutex;
// Makes an accepted peer the connection when the state is still
// CONNECTION_LISTENING (and sets CONNECTION_ESTABLISHED); otherwise closes it.
// 0 when it became the connection.
int dxp_accept_connection(OsSocket peer);
// Posts an event of the connection thread (kinds 101 and up).
void dxp_notify_event(i32 kind);
