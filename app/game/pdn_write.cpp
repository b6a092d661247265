/*
 * Writes PDN in two forms. game_to_pdn_text runs through the shared game_history and puts the
 * moves on one line below the tags, while pdn_game_file_text takes a node list and gives each move
 * its own line. save_pdn joins the second form of the chosen pdn_games and hands the text to the
 * file layer in a single call. game_history_to_pdn_game turns game_history and pdn_header into
 * such a node list. The file form numbers moves by the side stored in each node, so that must be
 * set beforehand, by replaying or by new_move_node.
 */
#include "app/game/pdn_write.h"

#include <cstring>

#include "app/game/game_history.h"
#include "app/game/pdn_games.h"
#include "app/game/pdn_replay.h"
#include "base/fen.h"
#include "engine/notation.h"
#include "os/file.h"

const char* result_string(u32 result) {
    switch (result) {
    case RESULT_WHITE_WIN: return "2-0";
    case RESULT_BLACK_WIN: return "0-2";
    case RESULT_DRAW: return "1-1";
    default: return "*";
    }
}

static void append_tag(std::string& out, const char* name, const char* value, const char* line_end) {
    out += '[';
    out += name;
    out += " \"";
    out += value;
    out += "\"]";
    out += line_end;
}

void game_to_pdn_text(std::string& out, const char* event, const char* date, const char* black, const char* white,
                      const char* result, const char* line_end) {
    out.clear();
    append_tag(out, "Event", event, line_end);
    append_tag(out, "Date", date, line_end);
    append_tag(out, "White", white, line_end);
    append_tag(out, "Black", black, line_end);
    append_tag(out, "Result", result, line_end);
    const GameHistoryEntry& first = game_history[0];
    char buffer[FEN_TAG_SIZE + MOVE_TEXT_SIZE];
    if (!is_standard_start_position(first.position, first.side)) {
        print_fen_tag(first.position, first.side, buffer, line_end, sizeof buffer);
        out += buffer;
    }
    int number = 0;
    // Entry 0 is the start, so each move is worked out from a pair of neighbouring entries.
    for (u32 i = 1; i < game_history_length; ++i) {
        const GameHistoryEntry& from = game_history[i - 1];
        const GameHistoryEntry& to = game_history[i];
        if (i > 1) out += ' ';
        // A set-up was not reached by a move, so the whole position is embedded and takes no move
        // number.
        if (to.setup) {
            print_fen(to.position, to.side, buffer, sizeof buffer);
            out += "/FEN \"";
            out += buffer;
            out += "\"/";
            continue;
        }
        // Black's move gets a number only straight after a set-up. If Black begins there, the text
        // reads "1. ... " and the move, and White's reply gets "2. ".
        if (from.side == WHITE || from.setup) {
            ++number;
            std::snprintf(buffer, sizeof buffer, from.side == WHITE ? "%d. " : "%d. ... ", number);
            out += buffer;
        }
        move_to_text(from.position, to.position, from.side, buffer);
        out += buffer;
    }
    // The text closes with "*" whatever the result is; the result itself stands in the Result tag.
    out += " *";
    out += line_end;
    out += line_end;
}

// path[1] is the start, already written from data.from, so the landing squares begin at index 2. A
// path of 3, 32, 23, 14 gives 32x23x14.
void write_move_text(std::string& out, const PdnNode* move) {
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%d", move->data.from);
    out += buffer;
    if (move->data.path) {
        for (int k = 2; k <= move->data.path[0]; ++k) {
            std::snprintf(buffer, sizeof buffer, "x%d", move->data.path[k]);
            out += buffer;
        }
    } else {
        std::snprintf(buffer, sizeof buffer, "%c%d", move->data.capture ? 'x' : '-', move->data.to);
        out += buffer;
    }
}

// The widths equal those of "9. ", "10. " and "100. ", so Black's move stands right below White's.
void write_move_indent(std::string& out, int move_number) {
    out.append(move_number < 10 ? 3 : move_number < 100 ? 4 : 5, ' ');
}

