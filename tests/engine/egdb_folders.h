// Database folders for the engine tests that need a driver but no values:
// files whose CRC-32 is forged to an identification row, and whose texts hold
// no record.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "base/board.h"

struct EngineTempFolder {
    std::string path;  // ends in "/"
    EngineTempFolder() {
        std::random_device rd;
        for (;;) {
            auto p = std::filesystem::temp_directory_path() / ("egdb_engine_" + std::to_string(rd()));
            std::error_code ec;
            if (std::filesystem::create_directory(p, ec)) {
                path = p.generic_string() + "/";
                return;
            }
        }
    }
    ~EngineTempFolder() {
        std::error_code ec;
        std::filesystem::remove_all(path, ec);
    }
    std::string file(const std::string& name) const { return path + name; }
};

inline void put_file(const std::string& path, const std::vector<u8>& bytes) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr) << path;
    if (!bytes.empty()) fwrite(bytes.data(), 1, bytes.size(), f);
    fclose(f);
}

inline std::string read_file(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// "#\n" and four bytes that make the CRC-32 the target.
inline std::vector<u8> forged_text(u32 target) {
    std::vector<u8> data = {'#', '\n'};
    u32 table[256];
    for (u32 n = 0; n < 256; ++n) {
        u32 c = n;
        for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
        table[n] = c;
    }
    u32 reg = 0xFFFFFFFFu;
    for (u8 b : data) reg = table[(reg ^ b) & 255] ^ (reg >> 8);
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
    return data;
}

// A run-length WLD folder of 4 pieces with no values, identified by row 23.
inline void empty_wld_folder(const EngineTempFolder& dir) {
    put_file(dir.file("db2.idx"), {});
    put_file(dir.file("db3.idx"), {});
    put_file(dir.file("db4.idx"), forged_text(0xc5f47d67));
    for (const char* n : {"db2.cpr", "db3.cpr", "db4.cpr"}) put_file(dir.file(n), {});
}

// An MTC folder of 4 pieces with no values, identified by row 24.
inline void empty_mtc_folder(const EngineTempFolder& dir) {
    put_file(dir.file("db4.idx_mtc"), forged_text(0x2d675cd2));
}
