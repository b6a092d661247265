/*
 * Turns PDN text into tokens and tokens into games. scan_token looks at the first character that
 * is not blank and picks a reader for numbers and moves, brackets, tags or free text, which moves
 * the cursor past what it took. parse_pdn_games builds node lists for a whole text,
 * index_pdn_games notes where each game starts, and parse_one_game builds the game at such a
 * place. Text that fits no rule becomes a comment instead of an error, so failures come from files
 * and memory. Nodes own their strings and paths until the lists are freed.
 */
#include "app/game/pdn_read.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "app/game/fen_read.h"
#include "base/fen.h"

constexpr int BRACKET_STACK_DEPTH = 50;
constexpr int FEN_SCAN_LIMIT = 200;
constexpr u32 LIST_GROWTH = 1000;
// Tested before each digit is added, so a number stops at 999999 at most (99999 * 10 + 9) and
// cannot overflow an int, however many digits the text has.
constexpr int NUMBER_CAP = 100000;  // far above any square or move number

static bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }
static bool is_digit(char c) { return c >= '0' && c <= '9'; }
static bool is_separator(char c) { return c == '-' || c == 'x' || c == 'X'; }
static bool starts_embedded_fen(const char* p) { return std::strncmp(p, "/FEN", 4) == 0; }
// Without the test a large number would wrap round to a real square: 287 cast to a byte is 31.
static u8 square_byte(int n) { return n > 255 ? PDN_SQUARE_OFF_BOARD : (u8)n; }

// Returns a NUL-ended copy that the caller frees. The flag is set on failure and otherwise left
// alone, so one flag can cover several copies, as in tag.
static char* copy_text(const char* begin, size_t length, bool* out_of_memory) {
    char* s = static_cast<char*>(std::malloc(length + 1));
    if (!s) {
        *out_of_memory = true;
        return nullptr;
    }
    std::memcpy(s, begin, length);
    s[length] = 0;
    return s;
}

// With `allocate` 0 the cursor moves just the same but no text is stored, which lets
// index_pdn_games scan without freeing anything.
static u32 comment_token(const char* begin, const char* end, const char** cursor, PdnPayload* t, int allocate,
                         bool* oom) {
    if (allocate) t->text = copy_text(begin, (size_t)(end - begin), oom);
    *cursor = end;
    return PDN_COMMENT;
}

// The text ran out inside a token: the rest is a comment without its
// trailing blanks.
static u32 rest_as_comment(const char* start, const char** cursor, PdnPayload* t, int allocate, bool* oom) {
    // The cursor goes to the NUL itself, so the next scan returns PDN_END; the blanks are trimmed
    // from the copy alone.
    const char* end = start + std::strlen(start);
    *cursor = end;
    while (end > start && is_blank(end[-1])) --end;
    if (allocate) t->text = copy_text(start, (size_t)(end - start), oom);
    return PDN_COMMENT;
}

// Text that no other rule recognised, from `start`; scanning resumes at `from`.
static u32 free_text(const char* start, const char* from, const char** cursor, PdnPayload* t, int allocate,
                     bool* oom) {
    const char* p = from;
    while (*p) {
        char c = *p;
        // Stops before a character that can open another token. Digits count too, so "see 32-28"
        // gives the comment "see " and then a move.
        if (is_digit(c) || c == '(' || c == '*' || c == '[' || c == '{' || starts_embedded_fen(p)) break;
        ++p;
    }
    if (!*p) return rest_as_comment(start, cursor, t, allocate, oom);
    if (p == start) ++p;  // never an empty token
    return comment_token(start, p, cursor, t, allocate, oom);
}

// Reads a comment with nested brackets by stacking the open ones. Just the partner of the
// innermost closes it: in "{a ) b}" the ")" is plain text, and "{a (b) c}" goes to depth 2 and
// back before the "}" ends it. If the outermost is not closed, the rest of the text is the
// comment.
static u32 bracket_comment(const char* start, const char** cursor, PdnPayload* t, int allocate, bool* oom) {
    char stack[BRACKET_STACK_DEPTH];
    int depth = 0;
    stack[depth++] = *start;
    for (const char* p = start + 1; *p; ++p) {
        char c = *p;
        char partner = stack[depth - 1] == '{' ? '}' : ')';
        if (c == partner) {
            if (--depth == 0) return comment_token(start, p + 1, cursor, t, allocate, oom);
        } else if ((c == '{' || c == '(') && depth < BRACKET_STACK_DEPTH) {
            // An opening bracket that finds the stack full is passed over as text, so the array is
            // not overrun; closings are then matched against the 50 kept.
            stack[depth++] = c;
        }
    }
    return rest_as_comment(start, cursor, t, allocate, oom);
}

