// The DamExchange calls engine control makes. They do nothing until the
// DamExchange game flow fills the hooks.
#pragma once
#include "engine/capture_path.h"

// Sends the engine's move (or the game end); 0 when a move was sent and the
// game goes on. `from` and `to` are one-square boards of the mover's colour.
extern int (*dxp_send_move_or_gameend_hook)(u64 from, u64 to, const CapturePath* paths, int captured,
                                            int capture_index);
// Sends the running search's line to the peer (periodic) or the final one.
extern void (*dxp_send_search_info_hook)(int periodic);

int dxp_send_move_or_gameend(u64 from, u64 to, const CapturePath* paths, int captured, int capture_index);
void dxp_send_search_info(int periodic);
