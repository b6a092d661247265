// The two persistent option records, Settings and Settings2, in their stored
// byte layout; their checksum, defaults (memory- and folder-dependent), loading
// with validation, saving, the Time menu table and the user's font record.
#pragma once
#include <cstddef>
#include <cstdint>

#include "base/board.h"

using f32 = float;

struct WindowPlacement {
    u8 visible;  // only this first byte is read and written as the flag
    u8 reserved[3];
    i32 x;
    i32 y;
    i32 width;
    i32 height;
};

struct Settings {
    u32 checksum;
    u32 use_game_clock;
    u32 time_menu_id;
    u8 reserved0[4];
    f64 seconds_per_move;
    f64 control_minutes;
    u32 control_moves;
    u32 operator_seconds;
    u32 invert_board;
    u8 save_on_exit;
    u8 square_numbers;
    u8 ballot_type;
    u8 reserved1;
    u32 square_size;
    u32 book_mode;
    u32 search_threads;
    u32 pondering;
    u32 sound;
    char dxp_host[52];
    u32 hashtable_mb;
    u32 wld_enable;
    u32 wld_parallel_init;
    i32 wld_maxpieces;
    i32 wld_maxkings_8pcs;
    u32 wld_cache_mb;
    char wld_dir[260];
    u32 mtc_enable;
    char mtc_dir[260];
    WindowPlacement main_placement;
    WindowPlacement clock_placement;
    WindowPlacement game_placement;
    WindowPlacement status_placement;
    WindowPlacement ponder_placement;
    WindowPlacement dxp_placement;
    char font_face[32];
    f32 font_points;
    u8 font_bold;
    u8 font_italic;
    u8 reserved2[2];
    u32 background_gray;
};

struct Settings2 {
    u32 checksum;
    u32 language_id;
    u32 match_repeat_count;
    char start_positions_file[260];
    u8 increment_mode;
    u8 match_incremental_time;
    u8 reserved[6];
    f64 initial_seconds;
    f64 increment_seconds;
};

constexpr u32 SETTINGS_SIZE = 832;
constexpr u32 SETTINGS2_SIZE = 296;
constexpr f64 INFINITE_SECONDS_PER_MOVE = 1000000;  // the Time menu's "Infinite"
constexpr int TIME_MENU_ROWS = 17;

// Limits the validation of a loaded record clamps to.
constexpr u32 MIN_SQUARE_SIZE = 16;
constexpr i32 PLACEMENT_COORD_LIMIT = 10000;
constexpr i32 PLACEMENT_MIN_EXTENT = 16;
constexpr i32 PLACEMENT_MAX_EXTENT = 10000;

struct TimeMenuRow {
    u32 command;
    u32 string_id;  // 0: the row's text is not in the string table
    f32 seconds;    // 0: the game clock row
};

// The platform font description built from the record; the window layer
// creates the font handle from it.
struct UserLogFont {
    i32 height;
    i32 weight;
    u8 italic;
    u8 charset;
    char face[32];
};

// What the defaults depend on, given by start-up (and by tests).
struct SettingsEnvironment {
    u64 total_physical_bytes;
    int memory_known;               // 0: the memory status could not be read
    const char* module_file_name;   // the program's own file name, may be null
    int (*path_exists)(const char* path);  // null: nothing exists
};

extern Settings settings;
extern Settings2 settings2;
extern bool reset_layout_at_start;
extern UserLogFont user_logfont;
extern const TimeMenuRow time_menu_table[TIME_MENU_ROWS];

void set_settings_environment(const SettingsEnvironment& env);

u32 settings_crc32(const void* record, size_t size);
// Puts the record's size into its first word, then the CRC-32 of the record.
void set_record_checksum(void* record, u32 size);
// True when the stored first word is the CRC-32 computed with the size in its
// place; the word keeps the size afterwards.
bool record_checksum_ok(void* record, u32 size);

void memory_dependent_defaults(u64 total_physical_bytes, u32& hashtable_mb, u32& wld_cache_mb);
void default_settings();
void default_settings2();

// A record that passed its checksum can still hold text without an end or
// counts that crash their users: these mend field by field.
void validate_settings(Settings& s);
void validate_settings2(Settings2& s);

// Returns 1 when Settings was defaulted, 0 when it was read.
int load_settings();
void load_settings2();
void save_settings();

int logical_font_height(int logpixelsy, f32 points);
void build_user_logfont(int logpixelsy);

void set_time_per_move(u32 command);
