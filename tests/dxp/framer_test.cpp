#include "dxp/framer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dxp/message.h"

namespace {

// What storing a chunk gave: the kinds of the messages it ended, and the
// error that stopped it (0 when none).
struct Stored {
    std::vector<int> kinds;
    int error = 0;
};

Stored store(DxpFramer& f, const std::string& bytes) {
    Stored s;
    for (char c : bytes) {
        int r = dxp_framer_store(&f, (u8)c);
        if (r > 0) s.kinds.push_back(r);
        if (r < 0) {
            s.error = r;
            break;
        }
    }
    return s;
}

std::string take(DxpFramer& f) {
    char line[DXP_MAX_LINE + 1];
    int n = dxp_framer_take(&f, line);
    return n < 0 ? "<none>" : std::string(line, (size_t)n);
}

std::string msg(const std::string& text) { return text + std::string(1, '\0'); }

struct Framer : testing::Test {
    DxpFramer f;
    void SetUp() override { dxp_framer_reset(&f); }
};

}  // namespace

TEST_F(Framer, AMessageEndsAtItsNulWhateverTheChunks) {
    Stored first = store(f, "M00003228");
    EXPECT_TRUE(first.kinds.empty());
    EXPECT_EQ(take(f), "<none>") << "an incomplete message stays";
    Stored second = store(f, msg("00") + msg("E00") + msg("C hi"));
    EXPECT_EQ(second.kinds, (std::vector<int>{DXP_MOVE, DXP_GAMEEND, DXP_CHAT}));
    EXPECT_EQ(take(f), "M0000322800");
    EXPECT_EQ(take(f), "E00");
    EXPECT_EQ(take(f), "C hi");
    EXPECT_EQ(take(f), "<none>");
}

TEST_F(Framer, MessagesWrapOverTheEndOfTheRing) {
    // 131 characters and the NUL, enough times to push the indexes round the
    // ring twice.
    std::string line = "C" + std::string(130, 'a');
    for (int round = 0; round < (int)(2 * DXP_RING_SIZE / 132) + 1; ++round) {
        line[1] = (char)('a' + round % 26);
        ASSERT_EQ(store(f, msg(line)).kinds.size(), 1u) << round;
        ASSERT_EQ(take(f), line) << round;
    }
}

TEST_F(Framer, EmptyOrUnknownMessagesAreProtocolErrors) {
    Stored s = store(f, msg("C one") + std::string(1, '\0') + msg("C two"));
    EXPECT_EQ(s.kinds, (std::vector<int>{DXP_CHAT}));
    EXPECT_EQ(s.error, DXP_FRAME_BAD_HEADER);
    dxp_framer_reset(&f);
    s = store(f, msg("C chat") + msg("X") + msg("C second"));
    EXPECT_EQ(s.kinds, (std::vector<int>{DXP_CHAT}));
    EXPECT_EQ(s.error, DXP_FRAME_BAD_HEADER);
    EXPECT_EQ(take(f), "C chat");
    EXPECT_EQ(take(f), "<none>") << "nothing after the bad message was stored";
}

TEST_F(Framer, MoreThan132CharactersBeforeANulIsAnError) {
    Stored ok = store(f, msg("C" + std::string(DXP_MAX_LINE - 1, 'x')));
    EXPECT_EQ(ok.kinds, (std::vector<int>{DXP_CHAT}));
    EXPECT_EQ(take(f).size(), (size_t)DXP_MAX_LINE);
    Stored long_one = store(f, "C" + std::string(DXP_MAX_LINE, 'x'));
    EXPECT_EQ(long_one.error, DXP_FRAME_TOO_LONG);
    // A stream with no NUL at all stops within the first message's limit,
    // long before it could fill the ring.
    dxp_framer_reset(&f);
    Stored flood = store(f, std::string(5000, 'M'));
    EXPECT_EQ(flood.error, DXP_FRAME_TOO_LONG);
}

TEST_F(Framer, AFullRingWaitsForTheReaderAndNeverOverwrites) {
    std::string line = "C" + std::string(99, 'b');  // 101 bytes with the NUL
    // A tenth of the ring more than it holds.
    const int count = (int)(DXP_RING_SIZE * 11 / 10 / 101);
    std::string stream;
    for (int i = 0; i < count; ++i) {
        line[1] = (char)('a' + i % 26);
        line[2] = (char)('a' + i / 26 % 26);
        stream += msg(line);
    }
    // The writer stores until the ring is full; then the reader takes one
    // message and the byte that did not fit is stored again.
    std::vector<std::string> taken;
    int full = 0;
    for (size_t i = 0; i < stream.size();) {
        int r = dxp_framer_store(&f, (u8)stream[i]);
        if (r == DXP_FRAME_FULL) {
            ++full;
            taken.push_back(take(f));
            continue;
        }
        ASSERT_GE(r, 0);
        ++i;
    }
    while (dxp_framer_has_message(&f)) taken.push_back(take(f));
    EXPECT_GT(full, 10);
    ASSERT_EQ(taken.size(), (size_t)count);
    for (int i = 0; i < count; ++i) {
        EXPECT_EQ(taken[(size_t)i][1], (char)('a' + i % 26));
        EXPECT_EQ(taken[(size_t)i][2], (char)('a' + i / 26 % 26));
    }
    EXPECT_EQ(taken.back(), line);
}
