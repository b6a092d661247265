// Small database folders written by hand for the driver tests: a temporary
// folder, the empty files a format's folder needs, files with a forged CRC-32, and index/block file pairs whose
// subslices hold given bytes, laid out one after the other as the writers do.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/crc32.h"
#include "egdb/egdb_file.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_index.h"
#include "tests/support/temporary_folder.h"

struct TempFolder {
    TemporaryFolder folder{"egdb_test"};
    std::string path = folder.path.generic_string() + "/";  // ends in "/"
    std::string file(const std::string& name) const { return path + name; }
};

inline void write_bytes(const std::string& path, const std::vector<u8>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline void write_text(const std::string& path, const std::string& text) {
    write_bytes(path, std::vector<u8>(text.begin(), text.end()));
}

// The files that must be there, empty: db2 up to db<whole>.
inline void empty_small_files(const TempFolder& dir, int whole, const char* idx_suffix, const char* cpr_suffix) {
    for (int n = 2; n <= whole; ++n) {
        write_text(dir.file("db" + std::to_string(n) + idx_suffix), "");
        write_bytes(dir.file("db" + std::to_string(n) + cpr_suffix), {});
    }
}

// Those of a format: its whole files with its suffixes, as its row gives them.
inline void empty_format_files(const TempFolder& dir, EgdbType type) {
    const EgdbFormatRow& f = *egdb_format_of_type(type);
    empty_small_files(dir, f.whole_pieces, f.index_suffix, f.block_suffix);
}

// Appends four bytes that make the CRC-32 of the data the target.
inline void forge_crc(std::vector<u8>& data, u32 target) {
    u32 table[256];
    for (u32 n = 0; n < 256; ++n) table[n] = crc32_table_entry((u8)n);
    u32 reg = crc32_update(crc32_begin(), data.data(), data.size());
    // Each table entry has its own top byte, so the four table indices are
    // fixed by the wanted register, last byte first.
    u32 want = ~target;
    u8 idx[4];
    for (int k = 3; k >= 0; --k) {
        u32 j = 0;
        while ((table[j] >> 24) != (want >> 24)) ++j;
        idx[k] = (u8)j;
        want = (want ^ table[j]) << 8;
    }
    for (int k = 0; k < 4; ++k) {
        u8 b = (u8)((reg ^ idx[k]) & 255);
        data.push_back(b);
        reg = table[(reg ^ b) & 255] ^ (reg >> 8);
    }
}

// The positions of subslice `number` of a slice.
inline u64 subslice_positions(int bm, int bk, int wm, int wk, int number) {
    const u64 size = slice_size(bm, bk, wm, wk), first = (u64)number * EGDB_SUBSLICE_SIZE;
    return size > first ? std::min(size - first, EGDB_SUBSLICE_SIZE) : 0;
}

// One index/block file pair. `unit` is the index unit: 1024 bytes for the
// run-length format, 4096 for MTC (a block is four units). The file's last
// stored subslice is completed when the pair is written: the open refuses a
// block file that ends before its last subslice's positions do.
struct FilePair {
    int unit;
    const u32* lengths;  // positions per byte
    const u32* six_valued = nullptr;  // the same for subslices marked "haspartials"
    std::string index;
    std::vector<u8> blocks;

    FilePair(int unit_bytes, const u32* byte_lengths, const u32* six = nullptr)
        : unit(unit_bytes), lengths(byte_lengths), six_valued(six) {}

    void add_single(int bm, int bk, int wm, int wk, int number, int color, char value) {
        base_line(bm, bk, wm, wk, number, color);
        index += value;
        index += "\n";
    }
    // Bytes of a stored subslice, right after the previous one; a comment
    // line after the head when given.
    void add_stored(int bm, int bk, int wm, int wk, int number, int color, const std::vector<u8>& bytes,
                    bool haspartials = false, const char* comment = nullptr) {
        base_line(bm, bk, wm, wk, number, color);
        u64 start = blocks.size();
        index += std::to_string(start / unit) + "/" + std::to_string(start % unit) + "\n";
        if (haspartials) index += "# haspartials\n";
        if (comment) index += std::string("#") + comment + "\n";
        last = Last{haspartials ? six_valued : lengths, start, 0, subslice_positions(bm, bk, wm, wk, number)};
        for (u8 b : bytes) append(b);
    }
    void write(const TempFolder& dir, const std::string& name, const char* index_suffix,
               const char* block_suffix) {
        complete_last();
        write_text(dir.file(name + index_suffix), index);
        write_bytes(dir.file(name + block_suffix), blocks);
    }

private:
    struct Last {
        const u32* len;  // null: none stored yet
        u64 start, running, positions;
    } last{};

    void append(u8 b) {
        if (blocks.size() % unit == 0 && blocks.size() > last.start) index += std::to_string(last.running) + "\n";
        last.running += last.len[b];
        blocks.push_back(b);
    }
    // The rest of the last stored subslice in runs of the longest byte.
    void complete_last() {
        if (!last.len) return;
        int longest = 0;
        for (int b = 1; b < 256; ++b)
            if (last.len[b] > last.len[longest]) longest = b;
        while (last.running < last.positions) append((u8)longest);
        last.len = nullptr;
    }
    void base_line(int bm, int bk, int wm, int wk, int number, int color) {
        char line[64];
        snprintf(line, sizeof line, "BASE%d,%d,%d,%d,%d,%c:", bm, bk, wm, wk, number, color == 0 ? 'b' : 'w');
        index += line;
    }
};

// The position with the given index in a slice (normalised form).
inline Position slice_position(int bm, int bk, int wm, int wk, u64 index) {
    Position p;
    index_to_position(index, bm, bk, wm, wk, &p);
    return p;
}
