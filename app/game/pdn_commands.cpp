/*
 * Carries out loading, pasting, appending and copying of games and positions. Load reads the whole
 * file, asks the user for one of its games and passes that to load_game_at; a loaded and a pasted
 * game both end in replay_game_into_history, which rebuilds the history along with
 * current_position and side_to_move. A start position that fails the FEN check is refused before
 * any of these change. Copying puts the plain text on the clipboard and shows a separately wrapped
 * version in a message box.
 */
#include "app/game/pdn_commands.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/game/clipboard.h"
#include "app/game/fen_read.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/pdn_replay.h"
#include "app/game/pdn_write.h"
#include "app/hooks/ui_effects.h"
#include "app/hooks/ui_queries.h"
#include "base/fen.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "os/file_write.h"

// Both load_pdn_game and append_game_to_pdn_file work on this name, so it has to be set before
// either is called.
char pdn_file_name[PDN_FILE_NAME_SIZE];
int select_game_choice = -1;


// The text of a string-table entry in the current language.
static std::string string_text(u32 id, const char* english) {
    char text[256];
    load_text(id, english, text, sizeof text);
    return text;
}

static std::string fen_refusal_text(const FenCheck& check);
static void tell_fen_refused(const FenCheck& check);

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

// Returns the number of line feeds to write before an appended game so that an empty line
// separates it from the text already there. A file that cannot be opened, or is empty, needs none.
int pdn_blank_lines_needed(const char* file_name) {
    FILE* f = std::fopen(file_name, "rb");
    if (!f) return 0;
    char tail[8];
    size_t got = 0;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        // Eight bytes are enough, since two line ends take at most four even when written as CR
        // LF.
        long from = size > 8 ? size - 8 : 0;
        if (size > 0 && std::fseek(f, from, SEEK_SET) == 0) got = std::fread(tail, 1, sizeof tail, f);
    }
    std::fclose(f);
    char last[8];
    int n = 0;
    // Without the carriage returns both kinds of line end look alike: a file ending in "*\r\n"
    // leaves '*' and '\n' as the last two characters, so one more line feed is needed.
    for (size_t i = 0; i < got; ++i)
        if (tail[i] != '\r') last[n++] = tail[i];
    if (n < 2) return 0;
    if (last[n - 1] != '\n') return 2;
    return last[n - 2] == '\n' ? 0 : 1;
}

// Flattens the start of a game into one line for display. The limit counts characters read,
// including skipped blanks and carriage returns, so the buffer needs room for limit + 1
// characters.
int select_game_line(const char* game_text, char* buffer, int limit) {
    int i = 0;
    while (i < limit && game_text[i] && is_blank(game_text[i])) ++i;
    int n = 0;
    for (; i < limit && game_text[i]; ++i) {
        char c = game_text[i];
        if (c == '\r') continue;
        buffer[n++] = c == '\n' ? ' ' : c;
    }
    buffer[n] = 0;
    return n;
}

// Returns the number of moves appended, or -1 if the start position is refused, in which case the
// board and history are unchanged. Both full and refusal may be null.
int replay_game_into_history(PdnNode* game, bool* full, FenCheck* refusal) {
    if (full) *full = false;
    GameHistoryEntry entry;
    FenCheck check;
    PdnNode* node = game_start_position(game, entry, &check);
    if (refusal) *refusal = check;
    if (check.refusal != FEN_ACCEPTED) return -1;
    current_position = entry.position;
    set_side_to_move(entry.side);
    set_game_start_position(current_position, side_to_move);
    int appended = 0;
    while (node) {
        int played = 0;
        // The entry carries the position from move to move: it goes in as the position before the
        // move and is stored below as the one after it.
        PdnNode* next = next_move_node(node, entry, &played);
        // A move that matches no legal move ends the game there.
        if (!played) break;
        // The start takes one of the 800 entries, so at most 799 moves fit. The globals are
        // updated only after a successful append, which keeps the board on the last stored entry.
        if (addto_game_history(entry.position, entry.side, entry.setup) == GAME_HISTORY_FULL) {
            if (full) *full = true;
            break;
        }
        current_position = entry.position;
        set_side_to_move(entry.side);
        ++appended;
        node = next;
    }
    return appended;
}

