#include "app/control/engine_options.h"

#include <cstdio>
#include <cstring>

#include "base/text.h"
#include "base/text_ids.h"
#include "engine/egdb_state.h"
#include "engine/options.h"

static_assert(sizeof(Settings::wld_dir) == OPTION_PATH_SIZE && sizeof(Settings::mtc_dir) == OPTION_PATH_SIZE);

void apply_engine_options(const Settings& s) {
    // One record, so a search that starts meanwhile sees the whole hand-over
    // or none of it.
    EngineOptions o{};
    o.search_threads = s.search_threads;
    o.wld_max_pieces = s.wld_maxpieces;
    o.wld_max_kings_8pc = s.wld_maxkings_8pcs;
    o.hashtable_mb = s.hashtable_mb;
    o.wld_enable = s.wld_enable;
    o.wld_parallel_init = s.wld_parallel_init;
    memcpy(o.wld_directory, s.wld_dir, sizeof o.wld_directory);  // the publish cuts and terminates it
    o.wld_cache_mb = s.wld_cache_mb;
    o.mtc_enable = s.mtc_enable;
    memcpy(o.mtc_directory, s.mtc_dir, sizeof o.mtc_directory);
    o.book_mode = s.book_mode;
    publish_engine_options(o);
}

void egdb_status_text(u32 wld_enable, char* buffer, size_t size) {
    if (!wld_enable) {
        load_text(IDS_EGDB_OFF, "Disabled", buffer, size);
        return;
    }
    i32 state = egdb_current_state();
    // The databases of the old options are done with (the next search closes
    // them) and those of the new ones are not there yet; an initialisation
    // that still runs goes on, and the search after it starts the new one.
    if (state != EGDB_INITIALIZING && take_engine_options().egdb_reinit) state = EGDB_UNINITIALIZED;
    switch (state) {
    case EGDB_UNINITIALIZED: load_text(IDS_EGDB_STATE_UNINITIALIZED, "Uninitialized", buffer, size); return;
    case EGDB_INITIALIZING: load_text(IDS_EGDB_STATE_INITIALIZING, "Initializing", buffer, size); return;
    case EGDB_INIT_DONE:
    case EGDB_READY: egdb_ready_text(get_wld_health(), buffer, size); return;
    case EGDB_DISABLED: load_text(IDS_EGDB_STATE_DISABLED, "Disabled", buffer, size); return;
    case EGDB_INIT_FAILED: load_text(IDS_EGDB_STATE_INIT_FAILED, "Init failed", buffer, size); return;
    default: snprintf(buffer, size, "Unknown"); return;
    }
}

void egdb_ready_text(const EgdbHealth& h, char* buffer, size_t size) {
    if (h.named_pieces > h.pieces) {
        char format[200];
        load_text(IDS_EGDB_STATE_READY_FEWER_PIECES, "Ready with %d of %d pieces: damaged files, see the database log",
                  format, sizeof format);
        snprintf(buffer, size, format, h.pieces, h.named_pieces);
    } else if (h.damaged_files > 0) {
        load_text(IDS_EGDB_STATE_READY_DAMAGED, "Ready: damaged files, see the database log", buffer, size);
    } else {
        load_text(IDS_EGDB_STATE_READY, "Ready", buffer, size);
        return;
    }
    // Which file is at fault, so that the user need not search the log for it.
    if (h.damaged_files <= 0 || !h.first_damaged[0]) return;
    const size_t n = strlen(buffer);
    if (h.damaged_files == 1)
        snprintf(buffer + n, size - n, " (%.*s)", (int)sizeof h.first_damaged, h.first_damaged);
    else
        snprintf(buffer + n, size - n, " (%.*s, +%d)", (int)sizeof h.first_damaged, h.first_damaged,
                 h.damaged_files - 1);
}
