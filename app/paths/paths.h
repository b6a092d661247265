// Where the program and its data live, which running copy this is, and the
// titles and file names built from that. Start-up fills these once on the GUI
// thread; everything else only reads them.
#pragma once
#include <cstddef>

#include "base/board.h"

constexpr size_t PATH_SIZE = 260;
// A 259-character folder plus the longest file name built on it.
constexpr size_t PATH_NAME_SIZE = PATH_SIZE + 64;

#ifdef _WIN32
constexpr char PATH_SEPARATOR = '\\';
#else
constexpr char PATH_SEPARATOR = '/';
#endif

constexpr u32 MAX_INSTANCES = 100;

extern char program_path[PATH_SIZE];
extern char program_data_path[PATH_SIZE];
extern u32 instance_number;
extern char instance_suffix[16];
extern char app_title[64];
extern char engine_name[32];
extern char log_file_name[PATH_NAME_SIZE];
extern char egdb_log_name[PATH_NAME_SIZE];
extern u32 dxp_server_mode;
extern u8 ini_file_present;

// Data folder, instance number and the names built from them, in that order.
void init_paths_and_titles();
// The same with a data folder of the caller's (a tool's), which must end in
// a separator or be empty.
void init_paths_in_folder(const char* data_folder);

// The data folder inside documents_folder ("Brevanco" then "Velmora
// International", both created, with a trailing separator) into out. Returns 1
// with out empty when the documents folder is empty or the result would not
// fit in PATH_SIZE.
int make_data_folder(const char* documents_folder, char out[PATH_SIZE]);

// instance_suffix, log_file_name, egdb_log_name, app_title and engine_name
// from program_data_path and instance_number.
void build_instance_names();

// Copies path up to and including its last '\' or '/'; returns 1 (out empty)
// when it holds neither.
int split_directory(const char* path, char* out, size_t size);

// Program folder from the program file's full name. A folder of the path named
// exactly "Release" or "Debug" marks a developer build: the program then uses
// the current folder (".\" or "./") and leaves it unchanged. Otherwise the
// caller should make the program folder current (*change_folder = true).
// Without a separator program_folder is empty and nothing changes.
void program_folder_rule(const char* program_file, char program_folder[PATH_SIZE],
                         bool* change_folder);

// Start-up's first step: program_path from the running program file, and the
// current folder set to it when the rule says so. program_file receives the
// full name (empty when the system cannot give it).
void init_program_path(char program_file[PATH_SIZE]);

// "-s" anywhere in the command line, even inside a longer word.
bool command_line_has_server_switch(const char* command_line);
void init_dxp_server_mode(const char* command_line);

bool file_exists(const char* name);
bool ini_file_exists();
bool path_exists(const char* name);
