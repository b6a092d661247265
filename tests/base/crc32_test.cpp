#include <gtest/gtest.h>

#include <cstring>

#include "base/crc32.h"

TEST(Crc32, MatchesTheStandardCheckValue) {
    const char* text = "123456789";
    EXPECT_EQ(crc32_bytes(text, 9), 0xCBF43926u);
    EXPECT_EQ(crc32_bytes("", 0), 0u);
}

TEST(Crc32, PiecewiseEqualsWhole) {
    const char* text = "The quick brown fox jumps over the lazy dog";
    size_t n = std::strlen(text);
    uint32_t s = crc32_begin();
    s = crc32_update(s, text, 10);
    s = crc32_update(s, text + 10, n - 10);
    EXPECT_EQ(crc32_end(s), crc32_bytes(text, n));
    EXPECT_EQ(crc32_bytes(text, n), 0x414FA339u);
}