static void set_tag_field(char* field, const char* value) {
    size_t n = std::strlen(value);
    // The length test keeps a lone quote from being taken for a pair. The value "Open" with its
    // quotes has n = 6 and is stored as the 4 characters between them.
    if (n >= 2 && value[0] == '"' && value[n - 1] == '"') {
        ++value;
        n -= 2;
    }
    if (n > PDN_TAG_SIZE - 1) n = PDN_TAG_SIZE - 1;
    std::memcpy(field, value, n);
    field[n] = 0;
}

int load_game_at(const char* game_text) {
    PdnNode* game = parse_one_game(game_text);
    GameHistoryEntry entry;
    FenCheck refusal;
    // The start is checked here, ahead of the replay that checks it again, because the header is
    // cleared in between. A refused game must leave the old tags in place.
    game_start_position(game, entry, &refusal);
    if (refusal.refusal != FEN_ACCEPTED) {
        free_pdn_game(game);
        // Select Game said how many games were read; that no longer reads
        // as if this one had loaded.
        ui_status_text(fen_refusal_text(refusal).c_str());
        tell_fen_refused(refusal);
        return 1;
    }
    // Tags missing from the loaded game stay empty, so none of the previous game's tags survive.
    std::memset(&pdn_header, 0, sizeof pdn_header);
    for (PdnNode* n = game; n; n = n->next) {
        if (n->type != PDN_HEADER || !n->data.text || !n->data.value) continue;
        const char* name = n->data.text;
        if (pdn_names_equal(name, "Event"))
            set_tag_field(pdn_header.event, n->data.value);
        else if (pdn_names_equal(name, "Date"))
            set_tag_field(pdn_header.date, n->data.value);
        else if (pdn_names_equal(name, "White"))
            set_tag_field(pdn_header.white, n->data.value);
        else if (pdn_names_equal(name, "Black"))
            set_tag_field(pdn_header.black, n->data.value);
        else if (pdn_names_equal(name, "Result"))
            pdn_header.result = result_code(n->data.value);
    }
    replay_game_into_history(game);
    free_pdn_game(game);
    update_game_window();
    set_side_to_move(side_to_move);
    return 0;
}

int load_pdn_game_from_text(const char* text) {
    PdnOffsets offsets;
    if (index_pdn_games(text, &offsets) != 0) {
        // The offsets are released on the failure path too, so the caller never has anything to
        // free.
        free_pdn_offsets(&offsets);
        ui_message_box("Cannot allocate memory for games", nullptr, MESSAGE_WARNING);
        return 1;
    }
    select_game_choice = ui_select_game(text, offsets);
    int rc = 1;
    // A choice outside the list, such as a negative one, loads nothing and returns 1. The test
    // must come before the choice is used as an index.
    if (select_game_choice >= 0 && (u32)select_game_choice < offsets.count)
        rc = load_game_at(text + offsets.offsets[select_game_choice]);
    free_pdn_offsets(&offsets);
    return rc;
}

int load_pdn_game() {
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(pdn_file_name, ec);
    if (ec) {
        ui_message_box("Cannot open file for reading", nullptr, MESSAGE_WARNING);
        return 1;
    }
    // The limit is tested before the size is used for the allocation and the read.
    if (size > (std::uintmax_t)PDN_MAX_LOAD_BYTES) {
        ui_message_box(string_text(IDS_FILE_TOO_BIG, "File is too big!").c_str(), nullptr, MESSAGE_WARNING);
        return 1;
    }
    FILE* f = std::fopen(pdn_file_name, "rb");
    if (!f) {
        ui_message_box("Cannot open file for reading", nullptr, MESSAGE_WARNING);
        return 1;
    }
    // The extra byte leaves room for a terminating NUL, since the text is handled as a C string
    // from here on.
    char* text = static_cast<char*>(std::malloc((size_t)size + 1));
    if (!text) {
        std::fclose(f);
        ui_message_box("Cannot allocate memory for games", nullptr, MESSAGE_WARNING);
        return 1;
    }
    // The number of bytes actually read is passed on, not the size asked for earlier, as the file
    // can change in between.
    size_t got = std::fread(text, 1, (size_t)size, f);
    std::fclose(f);
    drop_carriage_returns(text, got);
    int rc = load_pdn_game_from_text(text);
    std::free(text);
    return rc;
}

