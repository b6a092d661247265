// Database folders for the engine tests that need a driver but no values:
// files whose CRC-32 is forged to an identification row, and whose texts hold
// no record.
#pragma once
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/egdb/egdb_folder.h"
#include "tests/support/read_file.h"

// "#\n" and four bytes that make the CRC-32 the target.
inline std::vector<u8> forged_text(u32 target) {
    std::vector<u8> data = {'#', '\n'};
    forge_crc(data, target);
    return data;
}

// A run-length WLD folder of 4 pieces with no values, identified by row 23.
inline void empty_wld_folder(const TempFolder& dir) {
    empty_format_files(dir, EGDB_WLD_RUNLEN);
    write_bytes(dir.file("db4.idx"), forged_text(0xc5f47d67));
}

// An MTC folder of 4 pieces with no values, identified by row 24.
inline void empty_mtc_folder(const TempFolder& dir) {
    write_bytes(dir.file("db4.idx_mtc"), forged_text(0x2d675cd2));
}
