/*
 * Holds the two settings records and takes care of their defaults, range checks and exchange with
 * the settings store. load_settings accepts a stored record only when type, size and checksum
 * agree, then brings its fields into range; otherwise the whole record is replaced by defaults.
 * Those defaults use the folder and memory facts given to set_settings_environment, which
 * therefore has to be called before loading. save_settings stamps both records with a checksum and
 * writes them. The remaining functions turn settings into a font description and apply a choice
 * from the time menu.
 */
#include "app/settings/settings.h"

#include <cstring>

#include "app/game/pdn_commands.h"
#include "app/hooks/ui_effects.h"
#include "app/hooks/ui_queries.h"
#include "app/res/resource.h"
#include "base/crc32.h"
#include "app/settings/settings_store.h"
#include "base/text_ids.h"
#include "engine/options.h"

// The stored format is shared by every platform: pin every offset.
static_assert(sizeof(WindowPlacement) == 20);
static_assert(offsetof(WindowPlacement, x) == 0x04 && offsetof(WindowPlacement, y) == 0x08);
static_assert(offsetof(WindowPlacement, width) == 0x0C && offsetof(WindowPlacement, height) == 0x10);
// Two swapped fields would leave the size unchanged and a stored checksum would still pass, so
// only the offsets below catch such a change.
static_assert(sizeof(Settings) == SETTINGS_SIZE);
static_assert(offsetof(Settings, checksum) == 0x000);
static_assert(offsetof(Settings, use_game_clock) == 0x004);
static_assert(offsetof(Settings, time_menu_id) == 0x008);
static_assert(offsetof(Settings, reserved0) == 0x00C);
static_assert(offsetof(Settings, seconds_per_move) == 0x010);
static_assert(offsetof(Settings, control_minutes) == 0x018);
static_assert(offsetof(Settings, control_moves) == 0x020);
static_assert(offsetof(Settings, operator_seconds) == 0x024);
static_assert(offsetof(Settings, invert_board) == 0x028);
static_assert(offsetof(Settings, save_on_exit) == 0x02C);
static_assert(offsetof(Settings, square_numbers) == 0x02D);
static_assert(offsetof(Settings, ballot_type) == 0x02E);
static_assert(offsetof(Settings, reserved1) == 0x02F);
static_assert(offsetof(Settings, square_size) == 0x030);
static_assert(offsetof(Settings, book_mode) == 0x034);
static_assert(offsetof(Settings, search_threads) == 0x038);
static_assert(offsetof(Settings, pondering) == 0x03C);
static_assert(offsetof(Settings, sound) == 0x040);
static_assert(offsetof(Settings, dxp_host) == 0x044);
static_assert(offsetof(Settings, hashtable_mb) == 0x078);
static_assert(offsetof(Settings, wld_enable) == 0x07C);
static_assert(offsetof(Settings, wld_parallel_init) == 0x080);
static_assert(offsetof(Settings, wld_maxpieces) == 0x084);
static_assert(offsetof(Settings, wld_maxkings_8pcs) == 0x088);
static_assert(offsetof(Settings, wld_cache_mb) == 0x08C);
static_assert(offsetof(Settings, wld_dir) == 0x090);
static_assert(offsetof(Settings, mtc_enable) == 0x194);
static_assert(offsetof(Settings, mtc_dir) == 0x198);
static_assert(offsetof(Settings, main_placement) == 0x29C);
static_assert(offsetof(Settings, clock_placement) == 0x2B0);
static_assert(offsetof(Settings, game_placement) == 0x2C4);
static_assert(offsetof(Settings, status_placement) == 0x2D8);
static_assert(offsetof(Settings, ponder_placement) == 0x2EC);
static_assert(offsetof(Settings, dxp_placement) == 0x300);
static_assert(offsetof(Settings, font_face) == 0x314);
static_assert(offsetof(Settings, font_points) == 0x334);
static_assert(offsetof(Settings, font_bold) == 0x338);
static_assert(offsetof(Settings, font_italic) == 0x339);
static_assert(offsetof(Settings, reserved2) == 0x33A);
static_assert(offsetof(Settings, background_gray) == 0x33C);
static_assert(sizeof(Settings2) == SETTINGS2_SIZE);
static_assert(offsetof(Settings2, checksum) == 0x000);
static_assert(offsetof(Settings2, language_id) == 0x004);
static_assert(offsetof(Settings2, match_repeat_count) == 0x008);
static_assert(offsetof(Settings2, start_positions_file) == 0x00C);
static_assert(offsetof(Settings2, increment_mode) == 0x110);
static_assert(offsetof(Settings2, match_incremental_time) == 0x111);
static_assert(offsetof(Settings2, reserved) == 0x112);
static_assert(offsetof(Settings2, initial_seconds) == 0x118);
static_assert(offsetof(Settings2, increment_seconds) == 0x120);
// The records are stored as raw bytes, floating values included, so their widths are part of the
// format.
static_assert(sizeof(f32) == 4 && sizeof(f64) == 8);