int append_game_to_pdn_file() {
    std::string text;
    game_to_pdn_text(text, pdn_header.event, pdn_header.date, pdn_header.black, pdn_header.white,
                     result_string(pdn_header.result), "\n");
    // The blank lines go with the game, so that a failed append takes them
    // off again too.
    text.insert(0, (size_t)pdn_blank_lines_needed(pdn_file_name), '\n');
    OsWriteFailure why;
    const int rc = os_file_append_whole(pdn_file_name, text.data(), text.size(), &why);
    if (rc == OS_WRITE_NOT_OPENED) {
        ui_message_box("Cannot open file for appending.", "Error", MESSAGE_ERROR);
        return 1;
    }
    if (rc != 0) {
        const std::string format =
            string_text(IDS_CANNOT_WRITE_GAME, "Cannot write the game to %s: %s. The file is left as it was.");
        // Sized for the longest file name and reason plus 256 characters for the wording; snprintf
        // cuts off anything beyond that.
        char message[PDN_FILE_NAME_SIZE + sizeof why.reason + 256];
        std::snprintf(message, sizeof message, format.c_str(), pdn_file_name, why.reason);
        ui_message_box(message, string_text(IDS_ERROR_CAPTION, "Error").c_str(), MESSAGE_ERROR);
        return 1;
    }
    return 0;
}

// Decides which parser gets the pasted text. "W:W31:B1" counts as FEN because of the colon, and a
// quoted "B" because nothing else follows the letter. "White wins" has an 'h' after the W, so it
// goes to the PDN parser.
bool pasted_text_is_fen(const char* text) {
    const char* p = text;
    while (is_blank(*p)) ++p;
    if (*p == '"') ++p;
    while (is_blank(*p)) ++p;
    if (*p != 'W' && *p != 'w' && *p != 'B' && *p != 'b') return false;
    ++p;
    if (*p == ':') return true;
    while (is_blank(*p) || *p == '"') ++p;
    return *p == 0;
}

// Why a position was not taken, pasted or a game's start, in the current
// language.
static std::string fen_refusal_text(const FenCheck& check) {
    std::string format;
    // Each format takes at most one number. It is the square unless the refusal is about too many
    // pieces, where the count replaces it; the default text has no %d, and snprintf ignores the
    // spare argument.
    int value = check.square;
    switch (check.refusal) {
        case FEN_SQUARE_OF_BOTH_COLOURS:
            format = string_text(IDS_FEN_SQUARE_OF_BOTH_COLOURS,
                                 "Position refused: square %d holds both a white and a black piece");
            break;
        case FEN_MAN_ON_CROWNING_ROW:
            format = check.side == BLACK
                         ? string_text(IDS_FEN_BLACK_MAN_CROWNING_ROW,
                                       "Position refused: a black man stands on square %d, its crowning row")
                         : string_text(IDS_FEN_WHITE_MAN_CROWNING_ROW,
                                       "Position refused: a white man stands on square %d, its crowning row");
            break;
        case FEN_TOO_MANY_PIECES:
            format = check.side == WHITE
                         ? string_text(IDS_FEN_TOO_MANY_WHITE, "Position refused: White has %d pieces, more than 20")
                         : string_text(IDS_FEN_TOO_MANY_BLACK, "Position refused: Black has %d pieces, more than 20");
            value = check.pieces;
            break;
        default:
            format = string_text(IDS_FEN_OFF_THE_BOARD, "Position refused: a piece stands off the board");
            break;
    }
    char text[300];
    std::snprintf(text, sizeof text, format.c_str(), value);
    return text;
}

