// The standard CRC-32 (reflected, polynomial 0xEDB88320, initial value and
// final exclusive-or all ones), table-driven: the one of the settings
// records, the opening book and the endgame database files.
#pragma once
#include <cstddef>
#include <cstdint>

// CRC-32 of `size` bytes; 0 when size is 0.
uint32_t crc32_bytes(const void* data, size_t size);

// Continues a CRC over more bytes: start with crc32_begin(), feed with
// crc32_update(), finish with crc32_end().
inline uint32_t crc32_begin() { return 0xFFFFFFFFu; }
uint32_t crc32_update(uint32_t state, const void* data, size_t size);
inline uint32_t crc32_end(uint32_t state) { return state ^ 0xFFFFFFFFu; }

// The CRC of A followed by B, from the CRC of each and the length of B: so
// that the pieces of a large buffer can be summed on several threads.
uint32_t crc32_combine(uint32_t crc_a, uint32_t crc_b, uint64_t bytes_b);

// Entry n of the 256-entry table the update steps through.
uint32_t crc32_table_entry(uint8_t n);
