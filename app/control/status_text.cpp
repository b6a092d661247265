#include "app/control/status_text.h"

#include "app/control/engine_options.h"
#include "app/control/gui_mode.h"
#include "base/text.h"
#include "base/text_ids.h"

std::string format_status_pane_text(const char* egdb_state, const char* mode) {
    char egdb_word[64], mode_word[64];
    load_text(IDS_STATUS_EGDB, "Egdb", egdb_word, sizeof egdb_word);
    load_text(IDS_STATUS_SEARCH_MODE, "Search mode", mode_word, sizeof mode_word);
    return std::string(egdb_word) + ": " + egdb_state + "\r\n" + mode_word + ": " + mode + "\r\n";
}

std::vector<std::string> status_pane_longest_texts() {
    // A slice's catalog-coded index, the first of a hundred damaged files.
    const EgdbHealth damaged[] = {{8, 8, 100, "db8-4040.idx1"}, {7, 8, 100, "db8-4040.idx1"}};
    std::vector<std::string> texts;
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
    return texts;
}
