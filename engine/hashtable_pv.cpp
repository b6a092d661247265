#include <cstdio>
#include <cstring>

#include "engine/hashtable.h"
#include "engine/movegen.h"
#include "engine/notation.h"

void hashtable_mark_pv(Color root_side, const Position& after_best, int plies) {
    HashEntry* visited[63];
    int walked = 0;
    int limit = plies < 63 ? plies : 63;
    Position pos = after_best;
    Color side = root_side ^ 1;
    for (int i = 0; i < limit; ++i) {
        HashEntry copy;
        HashKey key;
        HashEntry* slot = hashtable_probe(pos, side, copy, key);
        if (!slot || hash_entry_depth(copy.data) == 0) return;
        for (int k = 0; k < walked; ++k)
            if (visited[k] == slot) return;
        visited[walked++] = slot;
        u32 data = copy.data | HASH_PV_FLAG;
        hash_slot_write(slot, HashEntry{key.high ^ data, data});
        MoveList moves;
        gen_legal_moves(pos, moves, side);
        int index = hash_entry_move(copy.data);
        if (moves.count == 0 || index >= (int)moves.count) return;
        pos = moves.moves[index];
        side ^= 1;
    }
}

void format_pv(Color root_side, const Position& root, const Position& after_first, char* text, int exact_only,
               int plies, const char* prefix) {
    char move[MOVE_TEXT_SIZE];
    int len = snprintf(text, PV_TEXT_SIZE, "%s %s", prefix, move_text_from_positions(move, root, after_first));
    if (len < 0 || len >= PV_TEXT_SIZE) return;
    HashEntry* visited[10];
    int walked = 0;
    int limit = plies < 10 ? plies : 10;
    Position pos = after_first;
    Color side = root_side ^ 1;
    for (int i = 0; i < limit; ++i) {
        HashEntry copy;
        HashKey key;
        HashEntry* slot = hashtable_probe(pos, side, copy, key);
        if (!slot) return;
        if (exact_only && hash_entry_bound(copy.data) != HASH_EXACT) return;
        if (hash_entry_depth(copy.data) == 0) return;
        for (int k = 0; k < walked; ++k)
            if (visited[k] == slot) return;
        visited[walked++] = slot;
        MoveList moves;
        gen_legal_moves(pos, moves, side);
        int index = hash_entry_move(copy.data);
        if (moves.count == 0 || index >= (int)moves.count) return;
        const Position& next = moves.moves[index];
        int added = snprintf(text + len, PV_TEXT_SIZE - len, " %s", move_text_from_positions(move, pos, next));
        if (added < 0 || len + added >= PV_TEXT_SIZE) return;
        len += added;
        pos = next;
        side ^= 1;
    }
}
