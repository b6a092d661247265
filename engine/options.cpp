/*
 * Keeps one options record behind a mutex and lets threads replace it, change one value or copy it
 * whole. Value changes go through store_locked, which compares old with new and raises a flag
 * stamped with a counter. A search works from its copy and hands that copy back when done; a flag
 * is lowered only if its stamp is still the same.
 */
#include "engine/options.h"

#include <cstring>
#include <mutex>

// Everything but the book mode starts at 0 or empty, so handing over the
// saved settings at start-up raises the flags and the first search allocates
// the table and opens the databases.
static constexpr EngineOptions start_options() {
    EngineOptions o{};
    o.book_mode = BOOK_BEST;
    return o;
}

EngineOptions search_options = start_options();
static EngineOptions published = start_options();
// Guarded by options_lock. It goes up with each publish and each explicit request, so a later
// raise gets a new number.
static u32 publish_count;
static std::mutex options_lock;

// A text longer than the field is cut, so the stored option is always terminated.
static void copy_path(char* out, const char* in) {
    // A null path becomes an empty one. strnlen bounds the read, so of 300 characters 259 are
    // stored.
    size_t n = in ? strnlen(in, OPTION_PATH_SIZE - 1) : 0;
    if (n) memcpy(out, in, n);
    out[n] = 0;
}

static void raise_flag(u32& flag, u32& raised) {
    flag = 1;
    raised = publish_count;
}

// The caller holds options_lock. The flags and stamps in o are ignored, so a raise still waiting
// for a search survives a publish that changes nothing.
static void store_locked(const EngineOptions& o) {
    EngineOptions& p = published;
    char wld[OPTION_PATH_SIZE], mtc[OPTION_PATH_SIZE];
    // Cut first, then compared: an overlong path published twice would otherwise differ from its
    // stored form and raise the flag each time.
    copy_path(wld, o.wld_directory);
    copy_path(mtc, o.mtc_directory);
    const bool egdb = p.hashtable_mb != o.hashtable_mb || p.wld_enable != o.wld_enable ||
                      strcmp(p.wld_directory, wld) != 0 || p.wld_cache_mb != o.wld_cache_mb ||
                      p.wld_max_pieces != o.wld_max_pieces || p.wld_max_kings_8pc != o.wld_max_kings_8pc;
    const bool mtc_changed = p.mtc_enable != o.mtc_enable || strcmp(p.mtc_directory, mtc) != 0;
    ++publish_count;
    p.search_threads = o.search_threads;
    p.book_mode = o.book_mode;
    p.wld_parallel_init = o.wld_parallel_init;
    p.hashtable_mb = o.hashtable_mb;
    p.wld_enable = o.wld_enable;
    memcpy(p.wld_directory, wld, sizeof wld);
    p.wld_cache_mb = o.wld_cache_mb;
    p.wld_max_pieces = o.wld_max_pieces;
    p.wld_max_kings_8pc = o.wld_max_kings_8pc;
    p.mtc_enable = o.mtc_enable;
    memcpy(p.mtc_directory, mtc, sizeof mtc);
    if (egdb) raise_flag(p.egdb_reinit, p.egdb_raised);
    if (mtc_changed) raise_flag(p.mtc_reinit, p.mtc_raised);
}

void publish_engine_options(const EngineOptions& options) {
    std::lock_guard<std::mutex> hold(options_lock);
    store_locked(options);
}

EngineOptions take_engine_options() {
    std::lock_guard<std::mutex> hold(options_lock);
    return published;
}

void request_egdb_reinit() {
    std::lock_guard<std::mutex> hold(options_lock);
    ++publish_count;
    raise_flag(published.egdb_reinit, published.egdb_raised);
}

void egdb_reinit_done(const EngineOptions& taken) {
    std::lock_guard<std::mutex> hold(options_lock);
    // If publish 4 raised the flag and publish 5 raised it again during the search, 5 differs from
    // the copy's 4 and the flag stays up.
    if (published.egdb_raised == taken.egdb_raised) published.egdb_reinit = 0;
    if (published.mtc_raised == taken.mtc_raised) published.mtc_reinit = 0;
}

void mtc_reinit_done(const EngineOptions& taken) {
    std::lock_guard<std::mutex> hold(options_lock);
    if (published.mtc_raised == taken.mtc_raised) published.mtc_reinit = 0;
}

template <typename Change>
static void publish_one(Change change) {
    // Reading, changing and storing happen under one lock, so two setters at once cannot undo each
    // other. store_locked is called directly because publish_engine_options would lock the same
    // mutex again.
    std::lock_guard<std::mutex> hold(options_lock);
    EngineOptions o = published;
    change(o);
    store_locked(o);
}

void set_search_threads(u32 threads) {
    publish_one([threads](EngineOptions& o) { o.search_threads = threads; });
}
void set_book_mode(u32 mode) {
    publish_one([mode](EngineOptions& o) { o.book_mode = mode; });
}
void set_wld_parallel_init(u32 parallel) {
    publish_one([parallel](EngineOptions& o) { o.wld_parallel_init = parallel; });
}
void set_hashtable_mb(u32 mb) {
    publish_one([mb](EngineOptions& o) { o.hashtable_mb = mb; });
}
void set_wld_enable(u32 enable) {
    publish_one([enable](EngineOptions& o) { o.wld_enable = enable; });
}
void set_wld_directory(const char* directory) {
    // The path is copied before the call returns, so the caller's string need not outlive it.
    publish_one([directory](EngineOptions& o) { copy_path(o.wld_directory, directory); });
}
void set_wld_cache_mb(u32 mb) {
    publish_one([mb](EngineOptions& o) { o.wld_cache_mb = mb; });
}
void set_wld_max_pieces(i32 pieces) {
    publish_one([pieces](EngineOptions& o) { o.wld_max_pieces = pieces; });
}
void set_wld_max_kings_8pc(i32 kings) {
    publish_one([kings](EngineOptions& o) { o.wld_max_kings_8pc = kings; });
}
void set_mtc_enable(u32 enable) {
    publish_one([enable](EngineOptions& o) { o.mtc_enable = enable; });
}
void set_mtc_directory(const char* directory) {
    publish_one([directory](EngineOptions& o) { copy_path(o.mtc_directory, directory); });
}