// Reads [name "value"]. If the text ends before the opening quote, the closing quote or the "]",
// everything from the "[" on becomes one comment.
static u32 tag(const char* start, const char** cursor, PdnPayload* t, int allocate, bool* oom) {
    const char* p = start + 1;
    while (is_blank(*p)) ++p;
    const char* name = p;
    while (*p && *p != '"') ++p;
    if (!*p) return rest_as_comment(start, cursor, t, allocate, oom);
    const char* name_end = p;
    while (name_end > name && is_blank(name_end[-1])) --name_end;
    // The value keeps its quotes, so [Result "2-0"] stores Result and "2-0" with both quote marks.
    // result_code compares against that form and new_header_node builds it.
    const char* value = p++;
    while (*p && *p != '"') ++p;
    if (!*p) return rest_as_comment(start, cursor, t, allocate, oom);
    // Whatever stands between the closing quote and the "]" is skipped.
    const char* value_end = ++p;
    while (*p && *p != ']') ++p;
    if (!*p) return rest_as_comment(start, cursor, t, allocate, oom);
    *cursor = p + 1;
    if (allocate) {
        t->text = copy_text(name, (size_t)(name_end - name), oom);
        t->value = copy_text(value, (size_t)(value_end - value), oom);
    }
    return PDN_HEADER;
}

// "/FEN" at start: a quote within 200 characters, a "/" within 200 after it,
// and a readable FEN between them. False when any of that fails.
static bool embedded_fen(const char* start, const char** cursor, PdnPayload* t, int allocate, bool* oom) {
    const char* quote = nullptr;
    for (int i = 0; i < FEN_SCAN_LIMIT && start[i]; ++i)
        if (start[i] == '"') {
            quote = start + i;
            break;
        }
    // Returning false leaves the cursor alone, so scan_token can still read the same place as free
    // text.
    if (!quote) return false;
    const char* slash = nullptr;
    const char* close = nullptr;
    // The first slash and the first closing quote are looked for independently, in either order;
    // the scan ends once both are found.
    for (int i = 1; i <= FEN_SCAN_LIMIT && quote[i]; ++i) {
        if (!slash && quote[i] == '/') slash = quote + i;
        if (!close && quote[i] == '"') close = quote + i;
        if (slash && close) break;
    }
    if (!slash || !close) return false;
    Position pos;
    Color side;
    // Parsing is a check here: the position and side are dropped, and the node keeps the text
    // between the quotes.
    if (parse_fen_n(quote, (size_t)(slash - quote), pos, side) != 0) return false;
    *cursor = slash + 1;
    if (allocate) t->text = copy_text(quote + 1, (size_t)(close - quote - 1), oom);
    return true;
}

// Turns the collected squares into a result, a draw or a move. The cursor is set first because
// each way out needs it, and `count` is at least 2, as the callers get here after a number on both
// sides of a separator.
static u32 end_move(const int* squares, int count, bool overflow, char first_separator, const char* cursor_at,
                    const char** cursor, PdnPayload* t, int allocate, bool* oom) {
    *cursor = cursor_at;
    int from = squares[0], to = squares[count - 1];
    t->from = square_byte(from);
    t->to = square_byte(to);
    // Boards have no square 0, so a 0 at one end marks a result: "0-2" is a win for Black and
    // "2-0" one for White.
    if (from == 0 && (to == 1 || to == 2)) return PDN_BLACK_WIN;
    if (to == 0 && (from == 1 || from == 2)) return PDN_WHITE_WIN;
    // International PDN writes a draw as 1-1; a king's capture from square 1
    // round to square 1 is written with "x" and stays a move.
    if (count == 2 && first_separator == '-' && from == 1 && to == 1) return PDN_DRAW;
    t->capture = (first_separator == 'x' || first_separator == 'X') ? 1 : 0;
    // A plain from-to move needs no path, so `path` stays null for it, and also whenever nothing
    // is to be allocated.
    if (count > 2 && allocate) {
        t->path = static_cast<u8*>(std::malloc((size_t)count + 1));
        if (!t->path) {
            *oom = true;
        } else {
            // The first byte is the count and the squares follow: 31x22x13 gives 3, 31, 22, 13,
            // while from is 31 and to is 13.
            t->path[0] = (u8)count;
            for (int i = 0; i < count; ++i) t->path[i + 1] = square_byte(squares[i]);
            // More squares than a capture can have: no legal move fits.
            if (overflow) t->path[count] = PDN_SQUARE_OFF_BOARD;
        }
    }
    return PDN_MOVE;
}

