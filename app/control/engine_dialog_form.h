// What the engine dialogs show and store, apart from the windows: the combo
// lists of the Endgame db and Hashtable Options dialog and the entry that
// stands for a setting, the folder checks, when Verify Files may run, what OK
// stores, and the verification that runs on a thread of its own with its
// abort flag, whose report is gathered for the dialog's text box (the drivers
// that keep a database log write it there too).
#pragma once
#include <cstddef>
#include <string>

#include "app/settings/settings.h"

constexpr int HASH_SIZE_ENTRIES = 6;       // 16 .. 512 MB
constexpr int MAXPIECES_ENTRIES = 9;       // no limit, 9 .. 2
constexpr int MAXKINGS_ENTRIES = 6;        // no limit, 4 .. 0
constexpr int THREAD_ENTRIES = 8;          // 8 .. 1

u32 hash_size_of_entry(int entry);
i32 maxpieces_of_entry(int entry);
i32 maxkings_of_entry(int entry);
u32 threads_of_entry(int entry);
// The entry that shows a setting, or -1 when no entry holds it.
int hash_size_entry(u32 mb);
int maxpieces_entry(i32 pieces);
int maxkings_entry(i32 kings);
int threads_entry(u32 threads);

// The text of a combo entry ("No limit" from the string table for -1).
void maxpieces_entry_text(int entry, char* text, size_t size);
void maxkings_entry_text(int entry, char* text, size_t size);

// The folder check: true when a database of the kind is there that the
// program can read (a WLD folder of the released rows whose blocks it cannot
// decode is said to be unusable, and why); the message box text and caption
// in the current language either way.
bool check_wld_folder(const char* folder, char* text, size_t size, char* caption, size_t caption_size);
bool check_mtc_folder(const char* folder, char* text, size_t size, char* caption, size_t caption_size);

// Verify Files is offered only for an opened WLD driver while no search runs.
bool verify_files_allowed();

// What OK reads from the dialog: a combo entry of -1 (nothing selected)
// leaves its setting as it was.
struct EgdbOptionsForm {
    int maxpieces_entry;
    int maxkings_entry;
    int init_entry;
    int hash_entry;
    bool wld_enable;
    char wld_dir[260];
    char cache_text[32];
    bool mtc_enable;
    char mtc_dir[260];
};
// Stores into the settings and hands the options to the engine.
void store_egdb_options(const EgdbOptionsForm& form, Settings& s);
// The thread count of the dialog IDD_PARALLEL_SEARCH: into the settings and,
// for the next search, into the engine.
void store_search_threads(int entry, Settings& s);

// Line feeds turned into carriage return and line feed, at most 511 characters.
void verify_text_for_window(const char* text, char* out, size_t size);

// The verification of the WLD driver the engine opened: the abort flag is
// cleared before the thread starts, so a Cancel pressed at once is not lost.
// done(arg) runs on the thread when it ends; text(arg) runs on it whenever
// report text has come, which verify_report_take then gives.
extern int verify_abort;
bool verify_db_start(void (*done)(void* arg), void* arg, void (*text)(void* arg) = nullptr);
// The report text that came since the last call, with Windows line ends.
std::string verify_report_take();
// Sets the abort flag and waits for the thread (it stops within one chunk of
// a file), so no re-initialisation closes the driver under it.
void verify_db_stop();
bool verify_db_running();
