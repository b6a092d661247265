// What the engine's searches ask of DamExchange play: the engine's move (or
// the end of the game) and the search's lines for the peer. There is no
// DamExchange game flow in the program yet, so nothing is sent.
#pragma once
#include "engine/capture_path.h"

// Sends the engine's move (or the game end); 0 when a move was sent and the
// game goes on. `from` and `to` are one-square boards of the mover's colour.
int dxp_send_move_or_gameend(u64 from, u64 to, const CapturePath* paths, int captured, int capture_index);
// Sends the running search's line to the peer (periodic) or the final one.
void dxp_send_search_info(int periodic);
