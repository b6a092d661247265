// Shared by the engine control tests: window hooks that record, a fake engine
// the search thread calls, and a fixture that starts the thread with both.
#pragma once
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "app/control/adjudication.h"
#include "app/control/analysis.h"
#include "app/control/control_commands.h"
#include "app/control/dxp_flow.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/pondering.h"
#include "app/control/search_done.h"
#include "app/control/search_events.h"
#include "app/control/search_flags.h"
#include "app/control/search_start.h"
#include "app/control/search_thread.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/pdn_commands.h"
#include "app/hooks/ui_effects.h"
#include "app/hooks/ui_queries.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "engine/movegen.h"
#include "engine/repetition.h"
#include "engine/search.h"
#include "os/clock.h"

namespace control_test {

struct UiRecord {
    std::vector<std::string> status;
    std::vector<std::string> messages;  // "caption|text"
    std::vector<std::string> sounds;
    std::vector<std::pair<int, int>> highlights;
    std::vector<u32> pauses;
    std::vector<std::string> opened;
    std::atomic<int> toolbar_stop{0};
    std::atomic<int> toolbar_go{0};
    int redraws = 0;
    int shell_result = 0;
};

inline UiRecord* ui = nullptr;

// What one call of the fake engine saw.
struct EngineCall {
    Position root;
    Color side;
    u32 flags;
    f64 mintime, maxtime, hardtime;
    std::vector<RepetitionRecord> history;
    bool on_search_thread;
};

// The fake engine: plays `result` when set, else the first legal move; with
// `hold` it runs until released (or stopped, when it honours stops).
struct FakeEngine {
    std::mutex lock;
    std::condition_variable changed;
    std::vector<EngineCall> calls;
    bool hold = false;
    bool honour_stop = true;
    int releases = 0;
    bool use_result = false;
    Position result{};
    i32 score = 0;
    i32 scored = 1;
    std::string line = "value 0";
    // Lines of finished iterations the engine writes first, each followed by
    // a line of the next iteration's search that is not one.
    std::vector<std::string> iteration_lines;
    std::thread::id gui_thread_id;
};

inline FakeEngine* engine = nullptr;

inline int fake_getmove(Position* pos, i32 side, const GetmoveRequest* request, char* text, u32* stop,
                        Position* result, i32* scored) {
    FakeEngine& e = *engine;
    std::unique_lock<std::mutex> g(e.lock);
    const SearchLimits* limits = &request->limits;
    EngineCall call{*pos, (Color)side, limits->flags, limits->mintime, limits->maxtime, limits->hardtime, {}, false};
    call.on_search_thread = std::this_thread::get_id() != e.gui_thread_id;
    if (call.on_search_thread && request->repetition_history)
        call.history.assign(request->repetition_history, request->repetition_history + request->repetition_count);
    e.calls.push_back(call);
    e.changed.notify_all();
    for (size_t k = 0; k < e.iteration_lines.size(); ++k) {
        root_search_state.last_search_depth = (i32)k + 1;
        snprintf(text, GETMOVE_TEXT_SIZE, "%s", e.iteration_lines[k].c_str());
        if (limits->text_written) limits->text_written(text);
        snprintf(text, GETMOVE_TEXT_SIZE, "aspiration %zu", k);
        if (limits->text_written) limits->text_written(text);
    }
    if (e.hold && call.on_search_thread) {
        int seen = e.releases;
        while (e.releases == seen && !(e.honour_stop && std::atomic_ref<u32>(*stop).load() != 0))
            e.changed.wait_for(g, std::chrono::milliseconds(1));
    }
    snprintf(text, GETMOVE_TEXT_SIZE, "%s", e.line.c_str());
    if (limits->text_written) limits->text_written(text);
    MoveList moves;
    gen_legal_moves(*pos, moves, side);
    *result = e.use_result ? e.result : moves.count ? moves.moves[0] : *pos;
    *scored = e.scored;
    return e.score;
}

inline void release_engine() {
    std::lock_guard<std::mutex> g(engine->lock);
    ++engine->releases;
    engine->changed.notify_all();
}

inline size_t engine_calls() {
    std::lock_guard<std::mutex> g(engine->lock);
    return engine->calls.size();
}

inline EngineCall last_call() {
    std::lock_guard<std::mutex> g(engine->lock);
    return engine->calls.back();
}

// Generous limits: a loaded machine may leave the search thread unscheduled
// for seconds, and a passing test never waits them out.
constexpr int WAIT_LIMIT_MS = 120000;

// Waits until the fake engine has been called n times in all.
inline bool wait_for_calls(size_t n) {
    for (int i = 0; i < WAIT_LIMIT_MS; ++i) {
        if (engine_calls() >= n) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
}

// Waits for the search thread to hand its result back, then runs the timer's
// poll once (search_done included).
// Waits until the search thread has published its result.
inline bool wait_for_result() {
    for (int i = 0; i < WAIT_LIMIT_MS && search_running.load(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return !search_running.load();
}

// The timer's poll once the result is there.
inline bool finish_search() {
    if (!wait_for_result()) return false;
    poll_search();
    return true;
}

inline std::atomic<u32> fake_now{100000};
inline u32 fake_clock() { return fake_now.load(); }

inline void status_hook(const char* t) { ui->status.push_back(t); }
inline void message_hook(const char* t, const char* c, int) {
    ui->messages.push_back(std::string(c ? c : "(error)") + "|" + t);
}
inline void sound_hook(const char* f) { ui->sounds.push_back(f); }
inline void redraw_hook() { ++ui->redraws; }
inline void highlight_hook(int a, int b) { ui->highlights.push_back({a, b}); }
inline void toolbar_hook(u32, int image) { (image == TOOLBAR_IMAGE_STOP ? ui->toolbar_stop : ui->toolbar_go)++; }
inline int shell_hook(const char* f) {
    ui->opened.push_back(f);
    return ui->shell_result;
}
inline void pause_hook(u32 ms) { ui->pauses.push_back(ms); }

inline Position squares(std::initializer_list<int> black, std::initializer_list<int> white,
                        std::initializer_list<int> kings = {}) {
    Position p{0, 0, 0};
    for (int s : black) p.black |= square_mask(s);
    for (int s : white) p.white |= square_mask(s);
    for (int s : kings) p.kings |= square_mask(s);
    return p;
}

// Engine control with a running search thread, the fake engine and the
// recording window hooks; every test starts from a new game in Normal mode.
struct ControlFixture : ::testing::Test {
    UiRecord record;
    FakeEngine fake;
    bool with_thread = true;

    void SetUp() override {
        init_popcount();
        ui = &record;
        engine = &fake;
        ui_effects = UiEffects{};
        ui_effects.status_text = status_hook;
        ui_effects.message_box = message_hook;
        ui_effects.play_sound = sound_hook;
        ui_effects.redraw_board = redraw_hook;
        ui_effects.highlight_squares = highlight_hook;
        ui_effects.post_toolbar_image = toolbar_hook;
        ui_effects.shell_open = shell_hook;
        ui_effects.pause_ms = pause_hook;
        search_getmove = fake_getmove;
        ui_queries.now_ms = fake_clock;
        idle_wait_ms = WAIT_LIMIT_MS;
        default_settings();
        default_settings2();
        settings.pondering = 0;
        settings.sound = 0;
        settings.use_game_clock = 0;
        settings.seconds_per_move = 10;
        settings.time_menu_id = 40010;
        gui_mode = NORMAL_MODE;
        new_game();
        game_clock_control(CLOCK_RESET);
        reset_adjudication();
        engine_result = ADJUDICATION_GOES_ON;
        search_result_ready = 0;
        ponder_result_ready = 0;
        ponder_search_running = 0;
        this_search_aborted = 0;
        fake.gui_thread_id = std::this_thread::get_id();
        if (with_thread) {
            ASSERT_EQ(create_search_thread(), 0);
        }
    }

    void TearDown() override {
        {
            std::lock_guard<std::mutex> g(fake.lock);
            fake.hold = false;
            ++fake.releases;
            fake.changed.notify_all();
        }
        destroy_search_thread();
        end_analysis();
        free_pdn_games(pdn_games);
        pdn_games = nullptr;
        search_getmove = getmove;
        ui_queries.now_ms = nullptr;
        ui_effects = UiEffects{};
        gui_mode = NORMAL_MODE;
        ui = nullptr;
        engine = nullptr;
    }
};

}  // namespace control_test