// Reads what starts with a digit: a draw, a move number, or a move through a small state machine.
// State 2 waits for the first separator, 3 for the second number, 4 is inside a number, 5 follows
// a later separator and 6 is in blanks after a number. Until a second number is seen the text can
// still turn out to be a comment; after that it is a move.
static u32 number_or_move(const char* start, const char** cursor, PdnPayload* t, int allocate, bool* oom) {
    const char* p = start;
    int from = 0;
    while (is_digit(*p)) {
        if (from < NUMBER_CAP) from = from * 10 + (*p - '0');
        ++p;
    }
    // The slash follows the leading 1, so the compare starts one character back, and p + 6 is the
    // end of those seven characters.
    if (*p == '/' && std::strncmp(p - 1, "1/2-1/2", 7) == 0) {
        *cursor = p + 6;
        return PDN_DRAW;
    }
    // One dot is taken. In "12... 20-24" the other two dots become a comment of their own before
    // the move.
    if (*p == '.') {
        t->from = square_byte(from);
        *cursor = p + 1;
        return PDN_MOVE_NUMBER;
    }
    int squares[PDN_MAX_PATH_SQUARES];
    int count = 0;
    bool overflow = false;
    squares[count++] = from;
    char first_separator = 0;
    // The place just after the last complete number. A move that trails off ends there, and what
    // follows is scanned again as new tokens.
    const char* after_last = p;
    int to = 0;
    int state = 2;
    for (;;) {
        char c = *p;
        if (!c) {
            // A number with no second square is no move, so "32" or "32-" at the end of the text
            // becomes a comment.
            if (state == 2 || state == 3) return rest_as_comment(start, cursor, t, allocate, oom);
            if (state == 4) {
                // No character follows to close the last number, so it is stored here, just as
                // state 4 does below.
                if (count < PDN_MAX_PATH_SQUARES)
                    squares[count++] = to;
                else
                    overflow = true;
                return end_move(squares, count, overflow, first_separator, p, cursor, t, allocate, oom);
            }
            return end_move(squares, count, overflow, first_separator, after_last, cursor, t, allocate, oom);
        }
        switch (state) {
        case 2:
            if (is_blank(c)) {
                ++p;
            } else if (is_separator(c)) {
                first_separator = c;
                ++p;
                state = 3;
            } else {
                // Scanning goes on at p while the token still begins at `start`. Going on from
                // `start` would stop at once on its own first digit.
                return free_text(start, p, cursor, t, allocate, oom);
            }
            break;
        case 3:
            if (is_digit(c)) {
                to = c - '0';
                ++p;
                state = 4;
            } else if (is_blank(c)) {
                ++p;
            } else {
                return free_text(start, p, cursor, t, allocate, oom);
            }
            break;
        case 4:
            if (is_digit(c)) {
                if (to < NUMBER_CAP) to = to * 10 + (c - '0');
                ++p;
                break;
            }
            // Squares past the array's size are dropped, and the flag makes end_move spoil the
            // path so the shortened capture cannot pass for a legal one.
            if (count < PDN_MAX_PATH_SQUARES)
                squares[count++] = to;
            else
                overflow = true;
            after_last = p;
            if (is_separator(c)) {
                ++p;
                state = 5;
            } else if (is_blank(c)) {
                ++p;
                state = 6;
            } else {
                return end_move(squares, count, overflow, first_separator, p, cursor, t, allocate, oom);
            }
            break;
        case 5:
            if (is_digit(c)) {
                to = c - '0';
                ++p;
                state = 4;
            } else if (is_blank(c)) {
                ++p;
            } else {
                // A separator with no number after it is not part of the move: "32-28 - good" ends
                // after the 28, and " - good" is read next as a comment.
                return end_move(squares, count, overflow, first_separator, after_last, cursor, t, allocate, oom);
            }
            break;
        default:  // 6
            if (is_blank(c)) {
                ++p;
            } else if (is_separator(c)) {
                ++p;
                state = 5;
            } else {
                // In "32-28 19-23" the blank after 28 leads here on the 1, so the second move is
                // left for the next scan.
                return end_move(squares, count, overflow, first_separator, after_last, cursor, t, allocate, oom);
            }
            break;
        }
    }
}

