// What every test of this program needs before it runs: the bit-count table
// that counting pieces reads.
#include <gtest/gtest.h>

#include "base/board.h"

namespace {
struct BoardTables : testing::Environment {
    void SetUp() override { init_popcount(); }
};
testing::Environment* const board_tables = testing::AddGlobalTestEnvironment(new BoardTables);
}  // namespace