Settings settings;
Settings2 settings2;
// default_settings sets this; loading a good record leaves it as it is.
bool reset_layout_at_start = false;
UserLogFont user_logfont;

// The infinite row is a large finite number of seconds, so it needs no special case. The game
// clock row has 0 seconds, which set_time_per_move takes as "leave the time per move alone".
const TimeMenuRow time_menu_table[TIME_MENU_ROWS] = {
    {IDM_TIME_1_SEC, IDS_TIME_1_SEC, 1},
    {IDM_TIME_2_SEC, IDS_TIME_2_SEC, 2},
    {IDM_TIME_3_SEC, IDS_TIME_3_SEC, 3},
    {IDM_TIME_5_SEC, IDS_TIME_5_SEC, 5},
    {IDM_TIME_7_SEC, IDS_TIME_7_SEC, 7},
    {IDM_TIME_10_SEC, IDS_TIME_10_SEC, 10},
    {IDM_TIME_15_SEC, IDS_TIME_15_SEC, 15},
    {IDM_TIME_20_SEC, IDS_TIME_20_SEC, 20},
    {IDM_TIME_30_SEC, IDS_TIME_30_SEC, 30},
    {IDM_TIME_1_MIN, IDS_TIME_1_MIN, 60},
    {IDM_TIME_2_MIN, IDS_TIME_2_MIN, 120},
    {IDM_TIME_5_MIN, IDS_TIME_5_MIN, 300},
    {IDM_TIME_10_MIN, IDS_TIME_10_MIN, 600},
    {IDM_TIME_30_MIN, IDS_TIME_30_MIN, 1800},
    {IDM_TIME_1_HOUR, IDS_TIME_1_HOUR, 3600},
    {IDM_TIME_INFINITE, IDS_TIME_INFINITE, 1000000},
    {IDM_GAME_CLOCK, 0, 0},
};

// In this state there is no module name and the memory is not known, so default_settings keeps the
// fixed values of default_block.
static SettingsEnvironment environment = {0, 0, nullptr, nullptr};

static constexpr i32 CW_DEFAULT_POSITION = (i32)0x80000000u;

static WindowPlacement placement(u8 visible, i32 x, i32 y, i32 width, i32 height) {
    WindowPlacement p{};
    p.visible = visible;
    p.x = x;
    p.y = y;
    p.width = width;
    p.height = height;
    return p;
}