static u32 scan_token(const char** cursor, PdnPayload* t, int allocate, bool* oom) {
    // Zeroing first means that the payload can be passed to free_pdn_payload whatever the token
    // turns out to be, or if a copy fails.
    std::memset(t, 0, sizeof *t);
    const char* p = *cursor;
    while (is_blank(*p)) ++p;
    // The cursor stays on the NUL, so scanning again returns PDN_END again.
    if (!*p) {
        *cursor = p;
        return PDN_END;
    }
    char c = *p;
    if (is_digit(c)) return number_or_move(p, cursor, t, allocate, oom);
    if (c == '{' || c == '(') return bracket_comment(p, cursor, t, allocate, oom);
    if (c == '[') return tag(p, cursor, t, allocate, oom);
    if (c == '*') {
        *cursor = p + 1;
        return PDN_RESULT_UNKNOWN;
    }
    if (starts_embedded_fen(p)) {
        if (embedded_fen(p, cursor, t, allocate, oom)) return PDN_FEN;
        // Starts one character on, because free_text stops at "/FEN" and would otherwise stop
        // right where it began.
        return free_text(p, p + 1, cursor, t, allocate, oom);
    }
    return free_text(p, p, cursor, t, allocate, oom);
}

// Running out of memory is not reported here: the token keeps its type and the string or path that
// failed is null.
u32 get_pdn_token(const char** cursor, PdnPayload* token, int allocate) {
    bool oom = false;
    return scan_token(cursor, token, allocate, &oom);
}

void free_pdn_payload(PdnPayload* payload) {
    std::free(payload->text);
    std::free(payload->value);
    std::free(payload->path);
    // Clearing the pointers lets the same payload be freed again without harm.
    payload->text = payload->value = nullptr;
    payload->path = nullptr;
}

// A range test, so it depends on the result types being numbered together, from PDN_DRAW to
// PDN_WHITE_WIN.
static bool is_result(u32 type) { return type >= PDN_DRAW && type <= PDN_WHITE_WIN; }

// Takes over the payload's strings and path in both cases: the node owns them on success, and on
// failure they are freed here. The caller must not free the payload afterwards.
static PdnNode* node_of(u32 type, PdnPayload* payload) {
    PdnNode* n = static_cast<PdnNode*>(std::malloc(sizeof(PdnNode)));
    if (!n) {
        free_pdn_payload(payload);
        return nullptr;
    }
    n->type = type;
    n->data = *payload;
    n->next = nullptr;
    return n;
}

namespace {
// A game being built: its first and last node.
struct GameBuilder {
    PdnNode* head = nullptr;
    PdnNode* tail = nullptr;
    void append(PdnNode* n) {
        if (tail)
            tail->next = n;
        else
            head = n;
        tail = n;
    }
};

// The null-ended array of games, grown 1,000 entries at a time.
struct GameArray {
    PdnNode** games = nullptr;
    u32 count = 0;
    u32 capacity = 0;
    bool init() {
        // Zeroed memory makes the list null-ended before the first push.
        games = static_cast<PdnNode**>(std::calloc(LIST_GROWTH, sizeof(PdnNode*)));
        capacity = games ? LIST_GROWTH : 0;
        return games != nullptr;
    }
    // Keeps room for the end marker.
    bool push(PdnNode* g) {
        // Grows while one entry is still free for the marker: 1,000 entries hold 999 games, and
        // the next push makes it 2,000. If realloc fails, the old array stays valid and
        // null-ended.
        if (count + 1 >= capacity) {
            PdnNode** grown = static_cast<PdnNode**>(std::realloc(games, (capacity + LIST_GROWTH) * sizeof(PdnNode*)));
            if (!grown) return false;
            games = grown;
            capacity += LIST_GROWTH;
        }
        games[count++] = g;
        games[count] = nullptr;
        return true;
    }
};
}  // namespace

