/*
 * Keeps the positions read from a PDN file and sets up the start of the next match game. With PDN
 * ballots, read_ballots_file has to fill the list before the counts or the selection mean
 * anything. The selection follows match_stats.games_played, so a resumed score must be in place
 * before it is called.
 */
#include "app/control/match_positions.h"

#include <cstdio>
#include <vector>

#include "app/control/match_record.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/pdn_read.h"
#include "app/game/pdn_replay.h"
#include "app/hooks/ui_effects.h"
#include "app/settings/settings.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "dxp/ballots.h"
#include "dxp/match_schedule.h"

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
    // Leaves before the board is touched; `index` is used only after this succeeds.
    if (!match_start_index(match_stats.games_played, match_start_positions(), settings2.match_repeat_count, &index))
        return 1;
    Ballot b;
    if (settings.ballot_type == PDN_FILE_BALLOTS) {
        const GameHistoryEntry& e = start_position_list[index];
        start_from(e.position, e.side);
        snprintf(ballot_name, sizeof ballot_name, "start position %u", index + 1);
        return 0;
    }
    // Every type other than PDN and three-move falls to the two-move ballots.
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
    // Cleared only after a successful read: an unreadable file leaves the former list, one without
    // games leaves it empty.
    start_position_list.clear();
    for (PdnNode** g = games; g && *g; ++g) {
        GameHistoryEntry e;
        // Each step updates `e`, and only its last state is kept: a game gives one entry, the
        // position its moves lead to, or its start position when it has none.
        for (PdnNode* n = game_start_position(*g, e); n;) n = next_move_node(n, e);
        start_position_list.push_back(e);
    }
    // The list holds its own copies of the entries, so the parsed games can go.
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