static Settings default_block() {
    Settings s;
    // The checksum covers every byte of the record, gaps between fields included, so all of them
    // are cleared. Fields not set below, such as use_game_clock and mtc_enable, default to 0.
    std::memset(&s, 0, sizeof s);
    // The field holds the record's size whenever no checksum is stamped in it, which is also its
    // content while a checksum is computed.
    s.checksum = SETTINGS_SIZE;
    s.time_menu_id = IDM_TIME_3_SEC;
    s.seconds_per_move = 3.0;
    s.control_minutes = 7.0;
    s.control_moves = 90;
    s.save_on_exit = 1;
    s.square_numbers = 1;
    s.square_size = 44;
    s.book_mode = BOOK_BEST;
    s.search_threads = 1;
    std::strcpy(s.dxp_host, "127.0.0.1");
    s.hashtable_mb = 32;
    s.wld_enable = 1;
    s.wld_parallel_init = 1;
    s.wld_maxpieces = -1;
    s.wld_maxkings_8pcs = -1;
    s.wld_cache_mb = 290;
    s.main_placement = placement(1, CW_DEFAULT_POSITION, CW_DEFAULT_POSITION, 622, 552);
    s.clock_placement = placement(0, 1, 1, 150, 70);
    s.game_placement = placement(1, 1, 1, 150, 368);
    s.status_placement = placement(1, 1, 1, 150, 73);
    s.ponder_placement = placement(0, 1, 1, 446, 95);
    s.dxp_placement = placement(0, 1, 1, 446, 128);
    std::strcpy(s.font_face, "MS Shell Dlg");
    s.font_points = 9.0f;
    s.background_gray = 1;
    return s;
}

void set_settings_environment(const SettingsEnvironment& env) { environment = env; }

u32 settings_crc32(const void* record, size_t size) {
    if (size < 1) return 0;
    return crc32_bytes(record, size);
}

// The sum runs over the whole record, its own field included, so that field must hold a known
// value meanwhile: the record's size. record_checksum_ok has to put the same value there, or no
// stored record would pass.
void set_record_checksum(void* record, u32 size) {
    std::memcpy(record, &size, 4);
    u32 crc = settings_crc32(record, size);
    std::memcpy(record, &crc, 4);
}

// Changes the record: afterwards its first four bytes hold the size, whatever the result. A second
// call on the same bytes would compare the size with the sum, so callers check a record once.
bool record_checksum_ok(void* record, u32 size) {
    u32 stored;
    std::memcpy(&stored, record, 4);
    std::memcpy(record, &size, 4);
    return stored == settings_crc32(record, size);
}

// Works in whole megabytes. With 8192 MB the hashtable gets 256 and the cache 8192 - 2356 = 5836;
// with 4096 MB they get 128 and 4096 - 1428 = 2668; with 512 MB they get 32 and 512 - 332 = 180.
void memory_dependent_defaults(u64 total_physical_bytes, u32& hashtable_mb, u32& wld_cache_mb) {
    i64 p = (i64)(total_physical_bytes >> 20);
    i64 cache;
    if (p >= 8001) {
        hashtable_mb = 256, cache = p - 2356;
    } else if (p >= 6001) {
        hashtable_mb = 256, cache = p - 2056;
    } else if (p >= 4001) {
        hashtable_mb = 128, cache = p - 1428;
    } else if (p >= 2001) {
        hashtable_mb = 128, cache = p - 828;
    } else if (p >= 700) {
        hashtable_mb = 64, cache = p - 614;
    } else if (p >= 250) {
        hashtable_mb = 32, cache = p - 332;
        // Needed below 364 MB: 300 - 332 is negative, which the signed type can hold, and becomes
        // 32. The larger ranges need no floor; the smallest result there is 700 - 614 = 86.
        if (cache < 32) cache = 32;
    } else {
        hashtable_mb = 32, cache = p - 182;
        if (cache < 32) cache = 32;
    }
    // Limits a huge result to the largest u32 instead of letting the cast drop its upper bits.
    wld_cache_mb = cache > 0xFFFFFFFFll ? 0xFFFFFFFFu : (u32)cache;
}

// Sets `dir` to folder + name when that exists; false when it does not, or
// when the joined path would not fit the field.
static bool default_folder(const char* folder, size_t folder_len, const char* name, char* dir, size_t dir_size) {
    // Emptied first, so a folder that is missing or too long leaves an empty path in the settings.
    dir[0] = 0;
    size_t name_len = std::strlen(name);
    if (folder_len + name_len + 1 > dir_size) return false;
    // Both callers pass 260-byte fields, so a path that passed the check above fits here. A field
    // longer than 512 would need a longer array.
    char path[512];
    std::memcpy(path, folder, folder_len);
    std::memcpy(path + folder_len, name, name_len + 1);
    // Without a path_exists function each folder counts as missing.
    if (!environment.path_exists || !environment.path_exists(path)) return false;
    std::memcpy(dir, path, folder_len + name_len + 1);
    return true;
}

