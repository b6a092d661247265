#include "engine/egdb_state.h"

#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_identify.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "os/thread.h"

EgdbInfo egdb_info = {nullptr, 0, 0, 0, 0, 0, 1000000, 0, false, {}};
EgdbRuntime egdb_runtime{EGDB_UNINITIALIZED, nullptr, nullptr, nullptr};

// What the initialisation and its thread keep to themselves, and the
// database log's name.
struct EgdbInit {
    // Written by the initialisation beside the handles, copied at adoption,
    // so that no search thread reads a field the initialisation thread writes.
    i32 wld_is_cpr1_loaded;
    // Written before the state announces the driver, read by the GUI thread.
    std::atomic<i32> wld_health_pieces, wld_health_named, wld_health_damaged;
    std::atomic<char> wld_health_first_damaged[EGDB_DAMAGED_NAME_SIZE];
    char egdb_log_name[LOG_FILE_NAME_SIZE];
    OsThread init_thread;
    bool init_thread_started;
    EngineOptions thread_options;  // of the search that started the thread
    i32 thread_maxpieces;
};
static EgdbInit init;

static void set_wld_health(const EgdbHealth& h) {
    init.wld_health_pieces.store(h.pieces, std::memory_order_relaxed);
    init.wld_health_named.store(h.named_pieces, std::memory_order_relaxed);
    init.wld_health_damaged.store(h.damaged_files, std::memory_order_relaxed);
    for (int i = 0; i < EGDB_DAMAGED_NAME_SIZE; ++i)
        init.wld_health_first_damaged[i].store(h.first_damaged[i], std::memory_order_relaxed);
}

EgdbHealth get_wld_health() {
    EgdbHealth h{init.wld_health_pieces.load(std::memory_order_relaxed),
                 init.wld_health_named.load(std::memory_order_relaxed),
                 init.wld_health_damaged.load(std::memory_order_relaxed), {}};
    // Read while a reopen may write it: cut where it ends, whatever it holds.
    for (int i = 0; i + 1 < EGDB_DAMAGED_NAME_SIZE; ++i)
        h.first_damaged[i] = init.wld_health_first_damaged[i].load(std::memory_order_relaxed);
    return h;
}

void set_egdb_log_file(const char* name) {
    snprintf(init.egdb_log_name, sizeof init.egdb_log_name, "%s", name ? name : "");
}

void egdb_log_message(const char* text) {
    if (!init.egdb_log_name[0] || !text) return;
    FILE* f = fopen(init.egdb_log_name, "a");
    if (!f) return;
    fprintf(f, "%s", text);
    fclose(f);
}

void clear_egdb_log() {
    if (!init.egdb_log_name[0]) return;
    FILE* f = fopen(init.egdb_log_name, "w");
    if (f) fclose(f);
}

static void set_text(char* text, const char* s) {
    if (text) snprintf(text, 2000, "%s", s);
}

static void log_printf_egdb(const char* format, const char* arg) {
    char line[400];
    snprintf(line, sizeof line, format, arg);
    egdb_log_message(line);
}

static bool holds_distances(const EgdbIdentity& id) {
    const EgdbFormatRow* row = egdb_format_of_type(id.type);
    return row && row->distances;
}

// The MTC folder must hold an MTC database: a WLD folder given here is refused.
static EgdbDriver* open_mtc(const char* directory, int maxpieces, char* text) {
    char options[64];
    snprintf(options, sizeof options, "%s = %d;", "maxpieces", maxpieces);
    set_text(text, "Wait for MTC database init...");
    EgdbIdentity id;
    if (identify_egdb_folder(directory, &id) != 0 || !holds_distances(id)) {
        log_printf_egdb("No MTC database found in %s\n", directory);
        return nullptr;
    }
    return egdb_open_identified(id, options, 1, directory, egdb_log_message);
}

