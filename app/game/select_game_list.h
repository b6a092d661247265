// The Select Game list: how many games of an indexed PDN text it shows, the
// line of each, the status bar text and the list's horizontal extent.
#pragma once
#include <cstddef>

#include "app/game/pdn_read.h"

// Room for one line and its NUL.
constexpr int SELECT_GAME_LINE_SIZE = 220;

// The games listed: the text's games, at most 20,000.
int select_game_list_count(const PdnOffsets& offsets);

// The line of game `index`: its text (up to the next game's offset, or the end
// of the text for the last), at most 219 characters of it, made into one line.
// `buffer` holds SELECT_GAME_LINE_SIZE characters. Returns the line's length.
int select_game_list_line(const char* text, const PdnOffsets& offsets, int index, char* buffer);

// "<count> games read" in the current language.
void select_game_status_text(int count, char* buffer, size_t size);

// The horizontal scroll extent for the widest line's width (pixels): that
// width less 100, and never below 0.
int select_game_extent(int widest_line);
