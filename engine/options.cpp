#include "engine/options.h"

#include <cstring>

u32 search_threads;
u32 book_mode = BOOK_BEST;
u32 wld_parallel_init;
u32 hashtable_mb;
u32 wld_enable;
char wld_directory[OPTION_PATH_SIZE];
u32 wld_cache_mb;
i32 wld_max_pieces;
i32 wld_max_kings_8pc;
u32 mtc_enable;
char mtc_directory[OPTION_PATH_SIZE];

u32 egdb_reinit;
u32 mtc_reinit;

template <typename T>
static void set_option(T& option, T value, u32& flag) {
    if (option == value) return;
    option = value;
    flag = 1;
}

// A text longer than the field is cut, so the stored option is always terminated.
static void set_path_option(char* option, const char* value, u32& flag) {
    char cut[OPTION_PATH_SIZE];
    strncpy(cut, value ? value : "", OPTION_PATH_SIZE - 1);
    cut[OPTION_PATH_SIZE - 1] = 0;
    if (strcmp(option, cut) == 0) return;
    memcpy(option, cut, OPTION_PATH_SIZE);
    flag = 1;
}

void set_hashtable_mb(u32 mb) { set_option(hashtable_mb, mb, egdb_reinit); }
void set_wld_enable(u32 enable) { set_option(wld_enable, enable, egdb_reinit); }
void set_wld_directory(const char* directory) { set_path_option(wld_directory, directory, egdb_reinit); }
void set_wld_cache_mb(u32 mb) { set_option(wld_cache_mb, mb, egdb_reinit); }
void set_wld_max_pieces(i32 pieces) { set_option(wld_max_pieces, pieces, egdb_reinit); }
void set_wld_max_kings_8pc(i32 kings) { set_option(wld_max_kings_8pc, kings, egdb_reinit); }
void set_mtc_enable(u32 enable) { set_option(mtc_enable, enable, mtc_reinit); }
void set_mtc_directory(const char* directory) { set_path_option(mtc_directory, directory, mtc_reinit); }
