// The Game Information dialog's values: the Result list with the result each
// entry stands for, the header as the dialog opens on it, and the store of the
// edited tags.
#pragma once
#include "app/game/game_history.h"

constexpr int RESULT_CHOICE_COUNT = 4;

struct ResultChoice {
    u32 string_id;  // the entry's text in the string table
    u32 result;     // GameResult
};

// In list order: White win, Black win, Draw, Unknown.
extern const ResultChoice result_choices[RESULT_CHOICE_COUNT];

// The list index of a GameResult, -1 when no entry stands for it.
int result_choice_index(u32 result);

// An empty Date becomes today's date, in the header itself (Cancel keeps it).
void prepare_game_info(PdnHeader& header);

// OK: the four texts (at most PDN_TAG_SIZE - 1 characters each) and, when an
// entry is selected (index 0..3), its result.
void store_game_info(PdnHeader& header, const char* event, const char* date, const char* white, const char* black,
                     int result_index);
