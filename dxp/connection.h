// The one DamExchange connection: made by connecting to a host or by the
// connection thread's listening, a receive thread that cuts the stream into
// messages and tells the GUI thread of each through a notify function that
// never blocks, sending with a time limit, and closing. Every event carries
// the generation of its connection, so that events of a connection this side
// has closed are dropped.
#pragma once
#include <atomic>

#include "dxp/message.h"

constexpr u16 DXP_PORT = 27531;
constexpr u32 DXP_CONNECT_TIMEOUT_MS = 10000;
constexpr u32 DXP_SEND_TIMEOUT_MS = 10000;
// A listening attempt lasts this long, then the next follows after a pause.
constexpr u32 DXP_LISTEN_ATTEMPT_MS = 1000;
constexpr u32 DXP_LISTEN_PAUSE_MS = 100;

enum DxpConnectionState : u32 {
    CONNECTION_IDLE = 0,
    CONNECTION_LISTENING = 1,
    CONNECTION_ESTABLISHED = 2,
};

// The connection thread's events, beside the message kinds 1 to 8 and
// DXP_CONNECTIONLOST: it writes no window itself.
constexpr i32 DXP_EVENT_LISTENING = 101;      // listening started
constexpr i32 DXP_EVENT_CONNECTED = 102;      // a peer was accepted
constexpr i32 DXP_EVENT_LISTEN_ENDED = 103;   // listening stopped without a peer
constexpr i32 DXP_EVENT_STATE_CHANGED = 104;  // the state changed by itself (server mode)
constexpr i32 DXP_EVENT_LISTEN_FAILED = 105;  // the port could not be listened on: idle again

// Why the connection ended, for the line that says so.
enum DxpLostReason : u32 {
    DXP_LOST_NONE = 0,
    DXP_LOST_PEER_CLOSED = 1,
    DXP_LOST_RECEIVE_ERROR = 2,
    DXP_LOST_TOO_LONG = 3,     // more than DXP_MAX_LINE characters without a NUL
    DXP_LOST_BAD_HEADER = 4,   // an empty message, or a header letter of no kind
    DXP_LOST_SEND_FAILED = 5,  // a send failed or did not finish within its time
};

// Written by the GUI thread and the connection thread.
extern std::atomic<u32> dxp_connection_state;
// Connect and listen use this port; tests and tools choose another. Tests
// shorten the time limits too.
extern u16 dxp_port;
extern u32 dxp_connect_timeout_ms;
extern u32 dxp_send_timeout_ms;

// Called from the receive and connection threads (and the GUI thread); must
// not block. On Windows it posts WM_DXP_EVENT to the frame.
typedef void (*DxpNotify)(i32 kind, u32 generation);
void dxp_set_notify(DxpNotify notify);

// GUI thread. 0 connected (the receive thread runs), 1 not (nothing is left
// open), DXP_CONNECT_REFUSED at once, without a try, unless the state is
// CONNECTION_IDLE and no connection exists; waits for a listening attempt
// under way to give up, so the two never overlap.
constexpr int DXP_CONNECT_REFUSED = 2;
int dxp_connect(const char* host);
// Ends the connection without an event; what is left of it in the ring and
// events already posted for it are dropped. Joins its receive thread.
void dxp_close();
bool dxp_connected();
// Whether the live connection goes on: neither side has ended it, and no
// send failed. Atomic reads only, for the connection thread.
bool dxp_connection_in_use();

// GUI thread: encodes into text (DXP_TEXT_SIZE bytes) and sends the message
// with its NUL. 0 sent; 1 not: no connection, or the send failed or timed
// out, in which case the connection ends with DXP_CONNECTIONLOST.
int dxp_send_message(const DxpMessage* message, char* text);
// GUI thread: the oldest complete message into line (DXP_MAX_LINE + 1 bytes)
// and decoded. Returns its length, or -1 with the empty record when there is
// none (the event was of a closed connection, or the ring was emptied).
int dxp_parse_message(DxpMessage* message, char* line);
// GUI thread: the generation of the live connection when a complete message
// of it waits in the ring, else 0.
u32 dxp_message_waiting();
// Whether an event still belongs to the live connection; events of the
// connection thread (101 and up) always do.
bool dxp_event_is_current(i32 kind, u32 generation);
// Why the connection of that generation ended (DXP_LOST_NONE while it lives).
u32 dxp_lost_reason(u32 generation);
