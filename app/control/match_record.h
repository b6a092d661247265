// The record of a DamExchange match that the game flow and the match both
// keep: the score, the peer's name and the name of the game's start
// position, whose games the score counts, and the two match files of the
// data folder they are written to. One record holds one match: the games of
// one opponent in one role.
#pragma once
#include "dxp/ballots.h"
#include "dxp/match_files.h"
#include "dxp/message.h"

// Counted by the game flow, reset by a match's start.
extern MatchStats match_stats;
// The peer's name from its request or accept, cleaned of what a file, a
// title or a format must not see.
extern char opponent_name[DXP_NAME_CHARS + 1];
// The name of the current game's start position, when this side chose it.
extern char ballot_name[BALLOT_NAME_SIZE];

// Whose games match_stats counts.
enum MatchRole : u32 {
    MATCH_ROLE_NONE = 0,  // nothing counted since the program started
    MATCH_LED = 1,        // this side's match: it sends the requests
    MATCH_FOLLOWED = 2,   // one peer's requests, accepted here
};

struct MatchRun {
    u32 role;  // MatchRole
    // This side's match goes on over the current connection: a game in
    // play, its request outstanding, or between games. Ended by its last
    // game, the user's Terminate, the lost connection or the peer's refusal.
    bool led_match_goes_on;
    bool intruder_said;  // a peer's request during it was refused and said
    // The peer whose games a followed count counts.
    char followed_peer[DXP_NAME_CHARS + 1];
};
extern MatchRun match_run;

// A match this side leads has not ended: a peer's request is refused.
bool leading_a_match();
// A request of `peer` goes on with the count of its games so far: only a
// followed count of that same peer with a game counted.
bool goes_on_counting(const char* peer);
// This side's match starts (its score cleared, or resumed by the caller
// after this), or a peer's count starts from game 1.
void begin_led_match();
void begin_followed_count(const char* peer);
void end_led_match();

// The current game appended to "dxpgames" (before the first game of a
// record the record the files hold is set aside, both files), and the score
// rewritten to "dxpstats": the two steps of one game end, in this order.
// Until the old record is set aside the new one touches neither file; a
// game or a score that cannot be written is kept and written at a later game
// end, and the failure is said in the pane and the log, once per game end.
// A game end waits about a second in all for files that others hold open.
void write_dxp_game(const char* black, const char* white, const char* result);
void write_match_stats();
// Games or a score counted but not yet in the files.
bool match_record_unwritten();
// Tries now to write what is unwritten: 0 when nothing is left, else 1 with
// `why` naming the file that stood in the way.
int write_unwritten_match_record(OsWriteFailure* why);
// Drops what is unwritten: a start afresh, for a new folder of match files.
void forget_unwritten_match_record();
// The games this instance's statistics file records and its counts; 0 when
// it records none or cannot be read.
u32 read_dxpstats_file(u32* wins, u32* losses, u32* draws, u32* unknowns);

// The record of the last match this side led that recorded a game, which
// Resume goes on with: the current files when they hold it, else the kept
// record. kind MATCH_RECORD_NONE when there is none.
struct LedMatchRecord {
    MatchRecordScore score;
    bool kept;             // it is the kept record, not the current one
    bool current_followed;  // the current files hold a peer's games
};
LedMatchRecord find_led_match_record();
// Resume of the kept record: it becomes the current one again, and the
// peer's games that the current files held become the backup, all four
// files or none. 0 done; 1 every file as it was, with `why` filled.
int restore_led_match_record(OsWriteFailure* why);
