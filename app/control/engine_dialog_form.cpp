/*
 * Translates between combo entries and setting values, checks database folders, stores the
 * dialogs' choices and runs the database verification on a background thread. Each lookup of an
 * entry searches the same table or formula that gives the entry's value, so both directions agree.
 * The verification lives in one static object: a start first joins the previous run, the driver's
 * callback appends to the report under a lock, and verify_report_take empties it.
 */
#include "app/control/engine_dialog_form.h"

#include <atomic>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <thread>

#include "app/control/engine_options.h"
#include "app/control/game_time_form.h"
#include "app/control/search_flags.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_identify.h"
#include "engine/egdb_state.h"
#include "engine/options.h"

// The index is the combo entry, so entry 1 means 9 pieces; -1 is the value for no limit.
static const i32 maxpieces_values[MAXPIECES_ENTRIES] = {-1, 9, 8, 7, 6, 5, 4, 3, 2};
static const i32 maxkings_values[MAXKINGS_ENTRIES] = {-1, 4, 3, 2, 1, 0};

// Each entry doubles the one before: entry 0 gives 16, entry 3 gives 16 << 3 = 128. The entry is
// not range checked here or in the next three functions, so callers sort out -1 first.
u32 hash_size_of_entry(int entry) { return 16u << entry; }
i32 maxpieces_of_entry(int entry) { return maxpieces_values[entry]; }
i32 maxkings_of_entry(int entry) { return maxkings_values[entry]; }
u32 threads_of_entry(int entry) { return (u32)(THREAD_ENTRIES - entry); }

// Only an exact value has an entry: 128 gives 3, while 100 gives -1.
int hash_size_entry(u32 mb) {
    for (int i = 0; i < HASH_SIZE_ENTRIES; ++i)
        if (hash_size_of_entry(i) == mb) return i;
    return -1;
}
// Here -1 is also a valid input: it finds entry 0, no limit. A result of -1 means the value is not
// in the list.
int maxpieces_entry(i32 pieces) {
    for (int i = 0; i < MAXPIECES_ENTRIES; ++i)
        if (maxpieces_values[i] == pieces) return i;
    return -1;
}
int maxkings_entry(i32 kings) {
    for (int i = 0; i < MAXKINGS_ENTRIES; ++i)
        if (maxkings_values[i] == kings) return i;
    return -1;
}
int threads_entry(u32 threads) {
    for (int i = 0; i < THREAD_ENTRIES; ++i)
        if (threads_of_entry(i) == threads) return i;
    return -1;
}

static void limit_text(i32 value, char* text, size_t size) {
    if (value < 0)
        load_text(IDS_NO_LIMIT, "No limit", text, size);
    else
        snprintf(text, size, "%d", value);
}
void maxpieces_entry_text(int entry, char* text, size_t size) { limit_text(maxpieces_values[entry], text, size); }
void maxkings_entry_text(int entry, char* text, size_t size) { limit_text(maxkings_values[entry], text, size); }

static bool check_folder(const char* folder, bool want_mtc, char* text, size_t size, char* caption,
                         size_t caption_size) {
    EgdbIdentity id{};
    bool found = identify_egdb_folder(folder, &id) == 0;
    // An MTC folder is one of distances, a WLD folder one of results.
    const EgdbFormatRow* row = found ? egdb_format_of_type(id.type) : nullptr;
    // A type without a format row counts as a folder without distances.
    found = found && (row && row->distances) == want_mtc;
    // A folder the open would refuse is no database to report as found.
    const bool unusable = found && !egdb_identity_decodable(id);
    found = found && !unusable;
    char format[200];
    if (unusable)
        load_text(IDS_WLD_DATABASE_UNUSABLE,
                  "The WLD database in '%s' cannot be used: its blocks were written with tables this program does "
                  "not have.",
                  format, sizeof format);
    else if (found)
        load_text(want_mtc ? 177 : 172, want_mtc ? "MTC database found with %d pieces." : "WLD database found with %d pieces.",
                  format, sizeof format);
    else
        load_text(want_mtc ? 176 : 171, want_mtc ? "No MTC database found in '%s'" : "No WLD database found in '%s'",
                  format, sizeof format);
    // The test must match the choice of format above: the text for a found database takes a
    // number, the other two take the folder. An unusable database has found cleared, so it gets
    // the folder too.
    if (found)
        snprintf(text, size, format, id.pieces);
    else
        snprintf(text, size, format, folder);
    load_text(want_mtc ? 178 : 173, want_mtc ? "MTC Endgame Database Check" : "WLD Endgame Database Check", caption,
              caption_size);
    return found;
}

bool check_wld_folder(const char* folder, char* text, size_t size, char* caption, size_t caption_size) {
    return check_folder(folder, false, text, size, caption, caption_size);
}
bool check_mtc_folder(const char* folder, char* text, size_t size, char* caption, size_t caption_size) {
    return check_folder(folder, true, text, size, caption, caption_size);
}

bool verify_files_allowed() {
    return get_wld_driver() != nullptr && search_running.load(std::memory_order_acquire) == 0 && !verify_db_running();
}

// The target must hold 260 bytes; a longer path is cut to 259 characters and still terminated.
static void copy_folder(char* out, const char* in) {
    snprintf(out, 260, "%.259s", in);
}

