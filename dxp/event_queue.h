// The DamExchange events for a program without a window (tests, tools): the
// notify function puts them in a queue that the program's own loop takes
// them from, in order.
#pragma once
#include "base/board.h"

struct DxpEvent {
    i32 kind;
    u32 generation;
};

// The DxpNotify of such programs.
void dxp_queue_notify(i32 kind, u32 generation);
// The oldest event; false when none came within timeout_ms.
bool dxp_queue_wait(DxpEvent* event, u32 timeout_ms);
void dxp_queue_clear();
