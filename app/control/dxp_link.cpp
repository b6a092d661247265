#include "app/control/dxp_link.h"

int (*dxp_send_move_or_gameend_hook)(u64 from, u64 to, const CapturePath* paths, int captured,
                                     int capture_index) = nullptr;
void (*dxp_send_search_info_hook)(int periodic) = nullptr;

int dxp_send_move_or_gameend(u64 from, u64 to, const CapturePath* paths, int captured, int capture_index) {
    return dxp_send_move_or_gameend_hook ? dxp_send_move_or_gameend_hook(from, to, paths, captured, capture_index)
                                         : 0;
}

void dxp_send_search_info(int periodic) {
    if (dxp_send_search_info_hook) dxp_send_search_info_hook(periodic);
}
