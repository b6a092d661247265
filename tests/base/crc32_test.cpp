#include <gtest/gtest.h>

#include <cstring>
#include <vector>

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

// Eight bytes at a time must give what one bit at a time gives, whatever the
// length and the alignment of the data and wherever a piece ends.
TEST(Crc32, EightBytesAtATimeAgreeWithTheBitwiseDefinition) {
    std::vector<unsigned char> data(1000);
    uint32_t x = 12345;
    for (unsigned char& b : data) b = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
    auto bitwise = [](const unsigned char* p, size_t n) {
        uint32_t c = 0xFFFFFFFFu;
        for (size_t i = 0; i < n; ++i) {
            c ^= p[i];
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        }
        return c ^ 0xFFFFFFFFu;
    };
    for (size_t offset : {0, 1, 3, 7})
        for (size_t n : {1, 7, 8, 9, 15, 16, 17, 63, 64, 65, 500, 993}) {
            const unsigned char* p = data.data() + offset;
            ASSERT_EQ(crc32_bytes(p, n), bitwise(p, n)) << offset << " " << n;
            for (size_t cut : {(size_t)1, n / 2, n - 1}) {
                uint32_t s = crc32_update(crc32_begin(), p, cut);
                ASSERT_EQ(crc32_end(crc32_update(s, p + cut, n - cut)), bitwise(p, n)) << offset << " " << n;
            }
        }
}

// The CRC of two pieces joined, from the CRCs of the pieces: every split of
// a buffer, empty pieces included, gives the CRC of the whole.
TEST(Crc32, CombinedPiecesGiveTheWhole) {
    std::vector<unsigned char> data(3000);
    uint32_t x = 99;
    for (unsigned char& b : data) b = (unsigned char)((x = x * 1103515245u + 12345u) >> 24);
    const uint32_t whole = crc32_bytes(data.data(), data.size());
    for (size_t cut : {0, 1, 7, 8, 100, 1024, 2999, 3000}) {
        const uint32_t a = crc32_bytes(data.data(), cut), b = crc32_bytes(data.data() + cut, data.size() - cut);
        EXPECT_EQ(crc32_combine(a, b, data.size() - cut), whole) << cut;
    }
    EXPECT_EQ(crc32_combine(crc32_bytes("1234", 4), crc32_bytes("56789", 5), 5), 0xCBF43926u);
}
