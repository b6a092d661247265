/*
 * Translates between rows of the result list and GameResult codes, and writes the edited tags into
 * a header.
 */
#include "app/game/game_info_form.h"

#include <cstring>

#include "base/text_ids.h"

const ResultChoice result_choices[RESULT_CHOICE_COUNT] = {
    {IDS_RESULT_WHITE_WIN, RESULT_WHITE_WIN},
    {IDS_RESULT_BLACK_WIN, RESULT_BLACK_WIN},
    {IDS_RESULT_DRAW, RESULT_DRAW},
    {IDS_RESULT_UNKNOWN, RESULT_NONE},
};

int result_choice_index(u32 result) {
    for (int i = 0; i < RESULT_CHOICE_COUNT; ++i)
        if (result_choices[i].result == result) return i;
    return -1;
}

void prepare_game_info(PdnHeader& header) {
    // Only an empty date is filled in, so a date loaded with a game stays.
    if (header.date[0] == 0) format_today_date(header.date);
}

static void copy_tag(char* field, const char* text) {
    size_t n = std::strlen(text);
    // One character is kept for the terminating NUL, so a text of 80 characters is stored as its
    // first 79.
    if (n > PDN_TAG_SIZE - 1) n = PDN_TAG_SIZE - 1;
    std::memcpy(field, text, n);
    field[n] = 0;
}

void store_game_info(PdnHeader& header, const char* event, const char* date, const char* white, const char* black,
                     int result_index) {
    // Without a selected row the header keeps the result it had.
    if (result_index >= 0 && result_index < RESULT_CHOICE_COUNT) header.result = result_choices[result_index].result;
    copy_tag(header.event, event);
    copy_tag(header.date, date);
    copy_tag(header.white, white);
    copy_tag(header.black, black);
}
