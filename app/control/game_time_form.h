// The Game Time dialog's values: the texts its edits show from the settings,
// and the checked store of what the user typed back into the settings.
#pragma once
#include <cstddef>

#include "base/board.h"
#include "base/text_ids.h"

constexpr int GAME_TIME_STORED = 0;
constexpr int GAME_TIME_TOO_SHORT = 1;  // nothing stored; the caller shows IDS_AVERAGE_TIME_TOO_SHORT

// Below this average a time control is refused (seconds per move).
constexpr f64 GAME_TIME_MIN_AVERAGE = 0.05;

struct GameTimeTexts {
    char moves[16];
    char minutes[32];
    char operator_seconds[16];
    char initial_seconds[32];
    char increment_seconds[32];
};

// Minutes as a whole number (rounded) when the fraction is below
// `whole_below`, otherwise with one decimal.
void format_control_minutes(f64 minutes, f64 whole_below, char* buffer, size_t size);

void game_time_texts(GameTimeTexts* texts);

// A signed integer as a dialog edit gives it: leading blanks, a sign, digits
// up to the first other character; no digits or out of range read 0.
int dialog_text_int(const char* text);
// The number at the start of the text (after blanks); false when there is none.
bool dialog_text_number(const char* text, f64* value);

// OK of the dialog: moves, minutes and operator seconds become the game clock
// (and the game clock the time control) unless the average time per move
// would fall below GAME_TIME_MIN_AVERAGE; the increment fields follow. A
// control of no moves, no minutes or negative operator time is refused too.
int store_game_time(const char* moves, const char* minutes, const char* operator_seconds, const char* initial,
                    const char* increment);
