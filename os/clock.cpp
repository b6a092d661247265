/*
 * Both ticks come from one steady clock, which changes to the system time do not move.
 */
#include "os/clock.h"

#include <chrono>
#include <thread>

uint64_t os_tick_ms64() {
    using namespace std::chrono;
    return (uint64_t)duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

uint32_t os_tick_ms() {
    // Keeps the low 32 bits: 4294967297 becomes 1.
    return (uint32_t)os_tick_ms64();
}

void os_sleep_ms(uint32_t ms) {
    std::this_thread::sleep_for(std::chrono::milliseconds(ms));
}
