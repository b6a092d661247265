/*
 * Sends nothing and ignores its arguments; the 0 returned reads as a move sent.
 */
#include "app/control/dxp_link.h"

int dxp_send_move_or_gameend(u64, u64, const CapturePath*, int, int) { return 0; }

void dxp_send_search_info(int) {}
