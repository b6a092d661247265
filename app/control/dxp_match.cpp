#include "app/control/dxp_match.h"

#include <cstdio>
#include <string>
#include <vector>

#include "app/control/dxp_flow.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/pdn_read.h"
#include "app/game/pdn_replay.h"
#include "app/game/pdn_write.h"
#include "app/hooks/ui_effects.h"
#include "app/paths/paths.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "dxp/match_schedule.h"

char ballot_name[BALLOT_NAME_SIZE];

// Read from the start positions file; kept until the next read.
static std::vector<GameHistoryEntry> start_position_list;

u32 match_start_positions() { return num_start_positions(settings.ballot_type, (u32)start_position_list.size()); }

u32 match_games() {
    return num_match_games(settings.ballot_type, (u32)start_position_list.size(), settings2.match_repeat_count);
}

size_t start_position_list_size() { return start_position_list.size(); }

static void start_from(const Position& position, Color side) {
    current_position = position;
    set_side_to_move(side);
    set_game_start_position(position, side);
    update_game_window();
}

int select_match_start_position() {
    u32 index;
    if (!match_start_index(match_stats.games_played, match_start_positions(), settings2.match_repeat_count, &index))
        return 1;
    Ballot b;
    if (settings.ballot_type == PDN_FILE_BALLOTS) {
        const GameHistoryEntry& e = start_position_list[index];
        start_from(e.position, e.side);
        snprintf(ballot_name, sizeof ballot_name, "start position %u", index + 1);
        return 0;
    }
    const bool three = settings.ballot_type == THREE_MOVE_BALLOTS;
    if ((three ? three_move_ballot : two_move_ballot)((int)index, &b) != 0) return 1;
    start_from(b.position, b.side);
    snprintf(ballot_name, sizeof ballot_name, "%s", b.name);
    return 0;
}

int read_ballots_file() {
    PdnNode** games = nullptr;
    if (read_pdn_file(settings2.start_positions_file, &games) != READ_PDN_OK) {
        free_pdn_games(games);
        ui_message_box("Error reading ballots file", nullptr, MESSAGE_WARNING);
        return 1;
    }
    start_position_list.clear();
    for (PdnNode** g = games; g && *g; ++g) {
        GameHistoryEntry e;
        for (PdnNode* n = game_start_position(*g, e); n;) n = next_move_node(n, e);
        start_position_list.push_back(e);
    }
    free_pdn_games(games);
    if (start_position_list.empty()) {
        // No position means no pair to count: no match can start from it.
        char text[192];
        load_text(IDS_NO_START_POSITIONS, "The start positions file holds no game: no match starts.", text,
                  sizeof text);
        ui_message_box(text, nullptr, MESSAGE_WARNING);
        return 1;
    }
    return 0;
}

void start_next_match_game() {
    if (select_match_start_position() != 0) {
        set_gui_mode(NORMAL_MODE);
        char text[128];
        load_text(IDS_MATCH_NO_GAME, "The match has no game to play.", text, sizeof text);
        ui_status_text(text);
        return;
    }
    ui_redraw_board();
    dxp_send_gamereq();
}

bool refuse_timeless_match(bool incremental, f64 initial_seconds, f64 increment_seconds) {
    if (!incremental || initial_seconds > 0 || increment_seconds > 0) return false;
    char text[192];
    load_text(IDS_MATCH_NO_TIME, "An initial time and an increment of 0 leave no time to play: no match starts.", text,
              sizeof text);
    ui_message_box(text, nullptr, MESSAGE_WARNING);
    return true;
}

void start_match() {
    if (settings.ballot_type == PDN_FILE_BALLOTS && read_ballots_file() != 0) return;
    if (refuse_timeless_match(settings2.match_incremental_time != 0, settings2.initial_seconds,
                              settings2.increment_seconds))
        return;
    set_gui_mode(DXP_MODE);
    // The engine budgets by the clock of the request it sends.
    settings2.increment_mode = settings2.match_incremental_time;
    settings.operator_seconds = 0;
    set_time_per_move(IDM_GAME_CLOCK);
    match_stats = MatchStats{};
    game_clock_control(CLOCK_RESET);
    start_next_match_game();
}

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
