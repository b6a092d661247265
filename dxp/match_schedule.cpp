/*
 * Derives the plan from the number of finished games: its half picks the start position, its
 * parity the colour.
 */
#include "dxp/match_schedule.h"

#include "dxp/ballots.h"

u32 num_start_positions(u32 ballot_type, u32 list_size) {
    switch (ballot_type) {
    case THREE_MOVE_BALLOTS: return THREE_MOVE_BALLOT_COUNT;
    case PDN_FILE_BALLOTS: return list_size;
    default: return TWO_MOVE_BALLOT_COUNT;
    }
}

u32 num_match_games(u32 ballot_type, u32 list_size, u32 repeat) {
    return 2 * num_start_positions(ballot_type, list_size) * (repeat < 1 ? 1 : repeat);
}

bool match_start_index(u32 games_played, u32 count, u32 repeat, u32* index) {
    if (count == 0) return false;
    if (repeat < 1) repeat = 1;
    u32 pair = games_played / 2;
    *index = pair % count;
    // With 3 positions and repeat 2, game count 11 gives index 2; 12 gives index 0 and 12 / 6 = 2,
    // so the match is over.
    return !(*index == 0 && games_played / (2 * count) >= repeat);
}

Color match_engine_color(u32 games_played) { return games_played % 2 == 0 ? WHITE : BLACK; }
