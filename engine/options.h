// Engine options: the application and the tools publish them as one record,
// from any thread; whoever starts a search takes one whole copy into its
// request and the search reads only that, so a change made while a search
// runs takes effect at the next.
// A changed hashtable or database option raises a flag that defers its
// effect to the next search.
#pragma once
#include "base/board.h"

constexpr int OPTION_PATH_SIZE = 260;
// Search threads in all, the calling one included.
constexpr int MAX_SEARCH_THREADS = 8;

enum BookMode { BOOK_OFF = 0, BOOK_ALL_KINDS = 1, BOOK_GOOD = 2, BOOK_BEST = 3 };

struct EngineOptions {
    u32 search_threads;
    u32 book_mode;
    u32 wld_parallel_init;
    u32 hashtable_mb;
    u32 wld_enable;
    char wld_directory[OPTION_PATH_SIZE];
    u32 wld_cache_mb;
    i32 wld_max_pieces;
    i32 wld_max_kings_8pc;
    u32 mtc_enable;
    char mtc_directory[OPTION_PATH_SIZE];
    // Raised by a publish that changes the hashtable size or a WLD option
    // (the next search remakes the table and reopens both databases), or an
    // MTC option (it reopens the MTC database); lowered by the search that
    // carries the change out.
    u32 egdb_reinit;
    u32 mtc_reinit;
    // The number of the publish that raised each flag last, so that a search
    // lowers only a raise that its copy saw.
    u32 egdb_raised;
    u32 mtc_raised;
};

// Stores every value of `options` at once (a directory is cut to
// OPTION_PATH_SIZE - 1 characters); raises a flag only where a value behind
// it differs from the stored one. The flags of `options` are not read.
void publish_engine_options(const EngineOptions& options);
// A consistent copy of the published record.
EngineOptions take_engine_options();
// Asks the next search for a new table and both databases although no value
// changed (a tool that wants every search to start from an empty table).
void request_egdb_reinit();
// Called by the search that carried out the re-initialisation its copy
// asked for: the WLD one lowers both flags, the MTC one its own. A flag
// raised again after the copy was taken stays up.
void egdb_reinit_done(const EngineOptions& taken);
void mtc_reinit_done(const EngineOptions& taken);

// One value changed, as a publish of the record with only that value new.
void set_search_threads(u32 threads);
void set_book_mode(u32 mode);
void set_wld_parallel_init(u32 parallel);
void set_hashtable_mb(u32 mb);
void set_wld_enable(u32 enable);
void set_wld_directory(const char* directory);
void set_wld_cache_mb(u32 mb);
void set_wld_max_pieces(i32 pieces);
void set_wld_max_kings_8pc(i32 kings);
void set_mtc_enable(u32 enable);
void set_mtc_directory(const char* directory);

// The copy of the search in progress: getmove copies it from its request
// before anything reads it, and only the thread inside getmove reads or
// writes it.
extern EngineOptions search_options;