// An initialisation works from the options of the search that began it, so
// a publish meanwhile changes nothing under it; `maxpieces_in_use` is the
// limit the MTC open gets.
static void init_from(const EngineOptions& o, i32 maxpieces_in_use, char* text) {
    if (!o.wld_enable) return;
    egdb_runtime.egdb_state.store(EGDB_INITIALIZING, std::memory_order_release);
    char options[128] = "";
    size_t n = 0;
    if (o.wld_max_pieces > 0) n += snprintf(options + n, sizeof options - n, "%s = %d;", "maxpieces", o.wld_max_pieces);
    if (o.wld_max_kings_8pc >= 0)
        snprintf(options + n, sizeof options - n, "%s = %d;", "maxkings_1side_8pcs", o.wld_max_kings_8pc);
    set_text(text, "Wait for WLD database init...");
    EgdbIdentity id;
    __atomic_store_n(&egdb_runtime.wld_driver_loaded, nullptr, __ATOMIC_RELAXED);
    egdb_runtime.mtc_driver_loaded = nullptr;
    set_wld_health(EgdbHealth{});
    if (identify_egdb_folder(o.wld_directory, &id) != 0 || holds_distances(id)) {
        log_printf_egdb("WLD database init failed: no WLD database found in %s\n", o.wld_directory);
        egdb_runtime.egdb_state.store(EGDB_INIT_FAILED, std::memory_order_release);
        return;
    }
    const EgdbFormatRow* row = egdb_format_of_type(id.type);
    init.wld_is_cpr1_loaded = row && row->capture_untrusted ? 1 : 0;
    EgdbDriver* wld = egdb_open_identified(id, options, (int)o.wld_cache_mb, o.wld_directory, egdb_log_message);
    if (!wld) {
        log_printf_egdb("WLD database init failed: cannot open %s\n", o.wld_directory);
        egdb_runtime.egdb_state.store(EGDB_INIT_FAILED, std::memory_order_release);
        return;
    }
    set_wld_health(egdb_health(wld));
    __atomic_store_n(&egdb_runtime.wld_driver_loaded, wld, __ATOMIC_RELAXED);
    if (o.mtc_enable) egdb_runtime.mtc_driver_loaded = open_mtc(o.mtc_directory, maxpieces_in_use, text);
    egdb_runtime.egdb_state.store(EGDB_INIT_DONE, std::memory_order_release);
}

void init_egdb(const EngineOptions& options, char* text) { init_from(options, egdb_info.maxpieces, text); }

static void egdb_init_thread(void*) {
    char text[2000];
    init_from(init.thread_options, init.thread_maxpieces, text);
}

void egdb_wait_for_init() {
    if (!init.init_thread_started) return;
    os_thread_join(&init.init_thread);
    init.init_thread_started = false;
}

static void adopt() {
    egdb_info.driver = egdb_runtime.wld_driver_loaded;
    egdb_info.is_cpr1 = init.wld_is_cpr1_loaded;
    int mp = 0, m1 = 0, k9 = 0, k8 = 0;
    if (egdb_runtime.wld_driver_loaded)
        egdb_runtime.wld_driver_loaded->egdb_get_pieces(egdb_runtime.wld_driver_loaded, &mp, &m1, &k9, &k8);
    egdb_info.maxpieces = mp;
    egdb_info.maxpieces_1side = m1;
    egdb_info.maxkings_9pcs = k9;
    egdb_info.maxkings_1side_8pcs = k8;
    egdb_runtime.mtc_driver = egdb_runtime.mtc_driver_loaded;
    egdb_runtime.egdb_state.store(EGDB_READY, std::memory_order_release);
}

static void close_databases() {
    EgdbDriver* wld = egdb_info.driver ? egdb_info.driver : egdb_runtime.wld_driver_loaded;
    if (wld) wld->egdb_close(wld);
    egdb_info.driver = nullptr;
    egdb_info.maxpieces = egdb_info.maxpieces_1side = egdb_info.maxkings_9pcs = egdb_info.maxkings_1side_8pcs = 0;
    egdb_info.is_cpr1 = 0;
    __atomic_store_n(&egdb_runtime.wld_driver_loaded, nullptr, __ATOMIC_RELAXED);
    set_wld_health(EgdbHealth{});
    EgdbDriver* mtc = egdb_runtime.mtc_driver ? egdb_runtime.mtc_driver : egdb_runtime.mtc_driver_loaded;
    if (mtc) mtc->egdb_close(mtc);
    egdb_runtime.mtc_driver = nullptr;
    egdb_runtime.mtc_driver_loaded = nullptr;
}

