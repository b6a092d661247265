/*
 * Checks that the millisecond clocks advance across a sleep, that the short tick agrees with the
 * long one, and that the long one does not go back.
 */
#include "os/clock.h"

#include <gtest/gtest.h>

TEST(Clock, AdvancesAcrossASleep) {
    uint64_t start64 = os_tick_ms64();
    uint32_t start32 = os_tick_ms();
    os_sleep_ms(50);
    // Loose lower bounds: a timer may round a sleep a little short.
    EXPECT_GE(os_tick_ms64() - start64, 40u);
    EXPECT_GE((uint32_t)(os_tick_ms() - start32), 40u);
}

TEST(Clock, ShortTickIsTheLowHalfOfTheLongOne) {
    uint64_t before = os_tick_ms64();
    uint32_t tick = os_tick_ms();
    uint64_t after = os_tick_ms64();
    // Unsigned differences hold across a wrap: from 0xFFFFFFFF to a tick of 1 is 2.
    EXPECT_LE((uint32_t)(tick - (uint32_t)before), (uint32_t)(after - before));
}

TEST(Clock, NeverGoesBack) {
    uint64_t last = os_tick_ms64();
    for (int i = 0; i < 100000; ++i) {
        uint64_t now = os_tick_ms64();
        ASSERT_GE(now, last);
        last = now;
    }
}
