// Engine options handed over by the application, and the flags that defer the
// effect of a changed hashtable or database option to the next search.
#pragma once
#include "base/board.h"

constexpr int OPTION_PATH_SIZE = 260;
// Search threads in all, the calling one included.
constexpr int MAX_SEARCH_THREADS = 8;

enum BookMode { BOOK_OFF = 0, BOOK_ALL_KINDS = 1, BOOK_GOOD = 2, BOOK_BEST = 3 };

extern u32 search_threads;
extern u32 book_mode;
extern u32 wld_parallel_init;
extern u32 hashtable_mb;
extern u32 wld_enable;
extern char wld_directory[OPTION_PATH_SIZE];
extern u32 wld_cache_mb;
extern i32 wld_max_pieces;
extern i32 wld_max_kings_8pc;
extern u32 mtc_enable;
extern char mtc_directory[OPTION_PATH_SIZE];

extern u32 egdb_reinit;  // next getmove reallocates the hashtable and reopens both databases
extern u32 mtc_reinit;   // next getmove reopens the MTC database

void set_hashtable_mb(u32 mb);
void set_wld_enable(u32 enable);
void set_wld_directory(const char* directory);
void set_wld_cache_mb(u32 mb);
void set_wld_max_pieces(i32 pieces);
void set_wld_max_kings_8pc(i32 kings);
void set_mtc_enable(u32 enable);
void set_mtc_directory(const char* directory);
