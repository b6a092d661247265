/*
 * Distance slices go through mtc_write_subslice into an index and a block file, which are then
 * parsed and decoded here and compared value by value. The writer pulls its input through value_at
 * by index, so each vector must outlive the call. Records share one DbWriter, and it has to be
 * closed before the files are read. The remaining tests pin the run table, the rounding of plies
 * and the refusal of values that have no byte.
 */
#include "egdb/mtc_write.h"

#include <gtest/gtest.h>

#include <random>

#include "egdb/egdb_driver.h"
#include "egdb/run_tables.h"
#include "tests/egdb/db_reader.h"

namespace {

int value_at(const void* ctx, u64 i) { return (*static_cast<const std::vector<int>*>(ctx))[i]; }

// A byte below 94 is a run of positions without a distance, and a byte from 94 up is one even
// distance: 94 gives 0 and 255 gives 322. Nothing is trimmed, so a last run reaching past count
// fails the size check.
std::vector<int> decode(const TestRecord& r, const std::string& cpr, u64 count) {
    u64 end;
    std::vector<int> out = decode_record<int>(r, cpr, 4096, count, &end, [](u8 b, std::vector<int>& values) {
        if (b < 94)
            values.insert(values.end(), mtc_runs[b], MTC_UNKNOWN);
        else
            values.push_back(2 * b - 188);
    });
    EXPECT_EQ(out.size(), count) << "runs cover exactly the positions without a distance";
    return out;
}

// The run table the writer and the reader share, at the bytes where its
// steps change and at the byte out of order.
TEST(MtcWrite, RunTableHoldsTheFixedLengths) {
    // The decoder above uses mtc_runs too, so a changed entry could still survive a round trip;
    // only literal lengths reveal it.
    const u32 cases[][2] = {{0, 1},         {49, 50},     {50, 100},     {67, 950},      {68, 1000},
                            {76, 9000},     {77, 10000},  {83, 70000},   {84, 800000},   {85, 90000},
                            {86, 100000},   {87, 300000}, {92, 100000000}, {93, 1000000000}};
    for (const auto& c : cases) EXPECT_EQ(mtc_runs[c[0]], c[1]) << "byte " << c[0];
}

TEST(MtcWrite, DistanceOfPlies) {
    // Odd plies round up to the next even number. 323 would become 324, past the largest value a
    // byte can hold, so it turns into unknown.
    const int cases[][2] = {{0, 0}, {1, 2}, {2, 2}, {7, 8}, {8, 8}, {321, 322}, {322, 322}, {323, MTC_UNKNOWN}};
    for (const auto& c : cases) EXPECT_EQ(mtc_value_of_distance(c[0]), c[1]) << c[0];
}

TEST(MtcWrite, RecordsDecodeToTheirValuesWithUnitNumbers) {
    const std::string idx = std::string(VELMORA_BINARY_DIR) + "/mtc_write_test.idx_mtc";
    const std::string cpr = std::string(VELMORA_BINARY_DIR) + "/mtc_write_test.cpr_mtc";
    std::mt19937 rng(7);
    std::vector<std::vector<int>> slices(4);
    for (int k = 0; k < 60000; ++k) {
        slices[0].push_back(rng() % 3 ? 2 * static_cast<int>(rng() % 162) : MTC_UNKNOWN);
        // Now and then a run of up to 2,999,999 unknowns is added, so that long runs must be split
        // over several table lengths.
        if (rng() % 500 == 0) slices[0].insert(slices[0].end(), rng() % 3000000, MTC_UNKNOWN);
    }
    slices[1] = std::vector<int>(80000, MTC_UNKNOWN);  // no byte of its own: 70,000 + 10,000
    slices[2] = {322};
    slices[3] = std::vector<int>(20000, 0);
    DbWriter w;
    ASSERT_EQ(db_writer_open(&w, idx.c_str(), cpr.c_str()), 0);
    for (size_t k = 0; k < slices.size(); ++k)
        ASSERT_EQ(mtc_write_subslice(&w, 0, 3, 0, 1, static_cast<int>(k), BLACK, value_at, &slices[k],
                                     slices[k].size()),
                  0);
    ASSERT_EQ(db_writer_close(&w), 0);

    const std::string text = read_file(idx), bytes = read_file(cpr);
    EXPECT_EQ(text.find('\x1a'), std::string::npos);
    std::vector<TestRecord> records = parse_index(text);
    ASSERT_EQ(records.size(), slices.size());
    for (size_t k = 0; k < slices.size(); ++k) {
        EXPECT_EQ(records[k].single, 0) << "every MTC record has a head line";
        EXPECT_EQ(decode(records[k], bytes, slices[k].size()), slices[k]) << k;
    }
    EXPECT_EQ(bytes.size(), records[3].unit * 4096 + records[3].start + 20000) << "no padding after the last byte";
    // Each zero takes one byte, and 20,000 bytes cross at least four 4,096-byte boundaries
    // wherever the record starts.
    EXPECT_GT(records[3].numbers.size(), 3u);
    remove(idx.c_str());
    remove(cpr.c_str());
}

TEST(MtcWrite, RefusesValuesTheFileCannotHold) {
    const std::string idx = std::string(VELMORA_BINARY_DIR) + "/mtc_refuse_test.idx_mtc";
    const std::string cpr = std::string(VELMORA_BINARY_DIR) + "/mtc_refuse_test.cpr_mtc";
    DbWriter w;
    ASSERT_EQ(db_writer_open(&w, idx.c_str(), cpr.c_str()), 0);
    // One odd value, one above 322 and one negative.
    for (std::vector<int> bad : {std::vector<int>{3}, std::vector<int>{324}, std::vector<int>{-2}})
        EXPECT_NE(mtc_write_subslice(&w, 1, 0, 1, 0, 0, BLACK, value_at, &bad, 1), 0);
    db_writer_close(&w);
    remove(idx.c_str());
    remove(cpr.c_str());
}

}  // namespace