void store_egdb_options(const EgdbOptionsForm& f, Settings& s) {
    // An entry of -1 must not reach the table, where it would read before the first element.
    if (f.maxpieces_entry >= 0) s.wld_maxpieces = maxpieces_of_entry(f.maxpieces_entry);
    if (f.maxkings_entry >= 0) s.wld_maxkings_8pcs = maxkings_of_entry(f.maxkings_entry);
    if (f.init_entry >= 0) s.wld_parallel_init = (u32)f.init_entry;
    if (f.hash_entry >= 0) s.hashtable_mb = hash_size_of_entry(f.hash_entry);
    s.wld_enable = f.wld_enable ? 1 : 0;
    copy_folder(s.wld_dir, f.wld_dir);
    s.wld_cache_mb = (u32)dialog_text_int(f.cache_text);
    s.mtc_enable = f.mtc_enable ? 1 : 0;
    copy_folder(s.mtc_dir, f.mtc_dir);
    // Comes last, because the engine is handed the settings as they stand at this call.
    apply_engine_options(s);
}

void store_search_threads(int entry, Settings& s) {
    if (entry < 0) return;
    s.search_threads = threads_of_entry(entry);
    apply_engine_options(s);
}

// The size must be at least 1, since the terminator is written even for an empty text.
void verify_text_for_window(const char* text, char* out, size_t size) {
    size_t n = 0;
    const size_t limit = size < 512 ? size : 512;
    for (const char* p = text; *p && n + 1 < limit; ++p) {
        if (*p == '\n') {
            // A line end goes in whole or not at all: with a limit of 10 and 8 characters written,
            // the pair would leave no room for the terminator, so the text ends there.
            if (n + 2 >= limit) break;
            out[n++] = '\r';
        }
        out[n++] = *p;
    }
    out[n] = 0;
}

// The driver gets the address of this flag, and another thread sets it during the run, hence the
// atomic builtins around a plain int.
int verify_abort;

// The verification running beside the dialog, and the report it gathers for
// the dialog's window.
struct DbVerification {
    // Stays joinable after its work has ended, until verify_db_stop joins it; whether work is
    // still going on is told by active.
    std::thread thread;
    std::atomic<bool> active{false};
    std::mutex report_lock;
    std::string report_text;
    // This and the argument are set before the thread is created and read on it without the lock.
    void (*report_ready)(void* arg);
    void* report_arg;
};

static DbVerification verification;

// Gathers the driver's report for the window; the window is told by a posted
// message and takes the text on its own thread.
static void verify_output_callback(const char* text) {
    // Each piece of text from the driver is converted on its own, so the cut at 511 characters
    // applies per call and not to the whole report.
    char line[512];
    verify_text_for_window(text, line, sizeof line);
    {
        std::lock_guard<std::mutex> hold(verification.report_lock);
        verification.report_text += line;
    }
    // Called after the lock is released, so a receiver that calls verify_report_take at once does
    // not block on the mutex this thread holds.
    if (verification.report_ready) verification.report_ready(verification.report_arg);
}

std::string verify_report_take() {
    std::lock_guard<std::mutex> hold(verification.report_lock);
    std::string text;
    // The swap leaves the stored report empty, so each piece is handed out once.
    text.swap(verification.report_text);
    return text;
}

bool verify_db_running() { return verification.active.load(std::memory_order_acquire); }

bool verify_db_start(void (*done)(void* arg), void* arg, void (*text)(void* arg)) {
    // Needed even when the last run has ended by itself: assigning to a std::thread that is still
    // joinable terminates the program.
    verify_db_stop();
    EgdbDriver* d = get_wld_driver();
    if (!d) return false;
    // Drops what the last run left untaken, so the new report starts empty.
    verify_report_take();
    verification.report_ready = text;
    verification.report_arg = arg;
    __atomic_store_n(&verify_abort, 0, __ATOMIC_RELAXED);
    // Set before the thread exists, so verify_db_running is already true when this function
    // returns.
    verification.active.store(true, std::memory_order_release);
    verification.thread = std::thread([d, done, arg] {
        VerifyMessages m;
        load_text(IDS_VERIFY_CRC_FAILED, "CRC failed", m.failed, sizeof m.failed);
        load_text(IDS_VERIFY_OK, "OK", m.ok, sizeof m.ok);
        load_text(IDS_VERIFY_ERRORS, "errors", m.errors, sizeof m.errors);
        load_text(IDS_VERIFY_NO_ERRORS, "No errors", m.no_errors, sizeof m.no_errors);
        load_text(IDS_VERIFY_NO_CRC, "no known CRC", m.no_crc, sizeof m.no_crc);
        load_text(IDS_VERIFY_CANNOT_READ, "cannot be read", m.unreadable, sizeof m.unreadable);
        d->egdb_verify(d, verify_output_callback, &verify_abort, &m);
        // Cleared before done is called, so a receiver that asks verify_db_running gets false. The
        // receiver must not itself call verify_db_stop or verify_db_start, as this thread would
        // then join itself.
        verification.active.store(false, std::memory_order_release);
        if (done) done(arg);
    });
    return true;
}

void verify_db_stop() {
    // Nothing was started, or the last run was joined already, so a repeated stop does no harm.
    if (!verification.thread.joinable()) return;
    __atomic_store_n(&verify_abort, 1, __ATOMIC_RELAXED);
    verification.thread.join();
}
