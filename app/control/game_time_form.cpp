/*
 * Turns the time settings into the texts of the dialog's edits, and typed texts back into
 * settings. The store parses and checks moves, minutes and operator time before it writes the
 * first of them, so a refusal changes nothing. The two parsers treat bad input differently: the
 * integer one gives 0, the other leaves the caller's value alone.
 */
#include "app/control/game_time_form.h"

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdio>
#include <cstdlib>

#include "app/res/resource.h"
#include "app/settings/settings.h"

// The whole number is the floor: with `whole_below` 0.05, 5.04 gives "5", while 4.98 has a large
// fraction and gives "5.0".
void format_control_minutes(f64 minutes, f64 whole_below, char* buffer, size_t size) {
    if (minutes - std::floor(minutes) < whole_below)
        snprintf(buffer, size, "%.0f", std::floor(minutes));
    else
        snprintf(buffer, size, "%.1f", minutes);
}

void game_time_texts(GameTimeTexts* t) {
    snprintf(t->moves, sizeof t->moves, "%u", settings.control_moves);
    format_control_minutes(settings.control_minutes, 0.05, t->minutes, sizeof t->minutes);
    snprintf(t->operator_seconds, sizeof t->operator_seconds, "%u", settings.operator_seconds);
    snprintf(t->initial_seconds, sizeof t->initial_seconds, "%.1f", settings2.initial_seconds);
    snprintf(t->increment_seconds, sizeof t->increment_seconds, "%.3f", settings2.increment_seconds);
}

int dialog_text_int(const char* text) {
    char* end;
    // strtol sets errno on overflow but never clears it, so an old ERANGE would reject a good
    // number.
    errno = 0;
    long v = std::strtol(text, &end, 10);
    if (end == text || errno == ERANGE || v < INT_MIN || v > INT_MAX) return 0;
    return (int)v;
}

bool dialog_text_number(const char* text, f64* value) {
    double v;
    if (std::sscanf(text, "%lf", &v) != 1) return false;
    *value = v;
    return true;
}

int store_game_time(const char* moves_text, const char* minutes_text, const char* operator_text,
                    const char* initial_text, const char* increment_text) {
    int moves = dialog_text_int(moves_text);
    // Preloaded, so that a text without a number keeps the present minutes.
    f64 minutes = settings.control_minutes;
    dialog_text_number(minutes_text, &minutes);
    int operator_seconds = dialog_text_int(operator_text);
    // The clock divides by the moves and the minutes, and keeps the operator
    // time unsigned: refuse what would make those fail before the average test.
    if (moves <= 0 || !(minutes > 0) || !std::isfinite(minutes) || operator_seconds < 0) return GAME_TIME_TOO_SHORT;
    // 5 minutes for 100 moves average 3 s; with 3 operator seconds nothing is left, and the
    // control is refused.
    if (minutes * 60 / moves - operator_seconds < GAME_TIME_MIN_AVERAGE) return GAME_TIME_TOO_SHORT;
    settings.control_minutes = minutes;
    settings.control_moves = (u32)moves;
    settings.operator_seconds = (u32)operator_seconds;
    set_time_per_move(IDM_GAME_CLOCK);
    dialog_text_number(initial_text, &settings2.initial_seconds);
    dialog_text_number(increment_text, &settings2.increment_seconds);
    return GAME_TIME_STORED;
}
