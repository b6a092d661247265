#include "app/control/status_text.h"

#include "base/text.h"
#include "base/text_ids.h"

std::string format_status_pane_text(const char* egdb_state, const char* mode) {
    char egdb_word[64], mode_word[64];
    load_text(IDS_STATUS_EGDB, "Egdb", egdb_word, sizeof egdb_word);
    load_text(IDS_STATUS_SEARCH_MODE, "Search mode", mode_word, sizeof mode_word);
    return std::string(egdb_word) + ": " + egdb_state + "\r\n" + mode_word + ": " + mode + "\r\n";
}
