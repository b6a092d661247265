/*
 * Names, reads, writes and moves the pair of files that record a match. The path builders fill a
 * MatchRecordFiles, which the reading and moving functions then treat as one record. Two texts tie
 * writers to readers: the line of write_match_stats_file is what read_match_stats parses, and the
 * opening text of match_game_event is what last_event_names_opening looks for. A change to either
 * side needs the same change in the other.
 */
#include "dxp/match_files.h"

#include <cstdio>
#include <cstring>
#include <vector>

#include "app/paths/paths.h"
#include "dxp/number_text.h"
#include "os/file.h"
#include "os/shell.h"

static void data_file_name(char* out, size_t size, const char* base, const char* extension) {
    snprintf(out, size, "%s%s%s%s", program_data_path, base, instance_suffix, extension);
}

void match_games_file_name(char* out, size_t size) { data_file_name(out, size, "dxpgames", ".pdn"); }

void match_stats_file_name(char* out, size_t size) { data_file_name(out, size, "dxpstats", ".txt"); }

void current_match_files(MatchRecordFiles* out) {
    match_games_file_name(out->games, sizeof out->games);
    match_stats_file_name(out->stats, sizeof out->stats);
}

void kept_led_match_files(MatchRecordFiles* out) {
    data_file_name(out->games, sizeof out->games, "dxpgames-led", ".pdn");
    data_file_name(out->stats, sizeof out->stats, "dxpstats-led", ".txt");
}

void backup_match_files(MatchRecordFiles* out) {
    current_match_files(out);
    strncat(out->games, ".bak", sizeof out->games - strlen(out->games) - 1);
    strncat(out->stats, ".bak", sizeof out->stats - strlen(out->stats) - 1);
}

// Whether the last Event tag of a games file names an opening: 1 it does,
// 0 it does not, -1 the file has no Event tag or cannot be read.
static int last_event_names_opening(const char* file) {
    FILE* f = os_file_open_stream(file, "rb");
    if (!f) return -1;
    // sizeof counts the closing NUL, hence the - 1 wherever the tag's length is used.
    static const char TAG[] = "[Event \"";
    int found = -1;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        if (strncmp(line, TAG, sizeof TAG - 1) != 0) continue;
        // The loop goes on after a match, so a later tag replaces the answer of an earlier one.
        found = strstr(line + sizeof TAG - 1, MATCH_OPENING_TEXT) ? 1 : 0;
    }
    fclose(f);
    return found;
}

MatchRecordScore read_match_record(const MatchRecordFiles& files) {
    MatchRecordScore s{MATCH_RECORD_NONE, 0, 0, 0, 0, 0, false};
    // The counts stay untouched when this returns 0, so the zeros set above are what the caller
    // then gets.
    s.games = read_match_stats(files.stats, &s.wins, &s.losses, &s.draws, &s.unknowns);
    if (s.games == 0) return s;
    const int opening = last_event_names_opening(files.games);
    // An answer of -1 falls in with led here; only `told` keeps the two apart.
    s.kind = opening == 0 ? MATCH_RECORD_FOLLOWED : MATCH_RECORD_LED;
    s.told = opening != -1;
    return s;
}

bool match_record_present(const MatchRecordFiles& files) {
    return os_name_is_file(files.games) || os_name_is_file(files.stats);
}

int move_match_records(const MatchRecordFiles* from, const MatchRecordFiles* to, int count, int* wait_ms,
                       OsWriteFailure* why) {
    // The moves of all records are gathered for a single call, because separate calls could leave
    // the first record moved and the second not.
    std::vector<OsFileMove> moves;
    for (int i = 0; i < count; ++i) {
        if (!match_record_present(from[i])) continue;
        moves.push_back({from[i].games, to[i].games});
        moves.push_back({from[i].stats, to[i].stats});
    }
    return moves.empty() ? 0 : os_file_move_all(moves.data(), (int)moves.size(), wait_ms, why);
}

int move_match_record(const MatchRecordFiles& from, const MatchRecordFiles& to, int* wait_ms, OsWriteFailure* why) {
    return move_match_records(&from, &to, 1, wait_ms, why);
}

// The follower's text does not use ballot_name, so that side needs no name to pass.
void match_game_event(char* out, size_t size, bool follower, u32 game_number, const char* ballot_name) {
    if (follower)
        snprintf(out, size, "Game %u", game_number);
    else
        snprintf(out, size, "Game %u%s%s", game_number, MATCH_OPENING_TEXT, ballot_name);
}

int append_match_game(const char* file, const char* pdn_text, OsWriteFailure* why) {
    return os_file_append_whole(file, pdn_text, strlen(pdn_text), why);
}

int write_match_stats_file(const char* file, const char* engine, const char* opponent, const MatchStats& s,
                           int* wait_ms, OsWriteFailure* why) {
    // Whole numbers only: no locale changes how they are written.
    char line[256];
    const int n = snprintf(line, sizeof line, "%s vs %s:  %u wins, %u losses, %u draws, %u unknowns\n", engine,
                           opponent, s.wins, s.losses, s.draws, s.unknowns);
    // snprintf returns the length the whole line would have had. A line of 300 characters gives n
    // = 300, but only the 255 that are in the buffer may be written; an error gives 0.
    const size_t size = n < 0 ? 0 : (size_t)n < sizeof line ? (size_t)n : sizeof line - 1;
    return os_file_write_whole(file, line, size, wait_ms, why);
}

// " %u wins" and so on: blanks, the number, one blank, the word.
static bool read_count(const char** p, const char* word, u32* value) {
    while (**p == ' ' || **p == '\t') ++*p;
    if (!parse_u32(p, value)) return false;
    // Exactly one blank may stand between number and word: "3 wins," reads, "3wins," and "3
    // wins," do not.
    if (**p != ' ') return false;
    ++*p;
    size_t n = strlen(word);
    if (strncmp(*p, word, n) != 0) return false;
    *p += n;
    return true;
}

u32 read_match_stats(const char* file, u32* wins, u32* losses, u32* draws, u32* unknowns) {
    FILE* f = fopen(file, "rb");
    if (!f) return 0;
    char text[1024];
    // One byte is left free for the NUL that strchr and the parsing below rely on.
    size_t n = fread(text, 1, sizeof text - 1, f);
    fclose(f);
    text[n] = 0;
    const char* p = strchr(text, ':');
    if (!p) return 0;
    ++p;
    u32 w, l, d, u;
    // The commas belong to the words, and the order is that of the written line, with losses
    // before draws, unlike the fields of MatchStats.
    if (!read_count(&p, "wins,", &w) || !read_count(&p, "losses,", &l) || !read_count(&p, "draws,", &d) ||
        !read_count(&p, "unknowns", &u))
        return 0;
    // Added in 64 bits, since 4294967295 wins and 1 loss would wrap to 0 in 32. The caller's
    // counts are set only after this last check.
    u64 total = (u64)w + l + d + u;
    if (total > 0xFFFFFFFFull) return 0;
    *wins = w;
    *losses = l;
    *draws = d;
    *unknowns = u;
    return (u32)total;
}
