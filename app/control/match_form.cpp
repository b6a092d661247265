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
#include "base/text.h"
#include "base/text_ids.h"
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

// A field's name in the user's language, added to the list of those that
// kept their old value.
static void name_kept(u32 id, const char* english, std::string* kept) {
    char name[64];
    load_text(id, english, name, sizeof name);
    if (!kept->empty()) *kept += ", ";
    *kept += name;
}

// The number of a field when it lies in [low, high] (above low when
// `above_low`); otherwise the field keeps its value and is named. A text
// without a number keeps the value too.
static void take_number(const char* text, f64 low, bool above_low, f64 high, f64* field, u32 id, const char* name,
                        std::string* kept) {
    f64 v;
    if (dialog_text_number(text, &v) && std::isfinite(v) && v <= high && (above_low ? v > low : v >= low)) {
        *field = v;
        return;
    }
    name_kept(id, name, kept);
}

int start_match_from_form(const MatchFormInput& in, std::string* kept) {
    kept->clear();
    snprintf(settings2.start_positions_file, sizeof settings2.start_positions_file, "%s", in.file);
    settings.ballot_type = (u8)in.ballot_type;
    if (settings.ballot_type == PDN_FILE_BALLOTS && read_ballots_file() != 0) return 1;
    // The edits held what match_time_texts showed: without the ini file
    // always minutes and moves, even after a peer's request set incremental
    // time, so the match is then played under minutes and moves.
    const bool incremental = ini_file_present && in.incremental;
    f64 minutes = settings.control_minutes, initial = settings2.initial_seconds,
        increment = settings2.increment_seconds;
    u32 moves = settings.control_moves;
    if (incremental) {
        take_number(in.first, 0, false, MATCH_MAX_SECONDS, &initial, IDS_MATCH_FIELD_INITIAL, "initial time", kept);
        take_number(in.second, 0, false, MATCH_MAX_SECONDS, &increment, IDS_MATCH_FIELD_INCREMENT, "increment",
                    kept);
        if (refuse_timeless_match(true, initial, increment)) return 1;
    } else {
        take_number(in.first, 0, true, MATCH_MAX_MINUTES, &minutes, IDS_MATCH_FIELD_MINUTES, "minutes", kept);
        // A whole number as the edit gives it, none reading 0: 0 moves is a
        // time for the whole game.
        const int m = dialog_text_int(in.second);
        if (m >= 0 && m <= MATCH_MAX_MOVES)
            moves = (u32)m;
        else
            name_kept(IDS_MATCH_FIELD_MOVES, "moves", kept);
    }
    settings2.match_incremental_time = incremental ? 1 : 0;
    set_gui_mode(DXP_MODE);
    settings2.increment_mode = settings2.match_incremental_time;
    settings.control_minutes = minutes;
    settings.control_moves = moves;
    settings2.initial_seconds = initial;
    settings2.increment_seconds = increment;
    settings.operator_seconds = 0;
    const int repeat = dialog_text_int(in.repeat);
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