void egdb_update_state(const EngineOptions& options, char* info_text) {
    i32 state = egdb_runtime.egdb_state.load(std::memory_order_acquire);
    if (state == EGDB_INITIALIZING) return;
    egdb_wait_for_init();  // it has finished: only its thread record is left
    if (state == EGDB_INIT_DONE) adopt();
    if (options.egdb_reinit) {
        // Said before the flags go down, so whoever shows the state never
        // sees the old one once the change is under way.
        egdb_runtime.egdb_state.store(EGDB_UNINITIALIZED, std::memory_order_release);
        egdb_reinit_done(options);
        free_hashtable();
        close_databases();
        alloc_hashtable(options.hashtable_mb);
        if (!options.wld_enable) {
            egdb_runtime.egdb_state.store(EGDB_DISABLED, std::memory_order_release);
            return;
        }
        clear_egdb_log();
        if (options.wld_parallel_init) {
            init.thread_options = options;
            init.thread_maxpieces = egdb_info.maxpieces;
            // Announced before the thread runs, so this search already counts
            // one thread fewer and the next one cannot start a second thread.
            egdb_runtime.egdb_state.store(EGDB_INITIALIZING, std::memory_order_release);
            if (os_thread_create(&init.init_thread, egdb_init_thread, nullptr, 0) == OS_THREAD_OK) {
                init.init_thread_started = true;
                return;
            }
            egdb_log_message("Cannot start the database thread: initialising before the search\n");
        }
        init_egdb(options, info_text);
        if (egdb_runtime.egdb_state.load(std::memory_order_acquire) == EGDB_INIT_DONE) adopt();
        return;
    }
    if (options.mtc_reinit) {
        mtc_reinit_done(options);
        EgdbDriver* mtc = egdb_runtime.mtc_driver ? egdb_runtime.mtc_driver : egdb_runtime.mtc_driver_loaded;
        if (mtc) mtc->egdb_close(mtc);
        egdb_runtime.mtc_driver = egdb_runtime.mtc_driver_loaded = nullptr;
        if (options.mtc_enable)
            egdb_runtime.mtc_driver = egdb_runtime.mtc_driver_loaded =
                open_mtc(options.mtc_directory, egdb_info.maxpieces, info_text);
    }
}

EgdbDriver* get_wld_driver() {
    i32 state = egdb_runtime.egdb_state.load(std::memory_order_acquire);
    // The GUI thread asks while a search may be closing the driver; the
    // Verify button also waits for no search to run.
    return state == EGDB_INIT_DONE || state == EGDB_READY
               ? __atomic_load_n(&egdb_runtime.wld_driver_loaded, __ATOMIC_RELAXED)
               : nullptr;
}

void init_egdb_info() {
    egdb_info.driver = nullptr;
    egdb_info.maxpieces = egdb_info.maxpieces_1side = egdb_info.maxkings_9pcs = egdb_info.maxkings_1side_8pcs = 0;
    egdb_info.is_cpr1 = 0;
    egdb_info.node_limit = 1000000;
}

const char* db_result_name(int result) {
    switch (result) {
    case EGDB_WIN: return "win";
    case EGDB_LOSS: return "loss";
    case EGDB_DRAW: return "draw";
    default: return "unknown";
    }
}

void print_egdb_stats() {
    EgdbDriver* d = egdb_info.driver;
    if (!d) return;
    const EgdbStats* s = d->egdb_get_stats(d);
    log_printf("lru cache hits %d, lru cache loads %d, autoload hits %d, valid returns %.1f%%, avg ht len %.2f\n",
               (int)s->lru_cache_hits, (int)s->lru_cache_loads, (int)s->autoload_hits,
               s->db_requests ? 100.0 * s->db_returns / s->db_requests : 0.0, (double)s->avg_ht_len);
}
