#include "app/control/engine_options.h"

#include <cstring>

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
