/*
 * Helpers that checksum, name and read database files. Path building takes two calls, one choosing
 * the separator and one joining within a fixed size, and large reads are split into pieces.
 */
#include "egdb/egdb_file.h"

#include <cstring>

#include "base/crc32.h"
#include "os/memory.h"

// An abort returns 0, which is also a possible CRC, so a caller that passes a flag must check it.
u32 file_crc32(FILE* stream, const int* abort_flag) {
    u32 reg = crc32_begin();
    // One buffer per thread keeps 16 KiB off the stack and lets threads checksum at the same time.
    static thread_local unsigned char chunk[16384];
    for (;;) {
        if (egdb_flag_set(abort_flag)) return 0;
        size_t n = fread(chunk, 1, sizeof chunk, stream);
        if (n == 0) return crc32_end(reg);
        reg = crc32_update(reg, chunk, n);
    }
}

int file_crc_by_name(const char* path, u32* crc) {
    FILE* f = os_file_open_stream(path, "rb");
    if (!f) return 1;
    *crc = file_crc32(f, nullptr);
    fclose(f);
    return 0;
}

static int ascii_lower(int c) { return c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c; }

bool egdb_same_file_name(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b)
        if (ascii_lower((unsigned char)*a) != ascii_lower((unsigned char)*b)) return false;
    // True only when both names end together: "db2" against "db2.idx" compares 0 with '.'.
    return *a == *b;
}

const KnownCrc* find_file_crc(const char* name, const KnownCrc* table, int rows) {
    for (int i = 0; i < rows; ++i)
        if (egdb_same_file_name(table[i].name, name)) return &table[i];
    return nullptr;
}

const char* egdb_folder_separator(const char* directory) {
    // Static because the returned pointer outlives the call.
    static const char separator[2] = {EGDB_PATH_SEPARATOR, 0};
    const size_t n = strlen(directory);
    if (n == 0) return "";
    const char last = directory[n - 1];
    return last == '/' || last == EGDB_PATH_SEPARATOR ? "" : separator;
}

bool egdb_join_path(char* out, const char* a, const char* b, const char* c, const char* d) {
    int n = snprintf(out, EGDB_PATH_SIZE, "%s%s%s%s", a, b, c, d);
    // snprintf returns the full length needed without the final zero, so 259 fits and 260 does
    // not.
    if (n < 0 || n >= EGDB_PATH_SIZE) {
        out[0] = 0;
        return false;
    }
    return true;
}

int read_file_blocks(const OsFile* file, u64 offset, void* buffer, u64 count, int granularity) {
    const u64 piece_max = 1u << 20;
    unsigned char* out = (unsigned char*)buffer;
    for (u64 done = 0; done < count;) {
        u64 piece = count - done;
        if (piece > piece_max) piece = piece_max;
        // With 5000 bytes left and a granularity of 4096, the piece becomes 8192; done then passes
        // count and ends the loop.
        if (piece < piece_max && granularity > 0) piece = (piece + granularity - 1) / granularity * granularity;
        int64_t n = os_file_read_at(file, offset + done, out + done, (size_t)piece);
        if (n < 0) return 0;
        if ((u64)n < piece) return 1;  // the file ends inside this piece
        done += piece;
    }
    return 1;
}

int egdb_available_ram_mb() { return (int)(os_available_physical_memory() >> 20); }
