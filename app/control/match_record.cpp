#include "app/control/match_record.h"

#include <string>

#include "app/game/game_history.h"
#include "app/game/pdn_write.h"
#include "app/paths/paths.h"

MatchStats match_stats;
char opponent_name[DXP_NAME_CHARS + 1];
char ballot_name[BALLOT_NAME_SIZE];

void write_dxp_game(const char* black, const char* white, const char* result) {
    char file[PATH_NAME_SIZE], event[BALLOT_NAME_SIZE + 64], date[PDN_TAG_SIZE];
    match_games_file_name(file, sizeof file);
    match_game_event(event, sizeof event, match_stats.follower != 0, match_stats.games_played + 1, ballot_name);
    format_today_date(date);
    std::string text;
    game_to_pdn_text(text, event, date, black, white, result, "\n");
    append_match_game(file, match_stats.games_played == 0, text.c_str());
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