// Says why in a box, with the warning icon of Load's failures; its caption
// is in the user's language, as the reason is.
static void tell_fen_refused(const FenCheck& check) {
    ui_message_box(fen_refusal_text(check).c_str(), string_text(IDS_ERROR_CAPTION, "Error").c_str(), MESSAGE_WARNING);
}

// Returns 0 when the text was taken over and 1 otherwise. FEN is read into local variables first,
// so a refused position leaves the current game as it was. The window and board are redrawn in
// either case.
int paste_text(const char* text) {
    int rc = 1;
    if (pasted_text_is_fen(text)) {
        Position pos;
        Color side;
        if (parse_fen(text, pos, side) == 0) {
            FenCheck check = check_fen_position(pos);
            if (check.refusal == FEN_ACCEPTED) {
                current_position = pos;
                set_side_to_move(side);
                set_game_start_position(current_position, side_to_move);
                rc = 0;
            } else {
                tell_fen_refused(check);
            }
        }
    } else {
        PdnNode** games = nullptr;
        parse_pdn_games(text, &games);
        if (games && games[0]) {
            FenCheck refusal;
            // A game without moves returns 0 and is still accepted, as its start position has been
            // set up. Only -1 means refusal.
            if (replay_game_into_history(games[0], nullptr, &refusal) >= 0) {
                set_side_to_move(side_to_move);
                rc = 0;
            } else {
                tell_fen_refused(refusal);
            }
        }
        free_pdn_games(games);
    }
    // The status bar may still say why a Load was refused, which the pasted
    // game makes stale.
    if (rc == 0) ui_status_text("");
    update_game_window();
    ui_redraw_board();
    return rc;
}

int paste_from_clipboard() {
    std::string text;
    // The result needs no test here: a failed read leaves the text empty, and paste_text handles
    // that like any other text.
    read_clipboard_text(text);
    return paste_text(text.c_str());
}

std::string copy_game_text() {
    std::string text;
    // The clipboard text uses CR LF line ends, whereas the game appended to a file uses a plain
    // line feed.
    game_to_pdn_text(text, pdn_header.event, pdn_header.date, pdn_header.black, pdn_header.white,
                     result_string(pdn_header.result), "\r\n");
    return text;
}

std::string copy_position_text() {
    char tag[FEN_TAG_SIZE];
    print_fen_tag(current_position, side_to_move, tag, "\r\n", sizeof tag);
    // The "*" is the PDN mark for an unfinished game. It closes the text, so that the position
    // stands as a game without moves.
    return std::string(tag) + "*\r\n";
}

// A word that must not end a line: a move number ("14."), the dots of a
// Black move after it, or the "/FEN" before an embedded position.
static bool word_leads_on(const std::string& text, size_t from, size_t to) {
    size_t n = to - from;
    if (n == 4 && text.compare(from, 4, "/FEN") == 0) return true;
    if (n == 3 && text.compare(from, 3, "...") == 0) return true;
    // Here "14." passes, a lone "." is too short, and "32-28." ends in a dot but fails at the '-'.
    if (n < 2 || text[to - 1] != '.') return false;
    for (size_t i = from; i + 1 < to; ++i)
        if (text[i] < '0' || text[i] > '9') return false;
    return true;
}

