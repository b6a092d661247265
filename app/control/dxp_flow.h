// DamExchange play on the GUI thread: every event of the connection (a
// message, the lost connection, the connection thread's news) is carried out
// here; after each engine move in DamExchange play the move or the game end
// is sent; the side that starts a match sends the game requests. Input from
// the peer never opens a message box: what is wrong with it goes to the
// DamExchange pane, the status bar and the program log.
#pragma once
#include "dxp/connection.h"
#include "dxp/flow_rules.h"
#include "engine/capture_path.h"

// DxpGamePhase of the current game.
extern u32 dxp_game_phase;

// A WM_DXP_EVENT: the kind and the generation of its connection. Events of a
// connection this side closed are dropped. A message event carries out the
// messages waiting in the ring, up to DXP_MESSAGES_PER_EVENT of them (more
// than the ring holds at once, fewer than a flood sends): when some still
// wait afterwards (dxp_message_waiting), the caller posts itself another.
constexpr int DXP_MESSAGES_PER_EVENT = 600;
void dxp_handle_event(i32 kind, u32 generation);
// After search_done played the engine's move in DamExchange play (from 0:
// the engine had no move): sends the move, or the game end when the game is
// decided or the move limit is reached. 0 when a move was sent.
int dxp_send_move_or_gameend(u64 from, u64 to, const CapturePath* paths, int captured, int capture_index);
// The timer's call while a normal search runs (periodic) and once when its
// result is ready: in server mode the lines of finished iterations go to the
// peer as chat.
void dxp_send_search_info(int periodic);
// The request for the next game of the match from the current position.
void dxp_send_gamereq();

// The connection thread, started once by start-up; 1 after "Cannot create
// connection thread".
int create_connection_thread();
// The frame's commands.
int connect_to_dxp_host();            // 0 connected; a failure is said
void wait_for_dxp_connection_command();
void terminate_connection_command();

// The frame's title in DamExchange play.
void dxp_title_text(char* buffer, size_t size);
