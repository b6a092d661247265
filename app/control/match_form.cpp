#include "app/control/match_form.h"

#include <cmath>
#include <cstdio>

#include "app/control/dxp_flow.h"
#include "app/control/dxp_match.h"
#include "app/control/game_clock.h"
#include "app/control/game_time_form.h"
#include "app/control/gui_mode.h"
#include "app/control/match_record.h"
#include "app/hooks/ui_effects.h"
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

static bool part_of_a_match(u32 games) { return games > 0 && games < match_games(); }

bool match_resume_possible() {
    if (settings.ballot_type == PDN_FILE_BALLOTS) return true;
    // Also when the files hold only a peer's games: OK then says why there
    // is nothing of this side's own to resume.
    const LedMatchRecord r = find_led_match_record();
    return part_of_a_match(r.score.games) || (r.score.kind == MATCH_RECORD_NONE && r.current_followed);
}

static void resume_refused(u32 id, const char* english, const OsWriteFailure* why) {
    char format[512], text[512 + 3 * sizeof why->file], caption[64];
    load_text(id, english, format, sizeof format);
    if (why && why->target[0])
        snprintf(text, sizeof text, format, why->file, why->target, why->reason);
    else if (why)
        snprintf(text, sizeof text, format, why->file, why->reason);
    else
        snprintf(text, sizeof text, "%s", format);
    load_text(IDS_ERROR_CAPTION, "Error", caption, sizeof caption);
    ui_message_box(text, caption, MESSAGE_WARNING);
}

// Resume goes on with the last match this side led, never with the count of
// a peer's games: 0 with its score in `resumed` (left empty when nothing of
// a match is recorded), 1 when only a peer's games are, or when the files
// cannot be made to hold the led match whole (said in a box, the files as
// they were).
static int led_match_to_resume(MatchStats* resumed) {
    OsWriteFailure why;
    // What the files are to hold must be in them before they are read.
    if (write_unwritten_match_record(&why) != 0) {
        resume_refused(IDS_MATCH_GAMES_UNWRITTEN,
                       "The match cannot be resumed: games already played are not all in the match files yet (%s: "
                       "%s). The match files are left as they were.",
                       &why);
        return 1;
    }
    const LedMatchRecord r = find_led_match_record();
    if (r.score.kind == MATCH_RECORD_NONE) {
        if (!r.current_followed) return 0;
        resume_refused(IDS_MATCH_RECORD_NOT_FOUND,
                       "No match can be resumed: the match files hold the games of a match this program followed, "
                       "and the record of the match it led is not found. Untick Resume a previous match to start a "
                       "new match.",
                       nullptr);
        return 1;
    }
    if (!part_of_a_match(r.score.games)) return 0;
    if (r.kept && restore_led_match_record(&why) != 0) {
        resume_refused(IDS_MATCH_NOT_RESTORED,
                       "The match cannot be resumed: %s cannot be moved to %s: %s. The match files are left as they "
                       "were.",
                       &why);
        return 1;
    }
    resumed->games_played = r.score.games;
    resumed->wins = r.score.wins;
    resumed->losses = r.score.losses;
    resumed->draws = r.score.draws;
    resumed->unknowns = r.score.unknowns;
    return 0;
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
    const int repeat = dialog_text_int(in.repeat);
    settings2.match_repeat_count = repeat < 2 ? 1 : (u32)repeat;
    MatchStats resumed{};
    if (in.resume && led_match_to_resume(&resumed) != 0) return 1;
    set_gui_mode(DXP_MODE);
    settings2.increment_mode = settings2.match_incremental_time;
    settings.control_minutes = minutes;
    settings.control_moves = moves;
    settings2.initial_seconds = initial;
    settings2.increment_seconds = increment;
    settings.operator_seconds = 0;
    set_time_per_move(IDM_GAME_CLOCK);
    begin_led_match();
    match_stats = resumed;
    game_clock_control(CLOCK_RESET);
    start_next_match_game();
    return 0;
}
