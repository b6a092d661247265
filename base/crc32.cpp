#include "base/crc32.h"

#include <array>

// Eight tables: table k gives the CRC of a byte followed by k zero bytes, so
// eight bytes are folded in with eight lookups and no dependency between
// them, several times faster than a byte at a time (the databases' block
// files are checked whole at open).
using CrcTables = std::array<std::array<uint32_t, 256>, 8>;

static constexpr CrcTables make_crc_tables() {
    CrcTables t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[0][i] = c;
    }
    for (int k = 1; k < 8; ++k)
        for (uint32_t i = 0; i < 256; ++i) t[k][i] = (t[k - 1][i] >> 8) ^ t[0][t[k - 1][i] & 0xFF];
    return t;
}

static constexpr CrcTables crc_tables = make_crc_tables();

static inline uint32_t read_le32(const unsigned char* p) {
    return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

uint32_t crc32_update(uint32_t state, const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    const auto& t = crc_tables;
    for (; size >= 8; size -= 8, p += 8) {
        const uint32_t a = read_le32(p) ^ state, b = read_le32(p + 4);
        state = t[7][a & 0xFF] ^ t[6][(a >> 8) & 0xFF] ^ t[5][(a >> 16) & 0xFF] ^ t[4][a >> 24] ^
                t[3][b & 0xFF] ^ t[2][(b >> 8) & 0xFF] ^ t[1][(b >> 16) & 0xFF] ^ t[0][b >> 24];
    }
    for (; size; --size) state = t[0][(state ^ *p++) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t crc32_bytes(const void* data, size_t size) {
    if (size == 0) return 0;
    return crc32_end(crc32_update(crc32_begin(), data, size));
}

uint32_t crc32_table_entry(uint8_t n) { return crc_tables[0][n]; }

// Polynomials over GF(2) modulo the CRC's, bit-reflected as the register is:
// the top bit is x^0.
static uint32_t multiply_mod_p(uint32_t a, uint32_t b) {
    uint32_t product = 0;
    for (uint32_t m = 1u << 31; m; m >>= 1) {
        if (a & m) product ^= b;
        b = (b & 1) ? (b >> 1) ^ 0xEDB88320u : b >> 1;
    }
    return product;
}

// x^(8 * bytes) modulo the polynomial: what a register is multiplied by when
// that many bytes follow it.
static uint32_t shift_of_bytes(uint64_t bytes) {
    uint32_t power = 1u << 31;        // x^0
    uint32_t square = 1u << (31 - 8);  // x^8, squared at each step
    for (; bytes; bytes >>= 1) {
        if (bytes & 1) power = multiply_mod_p(square, power);
        square = multiply_mod_p(square, square);
    }
    return power;
}

uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t bytes_b) {
    return multiply_mod_p(shift_of_bytes(bytes_b), crc_a) ^ crc_b;
}
