#include "engine/movegen.h"

#include "engine/perft.h"
#include "tests/engine/diagram.h"

TEST(Movegen, StartListsFollowGenerationOrder) {
    EXPECT_EQ(move_texts(start_position(), WHITE),
              (Texts{"31-27", "32-28", "33-29", "34-30", "31-26", "32-27", "33-28", "34-29", "35-30"}));
    EXPECT_EQ(move_texts(start_position(), BLACK),
              (Texts{"16-21", "17-22", "18-23", "19-24", "20-25", "17-21", "18-22", "19-23", "20-24"}));
}

TEST(Movegen, PerftFromStartMatchesPublishedCounts) {
    const u64 expected[] = {1, 9, 81, 658, 4265, 27117, 167140, 1049442, 6483961};
    for (int depth = 0; depth <= 8; ++depth)
        EXPECT_EQ(perft(start_position(), WHITE, depth), expected[depth]) << "depth " << depth;
}
