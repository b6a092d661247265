/*
 * Replays node lists on the board and builds move nodes from positions. A replay begins with
 * game_start_position, which fills an entry and finds the first move; next_move_node then plays
 * one node per call on that same entry. A move is looked up among the generated legal moves, and
 * its result is taken from that list. new_move_node goes the other way and uses the same
 * generators and move_from_to_bits, so both directions see a move's ends alike.
 */
#include "app/game/pdn_replay.h"

#include <cstdlib>

#include "app/game/fen_read.h"
#include "engine/capture_path.h"

static u64 side_word(const Position& p, Color side) { return side == WHITE ? p.white : p.black; }

static bool is_move_or_fen(const PdnNode* n) { return n->type == PDN_MOVE || n->type == PDN_FEN; }

// A FEN read into the entry only when it is a position the board can hold;
// the first refusal is kept, to be told.
static int read_checked_fen(const char* text, Position& position, Color& side, FenCheck* refusal) {
    // The text is parsed into locals, so a FEN that is unreadable or refused leaves the caller's
    // position and side as they were.
    Position p;
    Color s;
    if (parse_fen(text, p, s) != 0) return 1;
    const FenCheck check = check_fen_position(p);
    if (check.refusal != FEN_ACCEPTED) {
        if (refusal && refusal->refusal == FEN_ACCEPTED) *refusal = check;
        return 1;
    }
    position = p;
    side = s;
    return 0;
}

void set_standard_start(GameHistoryEntry& entry) {
    entry.position = start_position();
    entry.side = WHITE;
    entry.setup = 0;
}

// The scan runs over everything before the first move, so with several acceptable FENs the last
// one counts. The returned move already carries its side.
PdnNode* game_start_position(PdnNode* game, GameHistoryEntry& entry, FenCheck* refusal) {
    set_standard_start(entry);
    if (refusal) *refusal = {FEN_ACCEPTED, WHITE, 0, 0};
    PdnNode* n = game;
    for (; n && n->type != PDN_MOVE; n = n->next) {
        if (n->type == PDN_FEN && n->data.text)
            read_checked_fen(n->data.text, entry.position, entry.side, refusal);
        else if (n->type == PDN_HEADER && n->data.text && n->data.value && pdn_names_equal(n->data.text, "fen"))
            read_checked_fen(n->data.value, entry.position, entry.side, refusal);
    }
    // A FEN that spells out the standard start does not make the game a set-up.
    entry.setup = is_standard_start_position(entry.position, entry.side) ? 0 : 1;
    if (n) n->data.side = (u8)entry.side;
    return n;
}

static int square_of(u64 bit) { return bit_to_square(bit); }

// Non-captures are generated only when there is no capture, so a quiet move fails while a capture
// is possible. The step count of the first capture serves for the whole list, and zero means no
// captures.
static int apply_move(PdnNode* node, const GameHistoryEntry& entry, GameHistoryEntry& result) {
    MoveList list;
    CapturePath paths[MAX_MOVES];
    int count = gen_captures_with_paths(entry.position, list, entry.side, paths);
    int jumps = count ? paths[0].steps : 0;
    if (!count) count = gen_noncaptures(entry.position, list, entry.side);
    const u8* path = node->data.path;
    int found = -1;
    if (!path) {
        int from = node->data.from, to = node->data.to;
        // This also stops PDN_SQUARE_OFF_BOARD (255) before it reaches square_mask.
        if (from < 1 || from > NUM_SQUARES || to < 1 || to > NUM_SQUARES) return 1;
        // Without a path, the first legal move with both ends wins, even if several captures share
        // them.
        for (int i = 0; i < count && found < 0; ++i) {
            u64 f, t;
            move_from_to_bits(jumps, i, entry.side, entry.position, list, paths, f, t);
            if (f == square_mask(from) && t == square_mask(to)) found = i;
        }
        if (found < 0) return 1;
        // The flag read from the text becomes the number of jumps, 0 for a quiet move.
        node->data.capture = (u8)jumps;
    } else {
        // A path can only name a capture. Its first byte is the number of squares, which start at
        // path + 1.
        if (!jumps) return 1;
        found = find_capture_by_path(count, entry.side, paths, path + 1, path[0]);
        if (found < 0) return 1;
    }
    result.setup = 0;
    result.position = list.moves[found];
    result.side = entry.side == WHITE ? BLACK : WHITE;
    return 0;
}

// On failure the result may already be marked as a set-up, so it must not be used then.
int apply_pdn_node(PdnNode* node, const GameHistoryEntry& entry, GameHistoryEntry& result) {
    if (node->type == PDN_FEN) {
        if (!node->data.text) return 1;
        result.setup = 1;
        return read_checked_fen(node->data.text, result.position, result.side, nullptr);
    }
    if (node->type == PDN_MOVE) return apply_move(node, entry, result);
    return 1;
}

PdnNode* next_move_node(PdnNode* node, GameHistoryEntry& entry, int* played) {
    if (played) *played = 0;
    entry.setup = 0;
    if (!node || !is_move_or_fen(node)) return nullptr;
    // Playing into a copy keeps the entry's position and side when the node cannot be played.
    GameHistoryEntry result = entry;
    if (apply_pdn_node(node, entry, result) != 0) return nullptr;
    if (node->type == PDN_MOVE) node->data.side = (u8)entry.side;
    entry = result;
    if (played) *played = 1;
    PdnNode* n = node->next;
    while (n && !is_move_or_fen(n)) n = n->next;
    // The side is set ahead, so the returned move carries it before it is played.
    if (n && n->type == PDN_MOVE) n->data.side = (u8)entry.side;
    return n;
}

PdnNode* new_move_node(const Position& position, const Position& result, Color side) {
    MoveList list;
    CapturePath paths[MAX_MOVES];
    int count = gen_captures_with_paths(position, list, side, paths);
    int jumps = count ? paths[0].steps : 0;
    if (!count) count = gen_noncaptures(position, list, side);
    int index = -1;
    for (int i = 0; i < count && index < 0; ++i)
        if (list.moves[i] == result) index = i;
    if (index < 0) return nullptr;
    u64 from, to;
    move_from_to_bits(jumps, index, side, position, list, paths, from, to);
    int sharing = 0;
    for (int i = 0; i < count; ++i) {
        u64 f, t;
        move_from_to_bits(jumps, i, side, position, list, paths, f, t);
        // Counts the legal moves with these two ends, the chosen one included; above 1, the ends
        // alone do not name the move.
        sharing += f == from && t == to;
    }
    PdnNode* n = static_cast<PdnNode*>(std::calloc(1, sizeof(PdnNode)));
    if (!n) return nullptr;
    n->type = PDN_MOVE;
    n->data.from = (u8)square_of(from);
    n->data.to = (u8)square_of(to);
    n->data.capture = jumps ? 1 : 0;
    n->data.side = (u8)side;
    if (sharing > 1) {
        // One count byte, the start and one square per jump: 3 jumps take 5 bytes, and the count
        // byte holds 4.
        n->data.path = static_cast<u8*>(std::malloc((size_t)jumps + 2));
        if (!n->data.path) {
            std::free(n);
            return nullptr;
        }
        const CapturePath& p = paths[index];
        n->data.path[0] = (u8)(jumps + 1);
        n->data.path[1] = (u8)square_of(from);
        // The mover's pieces after a step, less those before it, leave just the square landed on.
        for (int j = 1; j <= jumps; ++j)
            n->data.path[j + 1] = (u8)square_of(side_word(p.step[j], side) & ~side_word(p.step[j - 1], side));
    }
    return n;
}
