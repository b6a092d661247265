/*
 * Follows the line of best moves stored in the hashtable and hands the entries it accepts to a
 * visitor. One visitor flags them as part of the line; the other appends their moves to a text
 * that already holds the first move. A visitor that returns false ends the walk.
 */
#include <cstdio>
#include <cstring>

#include "engine/hashtable.h"
#include "engine/movegen.h"
#include "engine/notation.h"

void walk_hash_pv(Color root_side, const Position& start, int plies, HashPvVisit visit, void* context) {
    HashEntry* visited[63];
    int walked = 0;
    int limit = plies < 63 ? plies : 63;
    Position pos = start;
    // The start position comes after the root side's move, so the opponent is to move there.
    Color side = root_side ^ 1;
    for (int i = 0; i < limit; ++i) {
        HashEntry copy;
        HashKey key;
        HashEntry* slot = hashtable_probe(pos, side, copy, key);
        if (!slot || hash_entry_depth(copy.data) == 0) return;
        // A slot met a second time means the line repeats; without this stop a cycle would use up
        // all the plies.
        for (int k = 0; k < walked; ++k)
            if (visited[k] == slot) return;
        visited[walked++] = slot;
        MoveList moves;
        gen_legal_moves(pos, moves, side);
        // The entry holds an index into the generated list, not a move. An index past the end
        // gives a null next, which the visitor still sees before the walk stops.
        int index = hash_entry_move(copy.data);
        const Position* next = moves.count == 0 || index >= (int)moves.count ? nullptr : &moves.moves[index];
        if (!visit(context, slot, copy, key, pos, next) || !next) return;
        pos = *next;
        side ^= 1;
    }
}

static bool mark_slot(void*, HashEntry* slot, const HashEntry& copy, HashKey key, const Position&, const Position*) {
    u32 data = copy.data | HASH_PV_FLAG;
    // The first word is the key's high part XORed with the data, so both words are rebuilt when
    // the flag changes the data.
    hash_slot_write(slot, HashEntry{key.high ^ data, data});
    return true;
}

void hashtable_mark_pv(Color root_side, const Position& after_best, int plies) {
    walk_hash_pv(root_side, after_best, plies, mark_slot, nullptr);
}

struct PvText {
    char* text;
    int len;
    int exact_only;
};

static bool append_pv_move(void* context, HashEntry*, const HashEntry& copy, HashKey, const Position& pos,
                           const Position* next) {
    PvText* t = (PvText*)context;
    if ((t->exact_only && hash_entry_bound(copy.data) != HASH_EXACT) || !next) return false;
    char move[MOVE_TEXT_SIZE];
    int added = snprintf(t->text + t->len, PV_TEXT_SIZE - t->len, " %s", move_text_from_positions(move, pos, *next));
    if (added < 0 || t->len + added >= PV_TEXT_SIZE) return false;
    t->len += added;
    return true;
}

void format_pv(Color root_side, const Position& root, const Position& after_first, char* text, int exact_only,
               int plies, const char* prefix) {
    char move[MOVE_TEXT_SIZE];
    int len = snprintf(text, PV_TEXT_SIZE, "%s %s", prefix, move_text_from_positions(move, root, after_first));
    if (len < 0 || len >= PV_TEXT_SIZE) return;
    PvText t{text, len, exact_only};
    walk_hash_pv(root_side, after_first, plies < 10 ? plies : 10, append_pv_move, &t);
}
