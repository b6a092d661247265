// Thousands of random starts, stops, discards and mode changes against an
// engine that takes random time and ignores stops for a while: no result of
// a superseded or discarded start is ever played, and no start is lost.
// Built for ThreadSanitizer as well (native-tsan).
#include <random>

#include "control_fixture.h"

using namespace control_test;

namespace {

std::atomic<int> engines_inside{0};
std::atomic<int> overlaps{0};

int random_engine(Position* pos, i32 side, const GetmoveRequest*, char* text, u32* stop, Position* result,
                  i32* scored) {
    thread_local std::mt19937 rng(12345);
    if (engines_inside.fetch_add(1) != 0) overlaps.fetch_add(1);
    const int deaf_us = (int)(rng() % 1500), total_us = (int)(rng() % 3000);
    auto start = std::chrono::steady_clock::now();
    for (;;) {
        int us = (int)std::chrono::duration_cast<std::chrono::microseconds>(std::chrono::steady_clock::now() - start)
                     .count();
        if (us >= total_us) break;
        if (us >= deaf_us && std::atomic_ref<u32>(*stop).load() != 0) break;
        std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    snprintf(text, GETMOVE_TEXT_SIZE, "engine line");
    MoveList moves;
    gen_legal_moves(*pos, moves, side);
    *result = moves.count ? moves.moves[rng() % moves.count] : *pos;
    *scored = 1;
    engines_inside.fetch_sub(1);
    return 0;
}

// What the driver expects the next played result to come from.
Position expected_root;
Color expected_side;
bool discarded;
int played;
std::vector<std::string> faults;

bool legal_move_of(const Position& root, Color side, const Position& after) {
    MoveList moves;
    gen_legal_moves(root, moves, side);
    for (u32 i = 0; i < moves.count; ++i)
        if (moves.moves[i] == after) return true;
    return false;
}

// search_done frames the move it plays: the moment to check what it plays.
void check_played(int from, int to) {
    if (from == 0 && to == 0) return;
    ++played;
    if (discarded) faults.push_back("a discarded result was played");
    const LastSearch& last = last_search();
    if (!(last.search_root == expected_root) || last.search_root_side != expected_side)
        faults.push_back("a result of another start was played");
    else if (!legal_move_of(expected_root, expected_side, last.search_result))
        faults.push_back("the played result is no move of its root");
    // Autoplay goes on from here with a start of its own.
    expected_root = last.search_result;
    expected_side = expected_side ^ 1;
    discarded = false;
}

struct ControlStress : ControlFixture {
    void SetUp() override {
        ControlFixture::SetUp();
        search_getmove = random_engine;
        ui_effects.highlight_squares = check_played;
        ui_effects.message_box = nullptr;
        ui_effects.status_text = nullptr;
        faults.clear();
        played = 0;
        discarded = false;
        overlaps = 0;
        srand(777);
    }

    void start_on_new_position() {
        current_position = random_position(2 + rand() % 20);
        set_side_to_move((Color)(rand() % 2));
        set_game_start_position(current_position, side_to_move);
        if (start_search() == START_SEARCH_OK) {
            expected_root = current_position;
            expected_side = side_to_move;
            discarded = false;
        }
    }

    // Every start ends: the thread comes back idle with nothing pending.
    bool settle() {
        stop_search();
        idle_wait_ms = 5000;
        wait_search_idle();
        set_gui_mode(NORMAL_MODE);
        for (u32 start = os_tick_ms(); os_tick_ms() - start < (u32)WAIT_LIMIT_MS;) {
            poll_search();
            if (!search_running.load() && !search_result_ready.load() && search_thread_idle()) return true;
            std::this_thread::sleep_for(std::chrono::microseconds(200));
        }
        return false;
    }
};

TEST_F(ControlStress, RandomCommandsNeverPlayAStaleOrDiscardedResult) {
    const u32 modes[] = {NORMAL_MODE, ANALYSIS_MODE, AUTOPLAY_MODE, TWO_PLAYERS_MODE};
    std::mt19937 rng(99);
    for (int i = 0; i < 4000; ++i) {
        idle_wait_ms = rng() % 3;
        switch (rng() % 10) {
        case 0:
        case 1: {
            u32 mode = modes[rng() % 3];
            if (gui_mode != mode) set_gui_mode(mode);
            start_on_new_position();
            break;
        }
        case 2: stop_search(); break;
        case 3:
            stop_and_discard_search(true);
            discarded = true;
            break;
        case 4: wait_search_idle(); break;
        case 5: set_gui_mode(modes[rng() % 4]); break;
        default:
            poll_search();
            std::this_thread::sleep_for(std::chrono::microseconds(rng() % 400));
            break;
        }
        if (i % 500 == 499) {
            ASSERT_TRUE(settle()) << "a start was lost at command " << i;
        }
        ASSERT_TRUE(faults.empty()) << faults.front() << " at command " << i;
    }
    ASSERT_TRUE(settle());
    EXPECT_EQ(overlaps.load(), 0);
    EXPECT_GT(played, 20);

    // And a start after all that is answered.
    set_gui_mode(NORMAL_MODE);
    current_position = start_position();
    set_side_to_move(WHITE);
    set_game_start_position(current_position, WHITE);
    expected_root = current_position;
    expected_side = WHITE;
    discarded = false;
    const int before = played;
    ASSERT_EQ(start_search(), START_SEARCH_OK);
    ASSERT_TRUE(settle());
    EXPECT_EQ(played, before + 1);
    EXPECT_TRUE(faults.empty());
}

// A stop given as the search thread ends one search and takes the next
// start reaches that start: the thread must not take it and clear the flag
// between the stop's flag and its mark on the waiting start. Every first
// search of a pair ends by itself after a few microseconds, so that stops
// land about its end; every second returns only on a stop (or after
// WAIT_LIMIT_MS, a lost stop).
std::atomic<int> lost_stops{0};
std::atomic<int> searches{0};

int engine_until_stopped(Position* pos, i32, const GetmoveRequest*, char* text, u32* stop, Position* result,
                         i32* scored) {
    thread_local std::mt19937 rng(4242);
    if (searches.fetch_add(1) % 2 == 0) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::microseconds(rng() % 40);
        while (std::chrono::steady_clock::now() < end) {
        }
    } else {
        for (u32 start = os_tick_ms(); std::atomic_ref<u32>(*stop).load() == 0;) {
            if (os_tick_ms() - start >= (u32)WAIT_LIMIT_MS) {
                lost_stops.fetch_add(1);
                break;
            }
            std::this_thread::yield();
        }
    }
    text[0] = 0;
    *result = *pos;
    *scored = 0;
    return 0;
}

TEST_F(ControlStress, AStopGivenAsTheThreadTakesItsStartIsNeverLost) {
    search_getmove = engine_until_stopped;
    idle_wait_ms = 2 * WAIT_LIMIT_MS;
    lost_stops = 0;
    searches = 0;
    const SearchRequest request = build_search_request(start_position(), WHITE, SearchTime{}, false);
    for (int i = 0; i < 5000 && lost_stops.load() == 0; ++i) {
        ASSERT_EQ(hand_over_search(request), 0);
        while (searches.load() < 2 * i + 1) std::this_thread::yield();
        ASSERT_EQ(hand_over_search(request), 0);
        stop_search();
        ASSERT_TRUE(wait_search_idle()) << "pair " << i;
        search_result_ready = 0;
    }
    EXPECT_EQ(lost_stops.load(), 0);
}

}  // namespace
