// The two match files in the data folder: "dxpgames" (PDN, every finished
// DamExchange game) and "dxpstats" (one score line, rewritten after each game
// by a temporary file that replaces it, read back to resume a match). Both
// hold the record of one match; a new record moves the old one aside whole,
// as the backup, or, when it is a match this side led that a peer's games
// push out, as "dxpgames-led" and "dxpstats-led". A write or a move that
// fails leaves every file as it was and says which file and why.
#pragma once
#include <cstddef>

#include "app/paths/paths.h"
#include "base/board.h"
#include "os/file_write.h"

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
// led, as every record once did, so that Resume still finds it, but `told`
// is false.
enum MatchRecordKind : i32 {
    MATCH_RECORD_NONE = 0,  // its statistics record no game
    MATCH_RECORD_LED = 1,
    MATCH_RECORD_FOLLOWED = 2,
};
struct MatchRecordScore {
    i32 kind;  // MatchRecordKind
    u32 games, wins, losses, draws, unknowns;
    bool told;  // the games file says whose games they are
};
MatchRecordScore read_match_record(const MatchRecordFiles& files);
// Either file of the record is there.
bool match_record_present(const MatchRecordFiles& files);
// Moves the files of each record to the other names, in order, all of them
// or none (os_file_move_all): a file a record lacks leaves none of the other
// name behind; a record with neither file is passed over. 0 moved; 1 every
// file as it was, `why` naming the one that would not move.
int move_match_records(const MatchRecordFiles* from, const MatchRecordFiles* to, int count, int* wait_ms,
                       OsWriteFailure* why);
int move_match_record(const MatchRecordFiles& from, const MatchRecordFiles& to, int* wait_ms, OsWriteFailure* why);

// What a led match's Event tag has and a followed game's has not: the
// writer puts it before the opening's name, the reader looks for it.
inline constexpr char MATCH_OPENING_TEXT[] = ", opening ";
// The Event tag of a match game: "Game %d" on the follower's side,
// "Game %d, opening %s" with the start position's name on the initiator's.
void match_game_event(char* out, size_t size, bool follower, u32 game_number, const char* ballot_name);

// Appends the PDN text of games, whole or not at all. 0 written; otherwise
// the file as it was, with `why` filled.
int append_match_game(const char* file, const char* pdn_text, OsWriteFailure* why);

// "%s vs %s:  %d wins, %d losses, %d draws, %d unknowns\n" written to a
// temporary file beside `file` that then replaces it (waiting as
// os_file_replace_within). 0 written; 1 the old file kept, with `why` filled.
int write_match_stats_file(const char* file, const char* engine, const char* opponent, const MatchStats& stats,
                           int* wait_ms, OsWriteFailure* why);
// The games a statistics file records (wins + losses + draws + unknowns),
// with the four counts; 0 (counts untouched) when it is missing, has no ':',
// or any of the four numbers does not read as a whole number of its own.
u32 read_match_stats(const char* file, u32* wins, u32* losses, u32* draws, u32* unknowns);
