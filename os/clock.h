// A steady millisecond clock and sleeping. The 32-bit tick wraps after about
// 49.7 days, so callers take differences in unsigned arithmetic.
#pragma once
#include <cstdint>

uint32_t os_tick_ms();
uint64_t os_tick_ms64();
void os_sleep_ms(uint32_t ms);
// CPU time used by every thread of this process so far, in milliseconds:
// shows whether idle threads really sleep.
uint64_t os_process_cpu_ms();
