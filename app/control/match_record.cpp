#include "app/control/match_record.h"

#include <cstring>
#include <string>
#include <vector>

#include "app/game/game_history.h"
#include "app/game/pdn_write.h"
#include "app/hooks/ui_effects.h"
#include "app/paths/paths.h"
#include "base/log.h"
#include "base/text.h"
#include "base/text_ids.h"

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

// A record of games that are not all in the match files yet: its first game
// found the files holding a record that could not be set aside, or a game or
// its score could not be written. Kept in the order played, the oldest
// first; each game end writes as much as the files let.
struct UnwrittenRecord {
    bool unfiled;       // the files still hold the record before it
    u32 role;           // MatchRole: where the record before it goes
    std::string games;  // its games not yet in the games file
    bool score_unwritten;
    MatchStats stats;
    char opponent[DXP_NAME_CHARS + 1];
};
static std::vector<UnwrittenRecord> unwritten;

// One game end's work on the files: the wait it has left for files that
// others hold open, and whether a step failed (and was said).
static struct {
    int wait_ms;
    bool failed;
} game_end;

constexpr int GAME_END_WAIT_MS = 1000;

static void say_failure(const OsWriteFailure& why) {
    char format[256], text[3 * sizeof why.file];
    if (why.target[0]) {
        load_text(IDS_MATCH_FILE_NOT_MOVED,
                  "the match files are left as they are: %s cannot be moved to %s: %s. This match's games are "
                  "written at a later game end",
                  format, sizeof format);
        snprintf(text, sizeof text, format, why.file, why.target, why.reason);
        log_printf("DamExchange: the match files are left as they are: %s cannot be moved to %s: %s\n", why.file,
                   why.target, why.reason);
    } else {
        load_text(IDS_MATCH_FILE_NOT_WRITTEN, "%s is not written: %s. It is written at the next game end", format,
                  sizeof format);
        snprintf(text, sizeof text, format, why.file, why.reason);
        log_printf("DamExchange: %s is not written: %s\n", why.file, why.reason);
    }
    strncat(text, "\n", sizeof text - strlen(text) - 1);
    ui_dxp_pane_text(text, false);
}

// The record the files hold moves aside, both files or neither: a match
// this side led that a peer's games replace is kept where Resume finds it;
// any other becomes the backup. A record that cannot say whose it is never
// replaces a kept led match.
static int set_aside_current_record(u32 role, OsWriteFailure* why) {
    MatchRecordFiles current, kept, backup;
    current_match_files(&current);
    kept_led_match_files(&kept);
    backup_match_files(&backup);
    const MatchRecordScore held = read_match_record(current);
    const bool keep_led = role == MATCH_FOLLOWED && held.kind == MATCH_RECORD_LED &&
                          (held.told || !match_record_present(kept));
    return move_match_record(current, keep_led ? kept : backup, &game_end.wait_ms, why);
}

// Writes the unwritten records in order until a step fails: their games,
// and their scores except the last record's when `with_last_score` is
// false (its score is written after its game). 0 when every step was done.
static int write_unwritten(bool with_last_score, OsWriteFailure* why) {
    char games[PATH_NAME_SIZE], stats[PATH_NAME_SIZE];
    match_games_file_name(games, sizeof games);
    match_stats_file_name(stats, sizeof stats);
    while (!unwritten.empty()) {
        UnwrittenRecord& r = unwritten.front();
        const bool last = unwritten.size() == 1;
        if (r.unfiled) {
            if (set_aside_current_record(r.role, why) != 0) return 1;
            r.unfiled = false;
        }
        if (!r.games.empty()) {
            if (append_match_game(games, r.games.c_str(), why) != 0) return 1;
            r.games.clear();
        }
        if (last && !with_last_score) return 0;
        // A score is written only beside all the games it counts.
        if (r.score_unwritten) {
            if (write_match_stats_file(stats, engine_name, r.opponent, r.stats, &game_end.wait_ms, why) != 0)
                return 1;
            r.score_unwritten = false;
        }
        unwritten.erase(unwritten.begin());
    }
    return 0;
}

static void write_this_game_end(bool with_last_score) {
    if (game_end.failed) return;  // the next game end tries again
    OsWriteFailure why;
    if (write_unwritten(with_last_score, &why) == 0) return;
    game_end.failed = true;
    say_failure(why);
}

void write_dxp_game(const char* black, const char* white, const char* result) {
    game_end.wait_ms = GAME_END_WAIT_MS;
    game_end.failed = false;
    const bool new_record = match_stats.games_played == 0;
    if (new_record || unwritten.empty()) {
        unwritten.push_back(UnwrittenRecord{new_record, match_run.role, {}, false, {}, {}});
    }
    char event[BALLOT_NAME_SIZE + 64], date[PDN_TAG_SIZE];
    match_game_event(event, sizeof event, match_run.role != MATCH_LED, match_stats.games_played + 1, ballot_name);
    format_today_date(date);
    std::string text;
    game_to_pdn_text(text, event, date, black, white, result, "\n");
    unwritten.back().games += text;
    write_this_game_end(false);
}

void write_match_stats() {
    if (unwritten.empty()) unwritten.push_back(UnwrittenRecord{false, match_run.role, {}, false, {}, {}});
    UnwrittenRecord& r = unwritten.back();
    r.score_unwritten = true;
    r.stats = match_stats;
    snprintf(r.opponent, sizeof r.opponent, "%s", opponent_name);
    write_this_game_end(true);
}

bool match_record_unwritten() { return !unwritten.empty(); }

void forget_unwritten_match_record() { unwritten.clear(); }

int write_unwritten_match_record(OsWriteFailure* why) {
    game_end.wait_ms = GAME_END_WAIT_MS;
    game_end.failed = false;
    return write_unwritten(true, why);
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

int restore_led_match_record(OsWriteFailure* why) {
    MatchRecordFiles from[2], to[2];
    current_match_files(&from[0]);
    backup_match_files(&to[0]);
    kept_led_match_files(&from[1]);
    current_match_files(&to[1]);
    int wait_ms = GAME_END_WAIT_MS;
    return move_match_records(from, to, 2, &wait_ms, why);
}