// Where the splitter stands: between games, in the headers and comments before the moves, or among
// the moves.
enum SplitState { SPLIT_NONE, SPLIT_HEADERS, SPLIT_MOVES };

// Cuts the text into games. A header starts one unless headers are already being read, so a
// missing result does not join two games; a result closes the game, and the next comment, move or
// FEN opens another. In {a} [Result "2-0"] 1. 32-28 2-0 * the game holds comment, header, move and
// result, and the stray * is dropped. On failure `out` keeps the games built so far, for the
// caller to free.
int parse_pdn_games(const char* text, PdnNode*** out) {
    GameArray array;
    *out = nullptr;
    if (!array.init()) return 1;
    *out = array.games;
    SplitState state = SPLIT_NONE;
    PdnNode* tail = nullptr;
    const char* p = text;
    for (;;) {
        PdnPayload t;
        bool oom = false;
        u32 type = scan_token(&p, &t, 1, &oom);
        if (oom) {
            free_pdn_payload(&t);
            return 1;
        }
        if (type == PDN_END) return 0;
        if (type == PDN_MOVE_NUMBER || (is_result(type) && state == SPLIT_NONE)) {
            free_pdn_payload(&t);
            continue;
        }
        bool starts_game = false;
        SplitState next = state;
        if (type == PDN_HEADER) {
            starts_game = state != SPLIT_HEADERS;
            next = SPLIT_HEADERS;
        } else if (type == PDN_COMMENT) {
            starts_game = state == SPLIT_NONE;
            // A comment that opens a game counts as part of its headers, so a tag after it joins
            // the same game.
            if (starts_game) next = SPLIT_HEADERS;
        } else if (is_result(type)) {
            next = SPLIT_NONE;
        } else {  // a move or an embedded FEN
            starts_game = state == SPLIT_NONE;
            next = SPLIT_MOVES;
        }
        PdnNode* n = node_of(type, &t);
        if (!n) return 1;
        if (starts_game) {
            // The node is in no list yet, so it has to be freed here. Outside this branch `tail`
            // is set, since the first node kept always starts a game.
            if (!array.push(n)) {
                free_pdn_game(n);
                return 1;
            }
            *out = array.games;
        } else {
            tail->next = n;
        }
        tail = n;
        state = next;
    }
}

// The whole file as a NUL-ended text, line ends translated; a READ_PDN_ code.
static int read_pdn_text(const char* file_name, char** out) {
    *out = nullptr;
    std::error_code ec;
    std::uintmax_t size = std::filesystem::file_size(file_name, ec);
    // An unreadable size, as for a missing file, gives the same code as an empty file.
    if (ec || size == 0) return READ_PDN_EMPTY;
    char* text = static_cast<char*>(std::malloc((size_t)size + 1));
    if (!text) return READ_PDN_NO_MEMORY;
    FILE* f = std::fopen(file_name, "rb");
    if (!f) {
        std::free(text);
        return READ_PDN_CANNOT_OPEN;
    }
    size_t got = std::fread(text, 1, (size_t)size, f);
    std::fclose(f);
    // Works on the bytes actually read and writes the NUL, for which the extra byte was allocated.
    drop_carriage_returns(text, got);
    *out = text;
    return READ_PDN_OK;
}

int read_pdn_file(const char* file_name, PdnNode*** games) {
    *games = nullptr;
    char* text;
    int rc = read_pdn_text(file_name, &text);
    if (rc != READ_PDN_OK) return rc;
    // The nodes hold copies, so the text can go at once. After a failed parse `games` can still
    // hold games that the caller must free.
    rc = parse_pdn_games(text, games);
    std::free(text);
    return rc == 0 ? READ_PDN_OK : READ_PDN_CANNOT_OPEN;
}

