#include "app/control/status_text.h"

#include "app/control/engine_options.h"
#include "app/control/gui_mode.h"
#include "app/lang/languages.h"
#include "base/text.h"
#include "base/text_ids.h"

std::string format_status_pane_text(const char* egdb_state, const char* mode) {
    char egdb_word[64], mode_word[64];
    load_text(IDS_STATUS_EGDB, "Egdb", egdb_word, sizeof egdb_word);
    load_text(IDS_STATUS_SEARCH_MODE, "Search mode", mode_word, sizeof mode_word);
    return std::string(egdb_word) + ": " + egdb_state + "\r\n" + mode_word + ": " + mode + "\r\n";
}

// The longest texts in the language that the lookups give now.
static void add_longest_texts(std::vector<std::string>& texts) {
    // A WLD folder names a slice's index or block file by its material, of
    // nine pieces at most ("db9-5040"), and ".idx1" and ".cpr1" are the
    // longest suffixes of the WLD formats (the MTC names are longer, but an
    // MTC folder is no WLD database). The first of two hundred damaged files
    // counts the others in three digits.
    const EgdbHealth damaged[] = {{9, 9, 200, "db9-5040.cpr1"}, {8, 9, 200, "db9-5040.cpr1"}};
    for (const EgdbHealth& health : damaged) {
        char state[EGDB_STATE_TEXT_SIZE], mode[64];
        egdb_ready_text(health, state, sizeof state);
        for (u32 m = NORMAL_MODE; m <= ANALYZE_PDN_ALLSCORES_MODE; ++m) {
            gui_mode_text(m, false, mode, sizeof mode);
            texts.push_back(format_status_pane_text(state, mode));
        }
        gui_mode_text(DXP_MODE, true, mode, sizeof mode);
        texts.push_back(format_status_pane_text(state, mode));
    }
}

std::vector<std::string> status_pane_longest_texts() {
    // In every language, so that the pane's default height holds after a
    // language change too: the layout is not measured again then.
    std::vector<std::string> texts;
    for (int i = 0; i < LANGUAGE_COUNT; ++i) {
        if (i > 0 && !language_table[i].loaded) continue;  // English has its built-in texts
        set_thread_string_language(language_table[i].menu_id);
        add_longest_texts(texts);
    }
    set_thread_string_language(0);
    return texts;
}
