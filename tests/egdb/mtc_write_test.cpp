#include "egdb/mtc_write.h"

#include <gtest/gtest.h>

#include <random>

#include "egdb/egdb_driver.h"
#include "tests/egdb/db_reader.h"

namespace {

const u32 runs[94] = {1,      2,      3,      4,      5,       6,       7,        8,        9,         10,
                      11,     12,     13,     14,     15,      16,      17,       18,       19,        20,
                      21,     22,     23,     24,     25,      26,      27,       28,       29,        30,
                      31,     32,     33,     34,     35,      36,      37,       38,       39,        40,
                      41,     42,     43,     44,     45,      46,      47,       48,       49,        50,
                      100,    150,    200,    250,    300,     350,     400,      450,      500,       550,
                      600,    650,    700,    750,    800,     850,     900,      950,      1000,      2000,
                      3000,   4000,   5000,   6000,   7000,    8000,    9000,     10000,    20000,     30000,
                      40000,  50000,  60000,  70000,  800000,  90000,   100000,   300000,   1000000,   3000000,
                      10000000, 30000000, 100000000, 1000000000};

int value_at(const void* ctx, u64 i) { return (*static_cast<const std::vector<int>*>(ctx))[i]; }

std::vector<int> decode(const TestRecord& r, const std::string& cpr, u64 count) {
    u64 end;
    std::vector<int> out = decode_record<int>(r, cpr, 4096, count, &end, [](u8 b, std::vector<int>& values) {
        if (b < 94)
            values.insert(values.end(), runs[b], MTC_UNKNOWN);
        else
            values.push_back(2 * b - 188);
    });
    EXPECT_EQ(out.size(), count) << "runs cover exactly the positions without a distance";
    return out;
}

TEST(MtcWrite, DistanceOfPlies) {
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
    EXPECT_GT(records[3].numbers.size(), 3u);
    remove(idx.c_str());
    remove(cpr.c_str());
}

TEST(MtcWrite, RefusesValuesTheFileCannotHold) {
    const std::string idx = std::string(VELMORA_BINARY_DIR) + "/mtc_refuse_test.idx_mtc";
    const std::string cpr = std::string(VELMORA_BINARY_DIR) + "/mtc_refuse_test.cpr_mtc";
    DbWriter w;
    ASSERT_EQ(db_writer_open(&w, idx.c_str(), cpr.c_str()), 0);
    for (std::vector<int> bad : {std::vector<int>{3}, std::vector<int>{324}, std::vector<int>{-2}})
        EXPECT_NE(mtc_write_subslice(&w, 1, 0, 1, 0, 0, BLACK, value_at, &bad, 1), 0);
    db_writer_close(&w);
    remove(idx.c_str());
    remove(cpr.c_str());
}

}  // namespace