static void apply_folder_defaults(Settings& s) {
    const char* module = environment.module_file_name;
    // With no module name, or one without a separator, there is nowhere to look: both folder
    // fields stay empty and wld_enable keeps its default of 1.
    if (!module) return;
    const char* last = nullptr;
    for (const char* c = module; *c; ++c)
        if (*c == '\\' || *c == '/') last = c;
    if (!last) return;
    size_t folder_len = (size_t)(last - module) + 1;
    // A missing folder turns this database off. The result for the other one is not needed,
    // because mtc_enable is already 0 in default_block.
    if (!default_folder(module, folder_len, "wld_database", s.wld_dir, sizeof s.wld_dir)) s.wld_enable = 0;
    default_folder(module, folder_len, "mtc_database", s.mtc_dir, sizeof s.mtc_dir);
}

void default_settings() {
    // The fixed block comes first, since the steps below overwrite some of its fields: the
    // folders, wld_enable and the two memory sizes.
    settings = default_block();
    pdn_file_name[0] = 0;
    reset_layout_at_start = true;
    apply_folder_defaults(settings);
    if (environment.memory_known)
        memory_dependent_defaults(environment.total_physical_bytes, settings.hashtable_mb, settings.wld_cache_mb);
}

void default_settings2() {
    // Clears the start positions file and both increment switches along with everything not set
    // below.
    std::memset(&settings2, 0, sizeof settings2);
    settings2.checksum = SETTINGS2_SIZE;
    settings2.language_id = IDM_LANGUAGE_ENGLISH;
    settings2.match_repeat_count = 1;
    settings2.initial_seconds = 1.0;
    settings2.increment_seconds = 0.1;
}

// Ends the text at the field's last byte, because a stored field may be full and have no NUL. N
// comes from the array type, so passing a pointer does not compile.
template <size_t N>
static void end_text(char (&field)[N]) {
    field[N - 1] = 0;
}

static u32 clamp_u32(u32 v, u32 lo, u32 hi) { return v < lo ? lo : v > hi ? hi : v; }
static i32 clamp_i32(i32 v, i32 lo, i32 hi) { return v < lo ? lo : v > hi ? hi : v; }

// position_used is false for the main window, whose default x and y hold the CW_DEFAULT_POSITION
// marker; clamping would turn that marker into an ordinary coordinate. Width and height are
// limited in both cases.
static void validate_placement(WindowPlacement& p, bool position_used) {
    p.visible = p.visible ? 1 : 0;
    if (position_used) {
        p.x = clamp_i32(p.x, -PLACEMENT_COORD_LIMIT, PLACEMENT_COORD_LIMIT);
        p.y = clamp_i32(p.y, -PLACEMENT_COORD_LIMIT, PLACEMENT_COORD_LIMIT);
    }
    p.width = clamp_i32(p.width, PLACEMENT_MIN_EXTENT, PLACEMENT_MAX_EXTENT);
    p.height = clamp_i32(p.height, PLACEMENT_MIN_EXTENT, PLACEMENT_MAX_EXTENT);
}

// A good checksum only shows that the bytes are the ones written, not that the values are in
// range. Each bad field is corrected by itself, so the rest of the user's settings survive.
void validate_settings(Settings& s) {
    end_text(s.dxp_host);
    end_text(s.wld_dir);
    end_text(s.mtc_dir);
    end_text(s.font_face);
    s.search_threads = clamp_u32(s.search_threads, 1, (u32)MAX_SEARCH_THREADS);
    if (s.square_size < MIN_SQUARE_SIZE) s.square_size = MIN_SQUARE_SIZE;
    if (s.book_mode > BOOK_BEST) s.book_mode = BOOK_BEST;
    // The values have no order in which a nearest one would make sense, so an unknown type goes
    // back to the default 0.
    if (s.ballot_type > 2) s.ballot_type = 0;
    if (s.control_moves < 1) s.control_moves = 1;
    // The frame is always created at the platform's default position.
    validate_placement(s.main_placement, false);
    validate_placement(s.clock_placement, true);
    validate_placement(s.game_placement, true);
    validate_placement(s.status_placement, true);
    validate_placement(s.ponder_placement, true);
    validate_placement(s.dxp_placement, true);
}

