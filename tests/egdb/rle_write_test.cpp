/*
 * Win, draw and loss slices are written with rle_write_subslice and read back through an
 * independent decoder of the byte format. The index tells where each record starts, as a unit of
 * 1,024 bytes and an offset in it, and the tests follow these positions to show that records lie
 * end to end. Slices of one value are checked apart, since they exist in the index alone. Files
 * may be read only after db_writer_close.
 */
#include "egdb/rle_write.h"

#include <gtest/gtest.h>

#include <random>

#include "egdb/egdb_driver.h"
#include "egdb/run_tables.h"
#include "tests/egdb/db_reader.h"

namespace {

int value_at(const void* ctx, u64 i) { return (*static_cast<const std::vector<u8>*>(ctx))[i]; }

// Values with runs of every length class, long enough to span many units.
std::vector<u8> mixed_values(unsigned seed, u64 count) {
    // A fixed seed gives the same values on every run. Most runs are 1 to 6 long, which mixes
    // packed bytes with short runs; about one in 200 is drawn from 0 to 11,999, and so can exceed
    // the longest table entry, 10,000.
    std::mt19937 rng(seed);
    std::vector<u8> v;
    while (v.size() < count) {
        int value = EGDB_WIN + rng() % 3;
        u64 len = rng() % 200 == 0 ? rng() % 12000 : rng() % 6 + 1;
        for (u64 k = 0; k < len && v.size() < count; ++k) v.push_back(static_cast<u8>(value));
    }
    return v;
}

// Bytes 0 to 80 pack four values as base-3 digits, lowest first: 5 gives digits 2, 1, 0, 0, each
// added to EGDB_WIN. Bytes 81 to 254 are runs, 58 lengths for each of three values: 139 gives i =
// 58, so length entry 0 (5 positions) of value EGDB_WIN + 1. On return, end is where the next
// record should start.
std::vector<u8> decode(const TestRecord& r, const std::string& cpr, u64 count, u64* end) {
    std::vector<u8> out = decode_record<u8>(r, cpr, 1024, count, end, [](u8 b, std::vector<u8>& values) {
        EXPECT_NE(b, 255) << "byte 255 stands for no value of the three-valued format";
        if (b <= 80) {
            for (int k = 0, x = b; k < 4; ++k, x /= 3) values.push_back(static_cast<u8>(x % 3 + EGDB_WIN));
        } else {
            const int i = b - 81;
            values.insert(values.end(), runlen3_runs[i % 58], static_cast<u8>(i / 58 + EGDB_WIN));
        }
    });
    // A packed byte always yields four values, so a count that is no multiple of four can leave
    // surplus ones at the end.
    out.resize(count);
    return out;
}

// The run tables the writer and the reader share, where their steps change.
TEST(RleRunTables, HoldTheFixedLengths) {
    // Runs start at 5 because four positions already fit in one packed byte.
    const u32 three[][2] = {{0, 5}, {27, 32}, {28, 36}, {34, 60}, {35, 70}, {38, 100}, {39, 150},
                            {42, 300}, {43, 400}, {45, 650}, {46, 800}, {52, 2400}, {53, 3200}, {57, 10000}};
    for (const auto& c : three) EXPECT_EQ(runlen3_runs[c[0]], c[1]) << "three-valued run " << c[0];
    const u32 six[][2] = {{0, 3}, {32, 35}, {33, 70}, {34, 106}, {35, 500}};
    for (const auto& c : six) EXPECT_EQ(runlen6_runs[c[0]], c[1]) << "six-valued run " << c[0];
}

class RleWrite : public ::testing::Test {
protected:
    // Tests may run at the same time: each writes files of its own.
    std::string base = std::string(VELMORA_BINARY_DIR) + "/rle_write_" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::string idx = base + ".idx";
    std::string cpr = base + ".cpr";
    // Runs after a failed ASSERT as well, so no files are left behind.
    void TearDown() override {
        remove(idx.c_str());
        remove(cpr.c_str());
    }
};

TEST_F(RleWrite, RecordsDecodeToTheirValuesWithUnitNumbers) {
    std::vector<std::vector<u8>> slices = {mixed_values(1, 1000000), mixed_values(2, 7), mixed_values(3, 1),
                                           std::vector<u8>(50000, EGDB_DRAW), mixed_values(4, 123457)};
    // The one-value slice gets a known value, whatever the seed drew, so that its sign in the
    // index can be checked.
    slices[2][0] = EGDB_LOSS;
    DbWriter w;
    ASSERT_EQ(db_writer_open(&w, idx.c_str(), cpr.c_str()), 0);
    for (size_t k = 0; k < slices.size(); ++k)
        ASSERT_EQ(rle_write_subslice(&w, 2, 1, 1, 0, 0, k % 2, value_at, &slices[k], slices[k].size()), 0);
    ASSERT_EQ(db_writer_close(&w), 0);

    const std::string text = read_file(idx), bytes = read_file(cpr);
    EXPECT_EQ(text.find('\x1a'), std::string::npos);
    std::vector<TestRecord> records = parse_index(text);
    ASSERT_EQ(records.size(), slices.size());
    EXPECT_EQ(records[1].side, 'w');
    EXPECT_EQ(records[2].single, '-');
    EXPECT_EQ(records[3].single, '=');
    u64 end = 0;
    for (size_t k = 0; k < slices.size(); ++k) {
        // Single-value records own no bytes, so end stays put and the next record with data must
        // start exactly there.
        if (records[k].single) continue;
        EXPECT_EQ(records[k].unit * 1024 + records[k].start, end) << "records follow one another without gaps";
        EXPECT_EQ(decode(records[k], bytes, slices[k].size(), &end), slices[k]) << k;
    }
    EXPECT_EQ(end, bytes.size()) << "no padding after the last byte";
    EXPECT_GT(records[0].numbers.size(), 4u);
}

TEST_F(RleWrite, SingleValueSubslicesHaveNoData) {
    // Length does not matter here: 1,000 equal values and 3 equal values both shrink to a sign in
    // the index.
    std::vector<u8> wins(1000, EGDB_WIN), losses(3, EGDB_LOSS);
    DbWriter w;
    ASSERT_EQ(db_writer_open(&w, idx.c_str(), cpr.c_str()), 0);
    ASSERT_EQ(rle_write_subslice(&w, 1, 0, 1, 0, 0, BLACK, value_at, &wins, wins.size()), 0);
    ASSERT_EQ(rle_write_subslice(&w, 1, 0, 1, 0, 0, WHITE, value_at, &losses, losses.size()), 0);
    ASSERT_EQ(db_writer_close(&w), 0);
    EXPECT_EQ(read_file(idx), "BASE1,0,1,0,0,b:+\nBASE1,0,1,0,0,w:-\n");
    EXPECT_EQ(read_file(cpr).size(), 0u);
}

// A record that ends exactly at a unit boundary gives no number for the unit
// where the next record starts, and the file ends with its last data byte.
TEST_F(RleWrite, RecordEndingAtUnitBoundary) {
    std::vector<u8> packed;
    // Neighbours differ, so no run can form and each four values share a byte: 4,096 / 4 = 1,024
    // bytes, exactly one unit.
    for (int i = 0; i < 4096; ++i) packed.push_back(static_cast<u8>(EGDB_WIN + (i % 2)));  // 1024 packing bytes
    // Two different values keep this record from becoming a bare sign; they fit in one packed
    // byte, which makes the file 1,024 + 1 bytes long.
    std::vector<u8> next = {EGDB_WIN, EGDB_DRAW};
    DbWriter w;
    ASSERT_EQ(db_writer_open(&w, idx.c_str(), cpr.c_str()), 0);
    ASSERT_EQ(rle_write_subslice(&w, 1, 0, 1, 0, 0, BLACK, value_at, &packed, packed.size()), 0);
    ASSERT_EQ(rle_write_subslice(&w, 1, 0, 1, 0, 0, WHITE, value_at, &next, next.size()), 0);
    ASSERT_EQ(db_writer_close(&w), 0);
    std::vector<TestRecord> records = parse_index(read_file(idx));
    ASSERT_EQ(records.size(), 2u);
    EXPECT_TRUE(records[0].numbers.empty());
    EXPECT_EQ(records[1].unit, 1u);
    EXPECT_EQ(records[1].start, 0u);
    EXPECT_EQ(read_file(cpr).size(), 1025u);
}

}  // namespace
