#include "app/control/engine_options.h"

#include "engine/options.h"

void apply_engine_options(const Settings& s) {
    // The running search read its count at its start; the next one reads this.
    __atomic_store_n(&search_threads, s.search_threads, __ATOMIC_RELAXED);
    set_wld_max_pieces(s.wld_maxpieces);
    set_wld_max_kings_8pc(s.wld_maxkings_8pcs);
    set_hashtable_mb(s.hashtable_mb);
    set_wld_enable(s.wld_enable);
    wld_parallel_init = s.wld_parallel_init;
    set_wld_directory(s.wld_dir);
    set_wld_cache_mb(s.wld_cache_mb);
    set_mtc_enable(s.mtc_enable);
    set_mtc_directory(s.mtc_dir);
    book_mode = s.book_mode;
}