// language_id is not checked here: whether it can be used depends on the language files, and
// keep_available_language decides that.
void validate_settings2(Settings2& s) { end_text(s.start_positions_file); }

// Reads one record; true only for a binary value of the record's exact size
// whose checksum passes. The record is untouched otherwise.
static bool read_record(const char* name, void* record, u32 size) {
    // Large enough for either record. Working on a copy matters because record_checksum_ok changes
    // what it checks.
    unsigned char buffer[SETTINGS_SIZE > SETTINGS2_SIZE ? SETTINGS_SIZE : SETTINGS2_SIZE];
    u32 got = 0, type = 0;
    if (settings_store_read(name, buffer, size, &got, &type) != 0) return false;
    if (type != STORE_TYPE_BINARY || got != size) return false;
    if (!record_checksum_ok(buffer, size)) return false;
    // The copied checksum field now holds the size, as it does in a default record.
    std::memcpy(record, buffer, size);
    return true;
}

// The result tells only about the first record: 1 when it was replaced by defaults. The second is
// loaded in both cases and falls back on its own, so one damaged record does not cost the user the
// other.
int load_settings() {
    int defaulted = 0;
    if (read_record("settings", &settings, SETTINGS_SIZE)) {
        validate_settings(settings);
    } else {
        default_settings();
        defaulted = 1;
    }
    load_settings2();
    return defaulted;
}

void load_settings2() {
    if (read_record("settings2", &settings2, SETTINGS2_SIZE))
        validate_settings2(settings2);
    else
        default_settings2();
}

void save_settings() {
    // Has to run before the checksums are taken: a field changed after set_record_checksum would
    // make the next load reject the record.
    ui_store_window_geometry();
    set_record_checksum(&settings, SETTINGS_SIZE);
    settings_store_write("settings", &settings, SETTINGS_SIZE, STORE_TYPE_BINARY);
    set_record_checksum(&settings2, SETTINGS2_SIZE);
    settings_store_write("settings2", &settings2, SETTINGS2_SIZE, STORE_TYPE_BINARY);
}

// A negative height asks Windows for the character height rather than the cell height. At 96
// pixels per inch 9 points give 864 / 72 = 12, and the result is -12. Adding 0.5 before the cast
// rounds to the nearest pixel.
int logical_font_height(int logpixelsy, f32 points) {
    f32 product = (f32)logpixelsy * points;
    return -(int)(product / 72.0 + 0.5);
}

void build_user_logfont(int logpixelsy) {
    // The count is the size of the destination, so user_logfont.face must not be longer than
    // settings.font_face, or the copy would read past that field.
    std::memcpy(user_logfont.face, settings.font_face, sizeof user_logfont.face);
    user_logfont.face[sizeof user_logfont.face - 1] = 0;
    user_logfont.height = logical_font_height(logpixelsy, settings.font_points);
    user_logfont.weight = settings.font_bold ? 700 : 400;
    user_logfont.italic = settings.font_italic ? 1 : 0;
    user_logfont.charset = 1;
}

// The game clock and a command that is not in the table leave seconds_per_move as it was, but the
// command is stored and passed to the menu in every case. use_game_clock is set from the same
// command, so it agrees with time_menu_id.
void set_time_per_move(u32 command) {
    for (const TimeMenuRow& row : time_menu_table)
        if (row.command == command && row.seconds != 0) settings.seconds_per_move = row.seconds;
    settings.time_menu_id = command;
    settings.use_game_clock = command == IDM_GAME_CLOCK ? 1 : 0;
    ui_check_time_menu(command);
}
