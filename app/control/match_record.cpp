#include "app/control/match_record.h"

#include <cstring>
#include <string>

#include "app/game/game_history.h"
#include "app/game/pdn_write.h"
#include "app/paths/paths.h"

MatchStats match_stats;
char opponent_name[DXP_NAME_CHARS + 1];
char ballot_name[BALLOT_NAME_SIZE];
MatchRun match_run;

bool leading_a_match() { return match_run.role == MATCH_LED && match_run.led_match_goes_on; }

bool goes_on_counting(const char* peer) {
    return match_run.role == MATCH_FOLLOWED && match_stats.games_played > 0 &&
           strcmp(match_run.followed_peer, peer) == 0;
}

void begin_led_match() {
    match_stats = MatchStats{};
    match_run.role = MATCH_LED;
    match_run.led_match_goes_on = true;
    match_run.intruder_said = false;
    match_run.followed_peer[0] = 0;
}

void begin_followed_count(const char* peer) {
    match_stats = MatchStats{};
    match_stats.follower = 1;
    match_run.role = MATCH_FOLLOWED;
    match_run.led_match_goes_on = false;
    snprintf(match_run.followed_peer, sizeof match_run.followed_peer, "%s", peer);
}

void end_led_match() { match_run.led_match_goes_on = false; }

// Before the first game of a new record, the record the files hold moves
// aside: a match this side led that a peer's games replace is kept where
// Resume finds it; any other becomes the backup.
static void set_aside_current_record() {
    MatchRecordFiles current, aside;
    current_match_files(&current);
    const bool keep_led =
        match_run.role == MATCH_FOLLOWED && read_match_record(current).kind == MATCH_RECORD_LED;
    if (keep_led)
        kept_led_match_files(&aside);
    else
        backup_match_files(&aside);
    move_match_record(current, aside);
}

void write_dxp_game(const char* black, const char* white, const char* result) {
    char file[PATH_NAME_SIZE], event[BALLOT_NAME_SIZE + 64], date[PDN_TAG_SIZE];
    const bool new_record = match_stats.games_played == 0;
    if (new_record) set_aside_current_record();
    match_games_file_name(file, sizeof file);
    match_game_event(event, sizeof event, match_run.role != MATCH_LED, match_stats.games_played + 1, ballot_name);
    format_today_date(date);
    std::string text;
    game_to_pdn_text(text, event, date, black, white, result, "\n");
    append_match_game(file, new_record, text.c_str());
}

void write_match_stats() {
    char file[PATH_NAME_SIZE];
    match_stats_file_name(file, sizeof file);
    write_match_stats_file(file, engine_name, opponent_name, match_stats);
}

u32 read_dxpstats_file(u32* wins, u32* losses, u32* draws, u32* unknowns) {
    char file[PATH_NAME_SIZE];
    match_stats_file_name(file, sizeof file);
    return read_match_stats(file, wins, losses, draws, unknowns);
}

LedMatchRecord find_led_match_record() {
    MatchRecordFiles current, kept;
    current_match_files(&current);
    kept_led_match_files(&kept);
    LedMatchRecord r{read_match_record(current), false, false};
    if (r.score.kind == MATCH_RECORD_LED) return r;
    r.current_followed = r.score.kind == MATCH_RECORD_FOLLOWED;
    r.score = read_match_record(kept);
    r.kept = r.score.kind != MATCH_RECORD_NONE;
    // Whatever its games file says, the kept record is a led match's.
    if (r.kept) r.score.kind = MATCH_RECORD_LED;
    return r;
}

void restore_led_match_record() {
    MatchRecordFiles current, kept, backup;
    current_match_files(&current);
    kept_led_match_files(&kept);
    backup_match_files(&backup);
    move_match_record(current, backup);
    move_match_record(kept, current);
}
