/*
 * Supplies the Select Game list with its count, lines, status text and scroll width, working from
 * the offset index without parsing the games.
 */
#include "app/game/select_game_list.h"

#include <cstdio>

#include "app/game/pdn_commands.h"
#include "app/lang/languages.h"
#include "base/text_ids.h"

int select_game_list_count(const PdnOffsets& offsets) {
    return offsets.count > (u32)SELECT_GAME_MAX_GAMES ? SELECT_GAME_MAX_GAMES : (int)offsets.count;
}

int select_game_list_line(const char* text, const PdnOffsets& offsets, int index, char* buffer) {
    u32 from = offsets.offsets[index];
    // The distance to the next game shortens the limit: offsets 100 and 180 allow 80 characters at
    // most. The last game has no next offset and keeps the full limit.
    int limit = SELECT_GAME_LINE_LIMIT;
    if ((u32)index + 1 < offsets.count && offsets.offsets[index + 1] - from < (u32)limit)
        limit = (int)(offsets.offsets[index + 1] - from);
    return select_game_line(text + from, buffer, limit);
}

void select_game_status_text(int count, char* buffer, size_t size) {
    char games_read[100];
    load_translated_string(IDS_GAMES_READ, games_read, sizeof games_read);
    snprintf(buffer, size, "%d %s", count, games_read);
}

int select_game_extent(int widest_line) { return widest_line > 100 ? widest_line - 100 : 0; }
