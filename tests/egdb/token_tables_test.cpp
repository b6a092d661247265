#include "egdb/token_tables.h"

#include <gtest/gtest.h>

#include <random>

#include "base/crc32.h"
#include "egdb/cpr1_tables.h"
#include "egdb/egdb_driver.h"
#include "egdb/egdb_file.h"
#include "egdb/token_encode.h"
#include "egdb/vmap_tables.h"
#include "tests/egdb/egdb_folder.h"

namespace {

std::string shape_text(const TokenShape& s) {
    char t[128] = "";
    for (int k = 0, n = 0; k < s.count; ++k) n += snprintf(t + n, sizeof t - n, "%s%dx%d", k ? " " : "", s.cls[k], s.len[k]);
    return t;
}

TEST(TokenLayout, TokensShareTheRunsTheyBeginWith) {
    std::vector<TokenShape> shapes(512);
    shapes[0] = token_runs({0, 74, 1, 1});
    shapes[1] = token_run(0, 74);
    shapes[2] = token_run(0, 20);                     // inside the same run
    shapes[3] = token_runs({0, 74, 1, 1, 2, 9});      // goes on after them
    shapes[4] = token_runs({1, 1, 2, 3});             // starts at their second run
    shapes[256] = token_runs({0, 74, 1, 1, 2, 4});    // another table, the same runs
    std::vector<u8> list(40, 0xAA);
    u16 length[512], offset[512];
    ASSERT_EQ(token_layout(shapes, -1, list.data(), 40, length, offset), 0);
    const TokenTable t{length, offset}, u{length + 256, offset + 256};
    for (int x : {0, 1, 2, 3, 4}) EXPECT_EQ(shape_text(token_shape(t, list.data(), 40, 5, (u8)x)), shape_text(shapes[x]));
    EXPECT_EQ(shape_text(token_shape(u, list.data(), 40, 5, 0)), shape_text(shapes[256]));
    EXPECT_EQ(length[5], 0);  // no token
    EXPECT_EQ(list[9], 0);    // three runs of three bytes hold them all; the rest is zero
    EXPECT_EQ(token_class(t, list.data(), 40, 5, 3, 73), 0);
    EXPECT_EQ(token_class(t, list.data(), 40, 5, 3, 74), 1);
    EXPECT_EQ(token_class(t, list.data(), 40, 5, 3, 83), 2);
    EXPECT_EQ(token_class(t, list.data(), 40, 5, 3, 84), -1);  // past the token's runs
    // With a terminator every chain ends with it; a list too short refuses.
    ASSERT_EQ(token_layout(shapes, 6, list.data(), 40, length, offset), 0);
    EXPECT_EQ(list[9], 6);
    EXPECT_EQ(token_layout(shapes, 6, list.data(), 9, length, offset), 1);
}

// Catalog 0 and value-map table 0 as the formats fix them; the value maps.
TEST(TokenTables, TellingRowsAndValueMaps) {
    ASSERT_EQ(init_cpr1_tables(), 0);
    ASSERT_EQ(init_vmap_tables(), 0);
    struct Row {
        int token;
        const char* runs;
    } rows[] = {{0, "0x93"}, {1, "0x94"}, {10, "0x103"}, {11, "0x104"}, {100, "0x74 1x1"}, {200, "0x24 1x1"},
                {255, "2x15"}};
    for (const Row& r : rows) {
        EXPECT_EQ(shape_text(token_shape(cpr1_catalogs[0], cpr1_run_list, CPR1_RUN_LIST_BYTES, CPR1_MAX_RUNS, (u8)r.token)),
                  r.runs)
            << r.token;
        if (r.token == 11) continue;  // the value-mapped table gives rows up to byte 10
        EXPECT_EQ(shape_text(token_shape(vmap_tables[0], vmap_run_list, VMAP_RUN_LIST_BYTES, VMAP_MAX_RUNS, (u8)r.token)),
                  r.runs)
            << r.token;
    }
    const u8 identity[4] = {0, 1, 2, 3}, reversed[4] = {3, 2, 1, 0}, none[4] = {0, 0, 0, 0};
    EXPECT_EQ(memcmp(permutation_table[0xE4], identity, 4), 0);
    EXPECT_EQ(memcmp(permutation_table[0x1B], reversed, 4), 0);
    EXPECT_EQ(memcmp(permutation_table[0xE5], none, 4), 0);  // digits 1, 1, 2, 3
    int maps = 0;
    for (int m = 0; m < 256; ++m) maps += memcmp(permutation_table[m], none, 4) != 0;
    EXPECT_EQ(maps, 24);
}

// Every token of every table is as its format allows: catalog tokens of at
// most 5 runs and four classes, value-mapped ones of at most 7 runs and six
// classes and at most 15,871 positions, each chain of the value-mapped list
// ending with a byte 6; and the built tables never change, since files
// written with them are decoded with them.
TEST(TokenTables, ShapesOfTheFormatsAndNoChange) {
    ASSERT_EQ(init_cpr1_tables(), 0);
    ASSERT_EQ(init_vmap_tables(), 0);
    struct Format {
        const TokenTable* tables;
        int count;
        const u8* list;
        int bytes;
        int max_runs, classes, longest;
    } formats[] = {{cpr1_catalogs, CPR1_CATALOGS, cpr1_run_list, CPR1_RUN_LIST_BYTES, CPR1_MAX_RUNS, 4, 65535},
                   {vmap_tables, VMAP_TABLES, vmap_run_list, VMAP_RUN_LIST_BYTES, VMAP_MAX_RUNS, 6, 15871}};
    for (const Format& f : formats) {
        int longest = 0;
        for (int t = 0; t < f.count; ++t)
            for (int x = 0; x < 256; ++x) {
                const int len = f.tables[t].run_length[x];
                longest = len > longest ? len : longest;
                if (!len) continue;
                TokenShape s = token_shape(f.tables[t], f.list, f.bytes, f.max_runs, (u8)x);
                ASSERT_GT(s.count, 0) << t << " " << x;
                ASSERT_EQ((int)token_total(s), len);
                for (int k = 0; k < s.count; ++k) ASSERT_LT(s.cls[k], f.classes);
            }
        EXPECT_EQ(longest, f.longest);
    }
    // Chains of the value-mapped list: runs of 3 bytes, then a 6.
    for (int p = 0; p < VMAP_RUN_LIST_BYTES && vmap_run_list[p + 1] | vmap_run_list[p + 2];) {
        ASSERT_LT(vmap_run_list[p], 6) << p;
        p += 3;
        if (vmap_run_list[p] == 6) ++p;
    }
    u32 cpr1 = crc32_bytes(cpr1_run_list, CPR1_RUN_LIST_BYTES), vmap = crc32_bytes(vmap_run_list, VMAP_RUN_LIST_BYTES);
    for (int c = 0; c < CPR1_CATALOGS; ++c)
        cpr1 ^= crc32_bytes(cpr1_catalogs[c].run_length, 512) + 3 * crc32_bytes(cpr1_catalogs[c].run_offset, 512) + c;
    for (int t = 0; t < VMAP_TABLES; ++t)
        vmap ^= crc32_bytes(vmap_tables[t].run_length, 512) + 3 * crc32_bytes(vmap_tables[t].run_offset, 512) + t;
    EXPECT_EQ(cpr1, 0x0d0bfc06u) << std::hex << cpr1;
    EXPECT_EQ(vmap, 0xa97b6d2au) << std::hex << vmap;
}

// The Tunstall words of a model, with one position of each class beside
// them, code any values: a million random ones, of runs long and short.
TEST(TokenTables, ModelTablesCodeAnyValues) {
    const TokenModel m = {{600000, 300000, 100000}, {700000, 400000, 200000}};
    const std::vector<TokenShape> words = token_tunstall(m, 240, 5);
    EXPECT_LE(words.size(), 240u);  // an expansion adds two words, or one
    EXPECT_GE(words.size(), 239u);
    for (const TokenShape& w : words) EXPECT_LE(w.count, 5);
    std::vector<TokenShape> shapes = token_model_table(m, 5, 1, 65535);
    ASSERT_EQ(shapes.size(), 256u);
    static u8 list[20000];
    u16 length[256], offset[256];
    ASSERT_EQ(token_layout(shapes, -1, list, sizeof list, length, offset), 0);
    TokenMatcher matcher;
    token_matcher_init(&matcher, TokenTable{length, offset}, list, sizeof list, 5);
    std::mt19937 rng(5);
    ValueRuns runs;
    while (runs.positions < 1000000) value_runs_add(&runs, (int)(rng() % 4), rng() % 3 == 0 ? rng() % 100000 : 1 + rng() % 3);
    const u8 class_of[4] = {3, 0, 1, 2};
    RunPlace at{0, 0, 0};
    u64 tokens = 0;
    while (at.r < runs.len.size()) {
        u32 covered = 0;
        const int x = token_match(matcher, runs, class_of, at, &covered);
        ASSERT_GE(x, 0) << at.pos;
        // The token's classes are those of the values it covers.
        const u64 from = at.pos;
        for (u32 d = 0; d < covered; d += 1 + (covered > 64 ? covered / 64 : 0)) {
            RunPlace q = at;
            run_place_advance(runs, &q, d);
            if (q.r >= runs.len.size()) break;
            ASSERT_EQ(token_class(TokenTable{length, offset}, list, sizeof list, 5, (u8)x, d), class_of[runs.value[q.r]])
                << from << "+" << d;
        }
        run_place_advance(runs, &at, covered);
        ++tokens;
    }
    EXPECT_LT(tokens, runs.positions);
}

}  // namespace
