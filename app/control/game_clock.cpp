/*
 * Adds up the time of both sides: a total in seconds for each, plus one open interval measured
 * from a millisecond stamp. Starting the clock stamps the interval of the side whose time runs,
 * stopping or charging adds time spent to a total, and reading adds the open interval to a copy
 * only. Search thread and GUI share this state under one non-recursive lock, so it must be
 * released before calling another function that takes it.
 */
#include "app/control/game_clock.h"

#include <cstdio>

#include "app/control/search_flags.h"
#include "app/hooks/ui_effects.h"
#include "app/hooks/ui_queries.h"
#include "app/settings/settings.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "os/clock.h"

GameClock game_clock;

constexpr f64 MS_PER_SECOND = 1000.0;

// The unsigned subtraction survives a wrap of the millisecond counter: start 4294967290 and now 10
// give 16 ms, or 0.016 s.
static f64 since(u32 now, u32 start) { return (u32)(now - start) / MS_PER_SECOND; }

static f64& used_of(Color side) { return side == WHITE ? game_clock.clock_white_used : game_clock.clock_black_used; }

// The engine's time runs while its normal search runs; otherwise the
// opponent's does.
static bool engine_time_runs() {
    return search_running.load(std::memory_order_acquire) && !ponder_search_running.load(std::memory_order_acquire);
}

void update_clock_menu() {
    bool running;
    {
        std::lock_guard<std::mutex> g(game_clock.lock);
        running = game_clock.clock_running != 0;
    }
    // Called with the lock released: a hook that asked the clock for its state would otherwise
    // deadlock.
    ui_update_clock_menu(running);
}

void game_clock_control(u32 command) {
    u32 now = ui_now_ms();
    {
        std::lock_guard<std::mutex> g(game_clock.lock);
        switch (command) {
        case CLOCK_START:
            // A second Start must not move the stamp, or the time since the first would be lost.
            if (game_clock.clock_running) return;
            game_clock.clock_running = 1;
            if (engine_time_runs())
                game_clock.clock_search_start = now;
            else
                game_clock.clock_interval_start = now;
            break;
        case CLOCK_STOP:
            if (!game_clock.clock_running) return;
            game_clock.clock_running = 0;
            // The search flags as they stand at the stop choose the side; an opponent's interval
            // stamped at 10000 and stopped at 12500 adds 2.5 s.
            if (engine_time_runs())
                used_of(game_clock.engine_side.load()) += since(now, game_clock.clock_search_start);
            else
                used_of(game_clock.engine_side.load() ^ 1) += since(now, game_clock.clock_interval_start);
            break;
        case CLOCK_RESET:
            game_clock.clock_moves_played = 0;
            game_clock.clock_running = 0;
            game_clock.clock_white_used = 0;
            game_clock.clock_black_used = 0;
            break;
        default:
            return;
        }
    }
    update_clock_menu();
}

bool game_clock_running() {
    std::lock_guard<std::mutex> g(game_clock.lock);
    return game_clock.clock_running != 0;
}

void charge_opponent_time() {
    u32 now = ui_now_ms();
    std::lock_guard<std::mutex> g(game_clock.lock);
    if (!game_clock.clock_running) return;
    used_of(game_clock.engine_side.load() ^ 1) += since(now, game_clock.clock_interval_start);
    // Moving the stamp keeps a later charge or Stop from counting the same interval twice.
    game_clock.clock_interval_start = now;
}

void charge_engine_time(f64 seconds) {
    std::lock_guard<std::mutex> g(game_clock.lock);
    // Read now, after the search: a ponder search may have become the normal
    // one meanwhile, and Stop may have charged the engine already.
    if (!game_clock.clock_running || ponder_search_running.load(std::memory_order_acquire)) return;
    used_of(game_clock.engine_side.load()) += settings.operator_seconds + seconds;
}

void note_engine_search_start(u32 now) {
    std::lock_guard<std::mutex> g(game_clock.lock);
    if (game_clock.clock_running) game_clock.clock_search_start = now;
}

void restart_engine_interval(u32 now) {
    std::lock_guard<std::mutex> g(game_clock.lock);
    // Set even while the clock is stopped, since engine_seconds_since_search_start measures from
    // this stamp without asking whether the clock runs.
    game_clock.clock_search_start = now;
}

void clock_engine_moved() {
    u32 now = ui_now_ms();
    std::lock_guard<std::mutex> g(game_clock.lock);
    if (!game_clock.clock_running) return;
    ++game_clock.clock_moves_played;
    game_clock.clock_interval_start = now;
}

void set_clock_moves_played(u32 moves) {
    std::lock_guard<std::mutex> g(game_clock.lock);
    game_clock.clock_moves_played = moves;
}

f64 engine_time_used() {
    std::lock_guard<std::mutex> g(game_clock.lock);
    // Charged time only: a search still under way is not in it until charge_engine_time or Stop
    // adds it.
    return used_of(game_clock.engine_side.load());
}

f64 engine_seconds_since_search_start(u32 now) {
    std::lock_guard<std::mutex> g(game_clock.lock);
    return since(now, game_clock.clock_search_start);
}

void read_game_clock(ClockReading& out, bool engine_searching) {
    u32 now = ui_now_ms();
    std::lock_guard<std::mutex> g(game_clock.lock);
    out.white_seconds = game_clock.clock_white_used;
    out.black_seconds = game_clock.clock_black_used;
    out.moves_played = game_clock.clock_moves_played;
    if (!game_clock.clock_running) return;
    Color engine = game_clock.engine_side.load();
    Color side = engine_searching ? engine : engine ^ 1;
    // The open interval goes into the reading, not the totals, so the pane can be refreshed as
    // often as it likes.
    f64 extra = since(now, engine_searching ? game_clock.clock_search_start : game_clock.clock_interval_start);
    (side == WHITE ? out.white_seconds : out.black_seconds) += extra;
}

void format_clock_text(const ClockReading& r, char* buffer, int size) {
    char format[128];
    load_text(IDS_CLOCK_TEXT, "W %02d:%02d   B %02d:%02d\r\nmoves %d\r\n", format, sizeof format);
    int w = (int)r.white_seconds, b = (int)r.black_seconds;
    // The loaded text serves as the format, so it must take these five ints in this order.
    // Fractions are cut and minutes run past 59: 3725.9 s shows as 62:05.
    snprintf(buffer, (size_t)size, format, w / 60, w % 60, b / 60, b % 60, (int)r.moves_played);
}
