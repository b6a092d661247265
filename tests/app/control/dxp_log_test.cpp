// A peer's take-backs against the real engine: each restarts the search,
// which writes its board, its FEN and its move or search line to the program
// log; the log stays small however long the peer goes on. The log's clock is
// the test's, a few milliseconds a take-back, so that the verdict does not
// hang on the machine's speed.
#include "app/control/engine_options.h"
#include "base/log.h"
#include "dxp_fixture.h"
#include "engine/book.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/weights.h"

using namespace control_test;

namespace {

std::atomic<u32> log_now{1000};

struct DxpTakeBackLog : DxpFixture {
    TemporaryFolder log_folder{"velmora_dxp_log"};
    EngineOptions options_before = take_engine_options();

    void SetUp() override {
        DxpFixture::SetUp();
        init_search_threads();
        ASSERT_EQ(load_weights_file(VELMORA_SOURCE_DIR "/data/weights.bin"), 0);
        ASSERT_EQ(load_opening_book_file(VELMORA_SOURCE_DIR "/data/Velmora.odb"), 0);
        settings.book_mode = BOOK_BEST;
        settings.hashtable_mb = 8;
        settings.search_threads = 1;
        settings.wld_enable = 0;
        settings.mtc_enable = 0;
        apply_engine_options(settings);
        search_getmove = getmove;
        set_log_clock([] { return log_now.load(); });
        set_log_file((log_folder.path / "Velmora.log").string().c_str());
    }
    void TearDown() override {
        DxpFixture::TearDown();
        set_log_file(nullptr);
        set_log_clock(nullptr);
        free_opening_book();
        publish_engine_options(options_before);
    }

    // The program's messages up to `wanted`, whatever moves come first.
    bool answered_with(const std::string& wanted) {
        for (;;) {
            const std::string line = next_from_program();
            if (line == wanted) return true;
            if (line.empty() || line[0] != 'M') {
                ADD_FAILURE() << "got " << line << ", not " << wanted;
                return false;
            }
        }
    }

    std::string log_text() {
        log_now += LOG_SEARCH_REPEAT_GAP_MS;
        log_flush_repeats();
        return read_text_file(log_file());
    }
};

// 300 take-backs once wrote 81 KB.
constexpr int TAKE_BACKS = 300;
constexpr size_t LOG_AT_MOST = 25000;

TEST_F(DxpTakeBackLog, TakeBacksToTheEnginesMove) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request('W', "001090")));
    ASSERT_EQ(next_from_program(), "A" + std::string(engine_name).append(32 - strlen(engine_name), ' ') + "0");
    ASSERT_EQ(next_from_program()[0], 'M');
    for (int i = 0; i < TAKE_BACKS; ++i) {
        ASSERT_TRUE(peer_send(peer, "B001W"));
        ASSERT_TRUE(answered_with("K0")) << i;
        log_now += 1;
    }
    // The last search's move: everything is written.
    ASSERT_EQ(next_from_program()[0], 'M');
    const std::string log = log_text();
    EXPECT_LT(log.size(), LOG_AT_MOST) << log.substr(0, 4000);
    EXPECT_NE(log.find("[FEN \"W:W31,32,33,34,35,36,37,38,39,40,41,42,43,44,45,46,47,48,49,50:B1,2,3,4,5,6,7,8,9,"
                       "10,11,12,13,14,15,16,17,18,19,20\"]\n"),
              std::string::npos)
        << log.substr(0, 4000);
    EXPECT_NE(log.find(" more times) "), std::string::npos) << log.substr(0, 4000);
}

// The peer plays one of two first moves, takes it back, plays the other:
// the engine's searches take turns between two positions.
TEST_F(DxpTakeBackLog, AMoveAndItsTakeBackByTurns) {
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request('Z', "001090")));
    ASSERT_EQ(next_from_program()[0], 'A');
    for (int i = 0; i < TAKE_BACKS; ++i) {
        ASSERT_TRUE(peer_send(peer, legal_move_text(start_position(), WHITE, i % 2, false, nullptr)));
        ASSERT_TRUE(peer_send(peer, "B001W"));
        ASSERT_TRUE(answered_with("K0")) << i;
        log_now += 1;
    }
    const std::string log = log_text();
    EXPECT_LT(log.size(), LOG_AT_MOST) << log.substr(0, 4000);
    EXPECT_NE(log.find(" more times) "), std::string::npos) << log.substr(0, 4000);
}

// The peer plays one of 60 moves from a position of many kings, takes it
// back, and plays the next: the engine's searches take turns between 60
// positions, each writing its board, its FEN and its line, 20 ms apart on
// the log's clock (the program's pace under Wine), so that a turn of the 60
// lasts longer than a line's repeat gap. 1,000 such take-backs once wrote
// 300 KB.
TEST_F(DxpTakeBackLog, TakeBacksThatCycleOverSixtyMoves) {
    constexpr int MOVES = 60, CYCLING_TAKE_BACKS = 1000;
    constexpr size_t CYCLING_LOG_AT_MOST = 100000;
    // White kings on 21-24, 26, 30, 36 and 44-49, men on 16 and 25; Black men
    // on 1-5. White has 81 moves, none of them a capture.
    const std::string many_moves = "zzzzzeeeeeeeeeeweeeeWWWWwWeeeWeeeeeWeeeeeeeWWWWWWe";
    connect_to_peer();
    ASSERT_TRUE(peer_send(peer, request_position('Z', 'W', many_moves, "001090")));
    ASSERT_EQ(next_from_program()[0], 'A');
    const Position start = current_position;
    for (int i = 0; i < CYCLING_TAKE_BACKS; ++i) {
        const std::string move = legal_move_text(start, WHITE, i % MOVES, false, nullptr);
        ASSERT_FALSE(move.empty()) << i % MOVES;
        ASSERT_TRUE(peer_send(peer, move));
        ASSERT_TRUE(peer_send(peer, "B001W"));
        ASSERT_TRUE(answered_with("K0")) << i;
        log_now += 20;
    }
    const std::string log = log_text();
    EXPECT_LT(log.size(), CYCLING_LOG_AT_MOST) << log.substr(0, 4000);
    EXPECT_NE(log.find(" more times) [FEN "), std::string::npos) << log.substr(0, 4000);
    EXPECT_NE(log.find(" more times) best "), std::string::npos) << log.substr(0, 4000);
}

}  // namespace
