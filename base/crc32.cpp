#include "base/crc32.h"

#include <array>

static constexpr std::array<uint32_t, 256> make_crc_table() {
    std::array<uint32_t, 256> t{};
    for (uint32_t i = 0; i < 256; ++i) {
        uint32_t c = i;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        t[i] = c;
    }
    return t;
}

static constexpr std::array<uint32_t, 256> crc_table = make_crc_table();

uint32_t crc32_update(uint32_t state, const void* data, size_t size) {
    const unsigned char* p = static_cast<const unsigned char*>(data);
    for (size_t i = 0; i < size; ++i) state = crc_table[(state ^ p[i]) & 0xFF] ^ (state >> 8);
    return state;
}

uint32_t crc32_bytes(const void* data, size_t size) {
    if (size == 0) return 0;
    return crc32_end(crc32_update(crc32_begin(), data, size));
}

uint32_t crc32_table_entry(uint8_t n) { return crc_table[n]; }
