// The two match files in the data folder: "dxpgames" (PDN, every finished
// DamExchange game; a new match starts it afresh and keeps the old one as
// one backup) and "dxpstats" (one score line, rewritten after each game by
// a temporary file that replaces it, read back to resume a match). Both
// hold the record of one match; a match this side led that a peer's games
// push out of them is kept aside as "dxpgames-led" and "dxpstats-led".
#pragma once
#include <cstddef>

#include "app/paths/paths.h"
#include "base/board.h"

// The score of the current match, this side's results.
struct MatchStats {
    u32 games_played;  // the next game is games_played + 1
    u32 follower;      // 1 when this side accepts the requests
    u32 wins;
    u32 draws;
    u32 losses;
    u32 unknowns;
};

// Data folder, base name, instance suffix and extension.
void match_games_file_name(char* out, size_t size);  // "dxpgames", ".pdn"
void match_stats_file_name(char* out, size_t size);  // "dxpstats", ".txt"

// The two files of one match's record.
struct MatchRecordFiles {
    char games[PATH_NAME_SIZE];
    char stats[PATH_NAME_SIZE];
};
// The record being written; the record of a match this side led, kept where
// Resume finds it while a peer's games take the current files; the backup of
// the record a new one replaced (both names with ".bak" added).
void current_match_files(MatchRecordFiles* out);
void kept_led_match_files(MatchRecordFiles* out);
void backup_match_files(MatchRecordFiles* out);

// Whose games a record holds. Its games file tells: a match this side led
// names each game's opening in the Event tag, a followed game does not. A
// record whose games file cannot tell (missing, or no Event tag) counts as
// led, as every record once did, so that Resume still finds it.
enum MatchRecordKind : i32 {
    MATCH_RECORD_NONE = 0,  // its statistics record no game
    MATCH_RECORD_LED = 1,
    MATCH_RECORD_FOLLOWED = 2,
};
struct MatchRecordScore {
    i32 kind;  // MatchRecordKind
    u32 games, wins, losses, draws, unknowns;
};
MatchRecordScore read_match_record(const MatchRecordFiles& files);
// Moves both files of a record to the other names, replacing what they held
// (a file the record lacks leaves none behind). Nothing happens when the
// record has neither file. 0 moved, 1 when a file could not be moved.
int move_match_record(const MatchRecordFiles& from, const MatchRecordFiles& to);

// The Event tag of a match game: "Game %d" on the follower's side,
// "Game %d, opening %s" with the start position's name on the initiator's.
void match_game_event(char* out, size_t size, bool follower, u32 game_number, const char* ballot_name);

// Appends the PDN text of one game. The first game of a match (new_match)
// starts the file afresh; the old file is renamed to the same name with
// ".bak" added first. 0 written, 1 when the file could not be opened.
int append_match_game(const char* file, bool new_match, const char* pdn_text);

// "%s vs %s:  %d wins, %d losses, %d draws, %d unknowns\n" written to a
// temporary file beside `file` that then replaces it. 0 written, 1 not.
int write_match_stats_file(const char* file, const char* engine, const char* opponent, const MatchStats& stats);
// The games a statistics file records (wins + losses + draws + unknowns),
// with the four counts; 0 (counts untouched) when it is missing, has no ':',
// or any of the four numbers does not read as a whole number of its own.
u32 read_match_stats(const char* file, u32* wins, u32* losses, u32* draws, u32* unknowns);