// Keeps room for PDN_OFFSETS_END in the same way as GameArray::push does for its null.
static bool push_offset(PdnOffsets* o, u32 offset) {
    if (o->count + 1 >= o->capacity) {
        u32* grown = static_cast<u32*>(std::realloc(o->offsets, (o->capacity + LIST_GROWTH) * sizeof(u32)));
        if (!grown) return false;
        o->offsets = grown;
        o->capacity += LIST_GROWTH;
    }
    o->offsets[o->count++] = offset;
    o->offsets[o->count] = PDN_OFFSETS_END;
    return true;
}

// Follows the same splitting rules as parse_pdn_games, and the two must change together, or the
// entries would no longer match the games. Nothing is allocated for tokens, so there is no payload
// to free. On failure the offsets remain with `o`.
int index_pdn_games(const char* text, PdnOffsets* o) {
    o->offsets = nullptr;
    o->count = o->capacity = 0;
    o->offsets = static_cast<u32*>(std::malloc(LIST_GROWTH * sizeof(u32)));
    if (!o->offsets) return 1;
    o->capacity = LIST_GROWTH;
    o->offsets[0] = PDN_OFFSETS_END;
    SplitState state = SPLIT_NONE;
    const char* p = text;
    for (;;) {
        // Taken before the scan, so it points at the blanks before the game's first token. A
        // leading move number lies outside: for "1. 32-28" the offset is 2, just after the dot.
        u32 offset = (u32)(p - text);
        PdnPayload t;
        bool oom = false;
        u32 type = scan_token(&p, &t, 0, &oom);
        if (type == PDN_END) return 0;
        bool starts_game = false;
        if (type == PDN_HEADER) {
            starts_game = state != SPLIT_HEADERS;
            state = SPLIT_HEADERS;
        } else if (type == PDN_COMMENT) {
            if (state == SPLIT_NONE) starts_game = true, state = SPLIT_HEADERS;
        } else if (is_result(type)) {
            state = SPLIT_NONE;
        } else if (type == PDN_MOVE || type == PDN_FEN) {
            starts_game = state == SPLIT_NONE;
            state = SPLIT_MOVES;
        }
        if (starts_game && !push_offset(o, offset)) return 1;
    }
}

// The offsets count from the start of the text with its line ends translated, not from the start
// of the file, so on success the caller gets both and frees both. If indexing fails, both are
// released here.
int index_pdn_file(const char* file_name, char** text, PdnOffsets* offsets) {
    *offsets = PdnOffsets{};
    int rc = read_pdn_text(file_name, text);
    if (rc != READ_PDN_OK) return rc;
    if (index_pdn_games(*text, offsets) == 0) return READ_PDN_OK;
    free_pdn_offsets(offsets);
    std::free(*text);
    *text = nullptr;
    return READ_PDN_CANNOT_OPEN;
}

void free_pdn_offsets(PdnOffsets* o) {
    std::free(o->offsets);
    o->offsets = nullptr;
    o->count = o->capacity = 0;
}

// Builds the game at `text` without comments and move numbers. It ends with the first result after
// a kept node, which is included, or before a header that follows a move or FEN. Running out of
// memory returns the nodes so far, and a text with nothing to keep gives null.
PdnNode* parse_one_game(const char* text) {
    GameBuilder game;
    bool seen_move = false;
    const char* p = text;
    for (;;) {
        PdnPayload t;
        bool oom = false;
        u32 type = scan_token(&p, &t, 1, &oom);
        if (type == PDN_END) break;
        // Results before the first node are skipped, as parse_pdn_games does between games.
        if (oom || type == PDN_COMMENT || type == PDN_MOVE_NUMBER || (is_result(type) && !game.head) ||
            (type == PDN_HEADER && seen_move)) {
            free_pdn_payload(&t);
            if (oom || type == PDN_HEADER) break;
            continue;
        }
        PdnNode* n = node_of(type, &t);
        if (!n) break;
        game.append(n);
        if (is_result(type)) break;
        if (type == PDN_MOVE || type == PDN_FEN) seen_move = true;
    }
    return game.head;
}