void pdn_game_file_text(std::string& out, const PdnNode* game, int flags) {
    out.clear();
    // line_start is true while the output is at the beginning of a line. last_move_width is the
    // width of the last move's line, or 0 once that line has been ended. comment_indent keeps that
    // width for comments on later lines.
    bool line_start = true, first_move = true;
    int move_number = 1, last_move_width = 0, comment_indent = 0;
    for (const PdnNode* n = game; n; n = n->next) {
        switch (n->type) {
        case PDN_HEADER:
            if (!line_start) out += '\n';
            out += '[';
            out += n->data.text ? n->data.text : "";
            out += ' ';
            out += n->data.value ? n->data.value : "";
            out += "]\n";
            line_start = true;
            last_move_width = comment_indent = 0;
            break;
        case PDN_COMMENT:
            // The first comment follows its move on the same line and records the width. After "1.
            // 32-28" that is 8, so with SAVE_PDN_COMMENT_LINES a second comment gets 8 spaces plus
            // the usual one and lines up below the first.
            if (last_move_width != 0)
                comment_indent = last_move_width;
            else if (comment_indent > 0)
                out.append((size_t)comment_indent, ' ');
            out += ' ';
            out += n->data.text ? n->data.text : "";
            if (flags & SAVE_PDN_COMMENT_LINES) {
                out += '\n';
                line_start = true;
                last_move_width = 0;
            } else {
                line_start = false;
            }
            break;
        case PDN_MOVE: {
            if (!line_start) out += '\n';
            size_t line_begin = out.size();
            if (first_move) {
                out += "1. ";
                // When Black begins, "1. ..." takes a line of its own. The beginning is measured
                // again so that the width covers only the line with the move.
                if (n->data.side == BLACK) {
                    out += "...\n";
                    line_begin = out.size();
                    write_move_indent(out, 1);
                }
                first_move = false;
            } else if (n->data.side == WHITE) {
                // The first move has already used number 1, so White's next move gets 2, whichever
                // side began.
                char buffer[16];
                std::snprintf(buffer, sizeof buffer, "%d. ", ++move_number);
                out += buffer;
            } else {
                write_move_indent(out, move_number);
            }
            write_move_text(out, n);
            last_move_width = (int)(out.size() - line_begin);
            line_start = false;
            break;
        }
        // An embedded position leaves move_number alone, so the numbering runs on after it.
        case PDN_FEN:
            if (!line_start) out += '\n';
            out += "/FEN \"";
            out += n->data.text ? n->data.text : "";
            out += "\"/\n";
            line_start = true;
            last_move_width = 0;
            break;
        default:  // results and move numbers are not written
            break;
        }
    }
    if (!line_start) out += '\n';
    out += "*\n\n\n";
}

int write_pdn_game(FILE* file, const PdnNode* game, int flags) {
    std::string text;
    pdn_game_file_text(text, game, flags);
    return std::fwrite(text.data(), 1, text.size(), file) == text.size() ? 0 : 1;
}

int save_pdn(const char* file_name, int flags, int game_index, OsWriteFailure* why) {
    std::string text, game;
    const int n = count_pdn_games(pdn_games);
    for (int i = 0; i < n; ++i) {
        if (!(flags & SAVE_PDN_ALL_GAMES) && i != game_index) continue;
        // pdn_game_file_text clears its output first, so each game is built in a separate string
        // and then added.
        pdn_game_file_text(game, pdn_games[i], flags);
        text += game;
    }
    if (flags & SAVE_PDN_REWRITE) {
        // A reader that holds the old file gets as long as a plain replace.
        int wait_ms = OS_FILE_REPLACE_WAIT_MS;
        return os_file_write_whole(file_name, text.data(), text.size(), &wait_ms, why);
    }
    return os_file_append_whole(file_name, text.data(), text.size(), why);
}

// The caller owns the returned list. When a node cannot be made, the nodes gathered so far are
// returned, so the list may be shorter than the game.
PdnNode* game_history_to_pdn_game() {
    const char* names[] = {"Event", "Date", "White", "Black"};
    const char* values[] = {pdn_header.event, pdn_header.date, pdn_header.white, pdn_header.black};
    PdnNode* head = nullptr;
    PdnNode* tail = nullptr;
    // Refuses a null node, which is how running out of memory shows up here. The first node
    // becomes the head and later ones hang on the tail.
    auto append = [&](PdnNode* n) {
        if (!n) return false;
        (tail ? tail->next : head) = n;
        tail = n;
        return true;
    };
    char tag[PDN_TAG_SIZE + 1];
    for (int i = 0; i < 4; ++i) {
        // The tag fields may come from a record without a NUL.
        std::memcpy(tag, values[i], PDN_TAG_SIZE);
        tag[PDN_TAG_SIZE] = 0;
        if (!append(new_header_node(names[i], tag))) return head;
    }
    if (!append(new_header_node("Result", result_string(pdn_header.result)))) return head;
    const GameHistoryEntry& first = game_history[0];
    if (!is_standard_start_position(first.position, first.side)) {
        char fen[FEN_TEXT_SIZE];
        print_fen(first.position, first.side, fen, sizeof fen);
        if (!append(new_header_node("FEN", fen))) return head;
    }
    for (u32 i = 1; i < game_history_length; ++i) {
        const GameHistoryEntry& from = game_history[i - 1];
        const GameHistoryEntry& to = game_history[i];
        // new_move_node also gives null when no legal move joins the two positions, and the list
        // then ends before that move.
        PdnNode* n = to.setup ? new_fen_node(to.position, to.side) : new_move_node(from.position, to.position, from.side);
        if (!append(n)) break;
    }
    return head;
}
