/*
 * Saves, loads and refuses weight files, checking the global weights that a load fills. The
 * refusal test relies on a marker value staying in place, and the last test evaluates a position
 * with the weights kept in the source tree. Files written here go to the build directory and are
 * removed again.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "engine/eval.h"
#include "engine/weights.h"

namespace {

std::string temp_path(const char* name) { return std::string(VELMORA_BINARY_DIR) + "/" + name; }

// Returns void because ASSERT_NE needs that; n = 0 leaves an empty file.
void write_bytes(const std::string& path, long n, unsigned char fill) {
    FILE* f = fopen(path.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    for (long i = 0; i < n; ++i) fputc(fill, f);
    fclose(f);
}

TEST(Weights, FileOfExactSizeLoadsEverything) {
    init_popcount();
    auto image = std::make_unique<WeightsImage>();
    // The last entry of a table shows a load that stops early within it; -2 and 7 show a swapped
    // pair or a lost sign.
    image->pattern_weights[3][PATTERN_ENTRIES - 1] = {-2, 7};
    image->scalar_weights[HAS_KING_ENDING] = 1234;
    std::string path = temp_path("weights_exact.bin");
    ASSERT_EQ(save_weights_file(path.c_str(), *image), 0);
    ASSERT_EQ(load_weights_file(path.c_str()), 0);
    EXPECT_EQ(weights.pattern_weights[3][PATTERN_ENTRIES - 1].opening, -2);
    EXPECT_EQ(weights.pattern_weights[3][PATTERN_ENTRIES - 1].ending, 7);
    EXPECT_EQ(weights.scalar_weights[HAS_KING_ENDING], 1234);
    EXPECT_NE(ternary_index_table, nullptr);
    remove(path.c_str());
}

TEST(Weights, FileOfAnyOtherSizeIsRefusedAndLeavesWeightsAlone) {
    weights.scalar_weights[MEN_OPENING] = 77;
    struct Case {
        const char* name;
        long size;
    } cases[] = {{"weights_short.bin", WEIGHTS_FILE_SIZE - 1},
                 {"weights_long.bin", WEIGHTS_FILE_SIZE + 1},
                 {"weights_empty.bin", 0}};
    for (const Case& c : cases) {
        std::string path = temp_path(c.name);
        // Two bytes of 0x11 read as a weight would give 4369, not the marker 77.
        write_bytes(path, c.size, 0x11);
        EXPECT_EQ(load_weights_file(path.c_str()), 1) << c.name;
        EXPECT_EQ(weights.scalar_weights[MEN_OPENING], 77) << c.name;
        remove(path.c_str());
    }
    EXPECT_EQ(load_weights_file(temp_path("no_such_weights.bin").c_str()), 1);
}

TEST(Weights, CommittedFileLoadsAndValuesAManUp) {
    init_popcount();
    ASSERT_EQ(load_weights_file(VELMORA_SOURCE_DIR "/data/weights.bin"), 0);
    Position p = start_position();
    // Square 31 is one of White's starting squares, so Black is a man up and the value seen from
    // Black is positive.
    p.white &= ~square_mask(31);
    EvalRecord er;
    eval_record_from_position(p, er);
    int v = evaluate(p, BLACK, er);
    // Clearly ahead, far from the compressed range of won positions: trained
    // weights put a man up in the opening at half a man to three men.
    EXPECT_GT(v, 50);
    EXPECT_LT(v, 300);
}

}  // namespace