PdnNode* new_header_node(const char* name, const char* value) {
    PdnPayload t{};
    bool oom = false;
    size_t v = std::strlen(value);
    t.text = copy_text(name, std::strlen(name), &oom);
    // Room for the value, two quotes and the NUL: 2-0 takes 6 bytes.
    t.value = static_cast<char*>(std::malloc(v + 3));
    if (oom || !t.value) {
        free_pdn_payload(&t);
        return nullptr;
    }
    t.value[0] = '"';
    std::memcpy(t.value + 1, value, v);
    t.value[v + 1] = '"';
    t.value[v + 2] = 0;
    return node_of(PDN_HEADER, &t);
}

PdnNode* new_comment_node(const char* text) {
    PdnPayload t{};
    bool oom = false;
    t.text = copy_text(text, std::strlen(text), &oom);
    if (oom) return nullptr;
    return node_of(PDN_COMMENT, &t);
}

void free_pdn_game(PdnNode* game) {
    while (game) {
        // The link is read before its node is freed.
        PdnNode* next = game->next;
        free_pdn_payload(&game->data);
        std::free(game);
        game = next;
    }
}

void free_pdn_games(PdnNode** games) {
    if (!games) return;
    for (PdnNode** g = games; *g; ++g) free_pdn_game(*g);
    std::free(games);
}

PdnNode* last_pdn_node(PdnNode* game) {
    if (!game) return nullptr;
    while (game->next) game = game->next;
    return game;
}

// Returns null when `node` is the first or not in the game. A null `node` gives the last node,
// whose link is null.
PdnNode* previous_pdn_node(PdnNode* game, PdnNode* node) {
    for (PdnNode* n = game; n; n = n->next)
        if (n->next == node) return n;
    return nullptr;
}

int count_pdn_games(PdnNode* const* games) {
    int n = 0;
    if (games)
        while (games[n]) ++n;
    return n;
}

// Gives 0 unknown, 1 White, 2 Black and 3 draw, the order of the names in result_name. The value
// must carry its quotes; anything not listed counts as unknown.
u32 result_code(const char* value) {
    if (std::strcmp(value, "\"*\"") == 0) return 0;
    if (std::strcmp(value, "\"1/2-1/2\"") == 0 || std::strcmp(value, "\"1-1\"") == 0) return 3;
    if (std::strcmp(value, "\"1-0\"") == 0 || std::strcmp(value, "\"2-0\"") == 0) return 1;
    if (std::strcmp(value, "\"0-1\"") == 0 || std::strcmp(value, "\"0-2\"") == 0) return 2;
    return 0;
}

const char* result_name(u32 result) {
    static const char* const names[] = {"Unknown", "White Win", "Black Win", "Draw"};
    return result < 4 ? names[result] : names[0];
}

PdnNode* new_fen_node(const Position& position, Color side) {
    char fen[FEN_TEXT_SIZE];
    int length = print_fen(position, side, fen, sizeof fen);
    PdnPayload t{};
    bool oom = false;
    t.text = copy_text(fen, (size_t)length, &oom);
    if (oom) return nullptr;
    return node_of(PDN_FEN, &t);
}

// Ignores case for A to Z alone. The final compare needs both names to end together, so "Date"
// differs from "DateX".
bool pdn_names_equal(const char* a, const char* b) {
    for (; *a && *b; ++a, ++b) {
        char x = *a >= 'A' && *a <= 'Z' ? (char)(*a + 32) : *a;
        char y = *b >= 'A' && *b <= 'Z' ? (char)(*b + 32) : *b;
        if (x != y) return false;
    }
    return *a == *b;
}

// Works in place, as the write index never passes the read index. A "\r" without "\n" after it
// stays. The buffer needs a writable byte at text[length], because the NUL lands there when
// nothing is dropped; "a\r\nb" shrinks from 4 to 3.
size_t drop_carriage_returns(char* text, size_t length) {
    size_t n = 0;
    for (size_t i = 0; i < length; ++i)
        if (!(text[i] == '\r' && i + 1 < length && text[i + 1] == '\n')) text[n++] = text[i];
    text[n] = 0;
    return n;
}