// Breaks one line [start, end) of more than `width` characters into `out`.
// Pieces end after a comma or before a run of blanks; a break drops the blanks.
static void break_long_line(const std::string& text, size_t start, size_t end, size_t width, std::string& out) {
    // With width 10, "14. 32-28 19-23" first yields the piece "14. 32-28" of 9 characters, because
    // "14." may not end a line. The next piece " 19-23" would reach column 15, so a break is
    // written, its blank is dropped and "19-23" starts the new line.
    size_t column = 0;
    size_t piece = start;
    while (piece < end) {
        size_t blanks = piece;
        while (blanks < end && text[blanks] == ' ') ++blanks;
        size_t after = blanks;
        size_t word = blanks;
        for (;;) {
            while (after < end && text[after] != ' ' && text[after] != ',') ++after;
            if (after < end && text[after] == ',') {
                ++after;
                break;
            }
            if (after >= end || !word_leads_on(text, word, after)) break;
            while (after < end && text[after] == ' ') ++after;
            word = after;
        }
        // A piece at the start of a line is written even when it is wider than the limit, so a
        // long word is never split and the loop always moves on.
        if (column > 0 && column + (after - piece) > width) {
            out += "\r\n";
            column = 0;
            piece = blanks;
        }
        out.append(text, piece, after - piece);
        column += after - piece;
        piece = after;
    }
}

std::string break_box_lines(const std::string& text, size_t width) {
    std::string out;
    size_t start = 0;
    while (start < text.size()) {
        size_t feed = text.find('\n', start);
        size_t next = feed == std::string::npos ? text.size() : feed + 1;
        size_t end = feed == std::string::npos ? text.size() : feed;
        // The carriage return belongs to the line end, not to the width. The original line end is
        // copied unchanged after the line, and a last line without one gets none.
        if (end > start && text[end - 1] == '\r') --end;
        if (end - start > width)
            break_long_line(text, start, end, width, out);
        else
            out.append(text, start, end - start);
        out.append(text, end, next - end);
        start = next;
    }
    return out;
}

std::string copy_box_text(const std::string& text) {
    const std::string broken = break_box_lines(text, COPY_BOX_LINE_WIDTH);
    std::string out;
    for (size_t i = 0; i < broken.size(); ++i) {
        const char c = broken[i];
        // The slack goes before the whole line end, once per line: in "a\r\nb" it is added before
        // the '\r', not again before the '\n', and then after the final "b".
        const bool line_end = c == '\n' ? i == 0 || broken[i - 1] != '\r'
                                        : c == '\r' && i + 1 < broken.size() && broken[i + 1] == '\n';
        if (line_end) out += COPY_BOX_LINE_SLACK;
        out += c;
    }
    if (!broken.empty() && broken.back() != '\n') out += COPY_BOX_LINE_SLACK;
    return out;
}

std::string copy_game_box_text(const std::string& text, int max_lines) {
    std::string shown = copy_box_text(text);
    // A limit of 0 or less means that the text is shown whole.
    if (max_lines <= 0) return shown;
    // The end of each of the first max_lines - 1 lines; a last line without
    // a line end counts too.
    size_t kept = 0;
    int lines = 0;
    for (size_t at = 0; at < shown.size(); ++lines) {
        size_t feed = shown.find('\n', at);
        at = feed == std::string::npos ? shown.size() : feed + 1;
        if (lines < max_lines - 1) kept = at;
    }
    if (lines <= max_lines) return shown;
    // When lines are kept, the cut falls just behind a line feed, so the note starts on a line of
    // its own.
    shown.resize(kept);
    shown += string_text(IDS_WHOLE_GAME_ON_CLIPBOARD, "The whole game is on the clipboard.");
    return shown + COPY_BOX_LINE_SLACK;
}

int copy_game_to_clipboard() {
    std::string text = copy_game_text();
    // The clipboard receives the unwrapped text, so the breaks and slack made for the box never
    // reach a paste. The box appears only after the write has reported success.
    if (!write_clipboard_text(text.c_str())) return 1;
    ui_message_box(copy_game_box_text(text, ui_message_box_lines()).c_str(),
                   string_text(IDS_GAME_TO_CLIPBOARD, "Game to clipboard").c_str(), 0);
    return 0;
}

int copy_position_to_clipboard() {
    std::string text = copy_position_text();
    if (!write_clipboard_text(text.c_str())) return 1;
    ui_message_box(copy_box_text(text).c_str(),
                   string_text(IDS_POSITION_TO_CLIPBOARD, "Position to clipboard").c_str(), 0);
    return 0;
}
