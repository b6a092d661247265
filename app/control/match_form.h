// The Start DamExchange match dialog's values: the texts of its two time
// edits, whether a previous match can be resumed, and its OK, which stores
// what a game request can carry and starts the match.
#pragma once
#include <string>

#include "base/board.h"

// Limits of what the requests carry: three characters of moves and of minutes,
// six digits of seconds.
constexpr int MATCH_MAX_MOVES = 999;
constexpr f64 MATCH_MAX_MINUTES = 999.9;  // more would round to four digits
constexpr f64 MATCH_MAX_SECONDS = 999999;

struct MatchTimeTexts {
    bool incremental;  // the edits hold the initial time and the increment
    char first[32];    // minutes, or the initial seconds
    char second[32];   // moves, or the increment in seconds
};

// With the ini file and incremental matches: the initial time ("%.1f") and
// the increment ("%.3f"); otherwise the minutes (a whole number when the
// fraction is below 0.1) and the moves.
void match_time_texts(MatchTimeTexts* out);
// A previous match can be resumed: the statistics file records part of a
// match of this kind, or the start positions come from a PDN file.
bool match_resume_possible();

struct MatchFormInput {
    const char* first;   // minutes, or the initial seconds
    const char* second;  // moves, or the increment
    const char* repeat;
    const char* file;    // the start positions file
    int ballot_type;     // the combo's index, -1 for none
    bool incremental;    // the box's state (used only with the ini file, where it is shown)
    bool resume;
};

// OK: the start positions, the time control and the repeat count are stored
// and the match starts (resumed when asked and the statistics file allows),
// under the kind of time control the edits showed. Moves and the repeat
// count read as whole numbers, none reading 0 (0 moves: no move limit; a
// repeat count below 2 plays the positions once). A field whose number the
// requests cannot carry, or whose text holds none where a number is needed,
// keeps its value and is named in `kept` in the user's language. 0 when the
// match started; 1 when the start positions could not be read or an
// incremental match would have no time at all (that was said, and no match
// starts).
int start_match_from_form(const MatchFormInput& in, std::string* kept);
