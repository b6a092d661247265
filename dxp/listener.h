// The connection thread: it sleeps until woken, then, while the state is
// CONNECTION_LISTENING, listens for a peer; in server mode it starts
// listening by itself when woken in CONNECTION_IDLE. When the port cannot be
// listened on it returns to CONNECTION_IDLE. In server mode it keeps its
// listening socket while a connection is in use and closes at once the
// connection of any other peer that comes meanwhile. It tells the GUI thread what
// happened through the notify function, never by writing a window.
#pragma once
#include "base/board.h"

// 0, or 1 when the thread could not be started.
int dxp_start_listen_thread();
// Tests only: ends the thread.
void dxp_stop_listen_thread();
// Sets the thread's event.
void dxp_wake_listen_thread();
// "Terminate connection": idle first, so that a listening attempt cannot
// establish a connection behind the close; then the connection and the
// listening socket that server mode keeps are closed, so the port refuses
// peers at once.
void dxp_terminate();
// "Wait for DXP connection", and server mode after a lost connection.
void dxp_start_listening();
