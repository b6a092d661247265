// The game clock of the two sides: what is charged to whom and when, and what
// the Clock pane shows. The time a search may take is the time allocation's.
#pragma once
#include <atomic>
#include <mutex>

#include "base/board.h"

enum ClockCommand : u32 { CLOCK_START = 0, CLOCK_STOP = 1, CLOCK_RESET = 2 };

// What the Clock pane shows: used times with the running interval added.
struct ClockReading {
    f64 white_seconds;
    f64 black_seconds;
    u32 moves_played;
};

// The clock of the two sides. The search thread charges the engine while the
// GUI reads and charges the opponent: the used times, the two interval starts
// and `clock_running` are only touched through the functions below, which
// hold `lock`.
struct GameClock {
    f64 clock_white_used;
    f64 clock_black_used;
    u32 clock_moves_played;  // GUI thread only
    u8 clock_running;
    u32 clock_search_start;    // the engine's time runs from here
    u32 clock_interval_start;  // the opponent's time runs from here
    std::atomic<Color> engine_side{WHITE};
    std::mutex lock;
};

extern GameClock game_clock;

// Start, stop or reset the clock. The clock runs only in Normal mode and
// DamExchange play: a caller in another mode does not start it (the Time
// menu's Start goes through clock_start_command).
void game_clock_control(u32 command);
bool game_clock_running();
void charge_opponent_time();
// Called by the search thread after a search: charges seconds plus the
// operator time to the engine's side while the clock runs and the search is
// not (or no longer) a ponder search.
void charge_engine_time(f64 seconds);
// The search thread at the start of a normal search: the engine's time runs.
void note_engine_search_start(u32 now);
// The engine's time starts running now (a ponder search became the normal one).
void restart_engine_interval(u32 now);
// After the engine's move was played: one move more, the opponent's time runs.
void clock_engine_moved();
// A take-back sets the moves the clock has counted.
void set_clock_moves_played(u32 moves);
f64 engine_time_used();
f64 engine_seconds_since_search_start(u32 now);
void read_game_clock(ClockReading& out, bool engine_searching);
// The Clock pane's text: IDS_CLOCK_TEXT with whole minutes and seconds.
void format_clock_text(const ClockReading& reading, char* buffer, int size);

// Greys the clock menu's Start or Stop by the running state.
void update_clock_menu();
