#include "app/control/match_form.h"

#include <cmath>
#include <cstdio>

#include "app/control/dxp_flow.h"
#include "app/control/dxp_match.h"
#include "app/control/game_clock.h"
#include "app/control/game_time_form.h"
#include "app/control/gui_mode.h"
#include "app/paths/paths.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "dxp/match_schedule.h"

static bool incremental_shown() { return ini_file_present && settings2.match_incremental_time; }

void match_time_texts(MatchTimeTexts* t) {
    t->incremental = incremental_shown();
    if (t->incremental) {
        snprintf(t->first, sizeof t->first, "%.1f", settings2.initial_seconds);
        snprintf(t->second, sizeof t->second, "%.3f", settings2.increment_seconds);
    } else {
        format_control_minutes(settings.control_minutes, 0.1, t->first, sizeof t->first);
        snprintf(t->second, sizeof t->second, "%u", settings.control_moves);
    }
}

bool match_resume_possible() {
    u32 w, l, d, u;
    u32 n = read_dxpstats_file(&w, &l, &d, &u);
    return (n > 0 && n < match_games()) || settings.ballot_type == PDN_FILE_BALLOTS;
}

// The number of a field when it lies in [low, high] (and is whole when
// asked); otherwise the field keeps its value and is named.
static void take_number(const char* text, f64 low, f64 high, bool whole, bool low_open, const char* name, f64* field,
                        std::string* kept) {
    f64 v;
    bool ok = dialog_text_number(text, &v) && std::isfinite(v) && v <= high && (low_open ? v > low : v >= low) &&
              (!whole || v == std::floor(v));
    if (ok) {
        *field = v;
        return;
    }
    if (!kept->empty()) *kept += ", ";
    *kept += name;
}

int start_match_from_form(const MatchFormInput& in, std::string* kept) {
    kept->clear();
    snprintf(settings2.start_positions_file, sizeof settings2.start_positions_file, "%s", in.file);
    settings.ballot_type = (u8)in.ballot_type;
    if (settings.ballot_type == PDN_FILE_BALLOTS && read_ballots_file() != 0) return 1;
    if (ini_file_present) settings2.match_incremental_time = in.incremental ? 1 : 0;
    set_gui_mode(DXP_MODE);
    settings2.increment_mode = settings2.match_incremental_time;
    if (settings2.match_incremental_time) {
        take_number(in.first, 0, MATCH_MAX_SECONDS, false, false, "initial time", &settings2.initial_seconds, kept);
        take_number(in.second, 0, MATCH_MAX_SECONDS, false, false, "increment", &settings2.increment_seconds, kept);
    } else {
        take_number(in.first, 0, MATCH_MAX_MINUTES, false, true, "minutes", &settings.control_minutes, kept);
        f64 moves = settings.control_moves;
        take_number(in.second, 1, MATCH_MAX_MOVES, true, false, "moves", &moves, kept);
        settings.control_moves = (u32)moves;
    }
    settings.operator_seconds = 0;
    f64 repeat = settings2.match_repeat_count;
    take_number(in.repeat, -2147483648.0, 2147483647.0, true, false, "repeat count", &repeat, kept);
    settings2.match_repeat_count = repeat < 2 ? 1 : (u32)repeat;
    set_time_per_move(IDM_GAME_CLOCK);
    match_stats = MatchStats{};
    if (in.resume) {
        u32 w, l, d, u;
        u32 n = read_dxpstats_file(&w, &l, &d, &u);
        if (n > 0 && n < match_games()) {
            match_stats.wins = w;
            match_stats.losses = l;
            match_stats.draws = d;
            match_stats.unknowns = u;
            match_stats.games_played = n;
        }
    }
    game_clock_control(CLOCK_RESET);
    start_next_match_game();
    return 0;
}
