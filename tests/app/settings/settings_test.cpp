/*
 * Exercises the two settings records, settings and settings2: their defaults, their checksummed
 * round trip through the settings store, the repair of bad fields on loading, and the time and
 * font values derived from them. Most tests use a fixture that points the store at a key of their
 * own, then change the global records, save, damage the stored bytes if needed, and load again.
 * The records are globals that the fixture does not reset, so a test sets defaults or loads before
 * relying on a field. The memory, checksum and font-height tests pass all their input as arguments
 * and need no store.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "app/game/pdn_commands.h"
#include "app/hooks/ui_effects.h"
#include "app/settings/settings.h"
#include "app/settings/settings_store.h"

namespace {

// Each test works on a key of its own so a real user's options are never met.
struct SettingsRecords : ::testing::Test {
    void SetUp() override {
        // ctest runs the tests as parallel processes sharing one registry.
        key = std::string("Software\\Brevanco\\Velmora Test ") +
              ::testing::UnitTest::GetInstance()->current_test_info()->name();
        // The key is chosen first because the delete names none and acts on the chosen one.
        // Deleting clears what an interrupted earlier run may have left.
        settings_store_set_key(key.c_str());
        settings_store_delete_key();
        // No memory figure, program path or existence check is given, so the defaults do not
        // depend on the machine running the test.
        set_settings_environment(SettingsEnvironment{0, 0, nullptr, nullptr});
        reset_layout_at_start = false;
    }
    void TearDown() override { settings_store_delete_key(); }
    std::string key;

    // Reads a value back raw, past load_settings, and trims the buffer to the size the store
    // reports. A capacity above the record size therefore lets a test see how long the stored
    // value really is.
    static std::vector<unsigned char> stored(const char* name, uint32_t capacity) {
        std::vector<unsigned char> bytes(capacity);
        uint32_t size = 0, type = 0;
        EXPECT_EQ(settings_store_read(name, bytes.data(), capacity, &size, &type), 0);
        bytes.resize(size);
        return bytes;
    }
};

const char* const existing_paths[] = {"C:\\Programs\\Velmora\\wld_database", nullptr};

// Stands in for the file system: a path exists only if it matches the list exactly, including case
// and slashes. The list ends at its null pointer.
int fake_exists(const char* path) {
    for (const char* const* p = existing_paths; *p; ++p)
        if (std::strcmp(*p, path) == 0) return 1;
    return 0;
}

}  // namespace

TEST_F(SettingsRecords, DefaultsHoldTheDocumentedValues) {
    // A name is put in first so that the empty string below proves default_settings clears it.
    std::strcpy(pdn_file_name, "old.pdn");
    default_settings();
    EXPECT_TRUE(reset_layout_at_start);
    EXPECT_STREQ(pdn_file_name, "");
    EXPECT_EQ(settings.time_menu_id, 40008u);
    EXPECT_EQ(settings.seconds_per_move, 3.0);
    EXPECT_EQ(settings.control_minutes, 7.0);
    EXPECT_EQ(settings.control_moves, 90u);
    EXPECT_EQ(settings.save_on_exit, 1);
    EXPECT_EQ(settings.square_numbers, 1);
    EXPECT_EQ(settings.square_size, 44u);
    EXPECT_EQ(settings.book_mode, 3u);
    EXPECT_EQ(settings.search_threads, 1u);
    EXPECT_STREQ(settings.dxp_host, "127.0.0.1");
    EXPECT_EQ(settings.hashtable_mb, 32u);
    EXPECT_EQ(settings.wld_cache_mb, 290u);
    EXPECT_EQ(settings.wld_enable, 1u);
    EXPECT_EQ(settings.wld_parallel_init, 1u);
    EXPECT_EQ(settings.wld_maxpieces, -1);
    EXPECT_EQ(settings.wld_maxkings_8pcs, -1);
    // The most negative i32; loading leaves it as it is even though other far-off coordinates are
    // limited.
    EXPECT_EQ(settings.main_placement.x, (i32)0x80000000u);
    EXPECT_EQ(settings.main_placement.width, 622);
    EXPECT_EQ(settings.main_placement.height, 552);
    EXPECT_EQ(settings.game_placement.visible, 1);
    EXPECT_EQ(settings.game_placement.height, 368);
    EXPECT_EQ(settings.ponder_placement.visible, 0);
    EXPECT_EQ(settings.dxp_placement.width, 446);
    EXPECT_STREQ(settings.font_face, "MS Shell Dlg");
    EXPECT_EQ(settings.font_points, 9.0f);
    EXPECT_EQ(settings.background_gray, 1u);
    default_settings2();
    EXPECT_EQ(settings2.language_id, 40117u);
    EXPECT_EQ(settings2.match_repeat_count, 1u);
    EXPECT_EQ(settings2.initial_seconds, 1.0);
    EXPECT_EQ(settings2.increment_seconds, 0.1);
}

// The expected cache is the memory in MB less the hashtable and a reserve that grows in steps, and
// never below 32. At 8000 MB that is 8000 - 256 - 1800 = 5944, but at 8001 the reserve becomes
// 2100 and the cache drops to 5645. The rows sit on both sides of each step; at 300 MB, 300 - 32 -
// 300 is negative, so the floor of 32 applies.
TEST(SettingsMemory, DefaultsFollowPhysicalMemory) {
    struct Case {
        u64 mb;
        u32 hashtable, cache;
    } cases[] = {
        {16384, 256, 14028}, {8001, 256, 5645}, {8000, 256, 5944}, {6001, 256, 3945}, {6000, 128, 4572},
        {4001, 128, 2573},   {4000, 128, 3172}, {2001, 128, 1173}, {2000, 64, 1386},  {1024, 64, 410},
        {700, 64, 86},       {699, 32, 367},    {300, 32, 32},     {250, 32, 32},     {249, 32, 67},
        {100, 32, 32},       {0, 32, 32},
    };
    for (const Case& c : cases) {
        u32 h = 0, w = 0;
        // Bytes below a whole MB do not count.
        memory_dependent_defaults((c.mb << 20) + 12345, h, w);
        EXPECT_EQ(h, c.hashtable) << c.mb;
        EXPECT_EQ(w, c.cache) << c.mb;
    }
}

TEST_F(SettingsRecords, MemoryFigureIsAppliedOnlyWhenKnown) {
    set_settings_environment(SettingsEnvironment{16384ull << 20, 1, nullptr, nullptr});
    default_settings();
    EXPECT_EQ(settings.hashtable_mb, 256u);
    EXPECT_EQ(settings.wld_cache_mb, 14028u);
    // The same memory size with the second field 0 counts as unknown, so the fixed 32 and 290 come
    // back.
    set_settings_environment(SettingsEnvironment{16384ull << 20, 0, nullptr, nullptr});
    default_settings();
    EXPECT_EQ(settings.hashtable_mb, 32u);
    EXPECT_EQ(settings.wld_cache_mb, 290u);
}

TEST_F(SettingsRecords, DatabaseFoldersDefaultBesideTheProgram) {
    set_settings_environment(SettingsEnvironment{0, 0, "C:\\Programs\\Velmora\\velmora.exe", fake_exists});
    default_settings();
    EXPECT_STREQ(settings.wld_dir, "C:\\Programs\\Velmora\\wld_database");
    EXPECT_EQ(settings.wld_enable, 1u);
    EXPECT_STREQ(settings.mtc_dir, "");
    EXPECT_EQ(settings.mtc_enable, 0u);

    // The program's folder is known here but holds no database, so the database is switched off.
    set_settings_environment(SettingsEnvironment{0, 0, "/opt/velmora/velmora.exe", fake_exists});
    default_settings();
    EXPECT_STREQ(settings.wld_dir, "");
    EXPECT_EQ(settings.wld_enable, 0u);

    // Without a folder in the program path there is nowhere to look: the directory stays empty,
    // yet the enable flag keeps its default of 1.
    set_settings_environment(SettingsEnvironment{0, 0, "velmora.exe", fake_exists});
    default_settings();
    EXPECT_STREQ(settings.wld_dir, "");
    EXPECT_EQ(settings.wld_enable, 1u);
}

TEST_F(SettingsRecords, OverlongProgramFolderLeavesTheDatabaseFolderEmpty) {
    std::string module = "C:\\" + std::string(250, 'a') + "\\velmora.exe";
    // Every path is said to exist, so only length can reject the folder: it has 253 characters,
    // and with \wld_database added 266.
    set_settings_environment(SettingsEnvironment{0, 0, module.c_str(), [](const char*) { return 1; }});
    default_settings();
    EXPECT_STREQ(settings.wld_dir, "");
    EXPECT_EQ(settings.wld_enable, 0u);
}

TEST(SettingsChecksum, RecordCarriesItsSizeWhileChecked) {
    Settings2 s{};
    s.language_id = 40118;
    // The stored checksum is computed with the record's size in the checksum field. A successful
    // check leaves that size there, which is why the checks below work on copies and the sealed
    // record is copied again before the next one.
    set_record_checksum(&s, SETTINGS2_SIZE);
    EXPECT_NE(s.checksum, SETTINGS2_SIZE);
    Settings2 copy = s;
    EXPECT_TRUE(record_checksum_ok(&copy, SETTINGS2_SIZE));
    EXPECT_EQ(copy.checksum, SETTINGS2_SIZE);
    copy = s;
    copy.start_positions_file[100] ^= 1;
    EXPECT_FALSE(record_checksum_ok(&copy, SETTINGS2_SIZE));
    // A checksum over no bytes is 0.
    EXPECT_EQ(settings_crc32(&s, 0), 0u);
}

TEST_F(SettingsRecords, FirstStartDefaultsBothRecordsAndWritesNothing) {
    EXPECT_EQ(load_settings(), 1);
    EXPECT_TRUE(reset_layout_at_start);
    EXPECT_EQ(settings.square_size, 44u);
    EXPECT_EQ(settings2.language_id, 40117u);
    // Loading with nothing stored must not create the key; only saving writes.
    EXPECT_FALSE(settings_store_key_exists());
    build_user_logfont(96);
    EXPECT_STREQ(user_logfont.face, "MS Shell Dlg");
    // 9 points at 96 dpi are 9 * 96 / 72 = 12 pixels, and the height is stored negative.
    EXPECT_EQ(user_logfont.height, -12);
}

TEST_F(SettingsRecords, SavedRecordsLoadBackUnchanged) {
    default_settings();
    default_settings2();
    settings.square_size = 60;
    settings.seconds_per_move = 15;
    std::strcpy(settings.dxp_host, "10.1.2.3");
    settings.game_placement.x = 300;
    settings2.match_repeat_count = 4;
    std::strcpy(settings2.start_positions_file, "C:\\ballots.pdn");
    save_settings();
    // The capacity of 2000 exceeds the expected size, so a value written too long would be
    // noticed.
    EXPECT_EQ(stored("settings", 2000).size(), SETTINGS_SIZE);
    EXPECT_EQ(stored("settings2", 2000).size(), SETTINGS2_SIZE);
    Settings saved = settings;
    Settings2 saved2 = settings2;
    // The globals are overwritten so that a match after loading can only come from the store. The
    // flag is cleared afterwards because default_settings sets it.
    default_settings();
    default_settings2();
    reset_layout_at_start = false;
    EXPECT_EQ(load_settings(), 0);
    EXPECT_FALSE(reset_layout_at_start);
    EXPECT_EQ(settings.checksum, SETTINGS_SIZE);
    EXPECT_EQ(settings2.checksum, SETTINGS2_SIZE);
    // Loading leaves the size in the checksum field, so the saved copies get it too before the
    // whole records are compared byte for byte.
    saved.checksum = SETTINGS_SIZE;
    saved2.checksum = SETTINGS2_SIZE;
    EXPECT_EQ(std::memcmp(&settings, &saved, SETTINGS_SIZE), 0);
    EXPECT_EQ(std::memcmp(&settings2, &saved2, SETTINGS2_SIZE), 0);
}

TEST_F(SettingsRecords, ChangedByteDefaultsThatRecordOnly) {
    default_settings();
    default_settings2();
    settings.square_size = 60;
    settings2.match_repeat_count = 4;
    save_settings();
    std::vector<unsigned char> bytes = stored("settings", SETTINGS_SIZE);
    // One flipped bit is enough to break the checksum. The whole first record then falls back to
    // defaults and load_settings returns 1, while settings2 keeps its 4.
    bytes[0x30 + 1] ^= 0x01;
    settings_store_write("settings", bytes.data(), SETTINGS_SIZE, STORE_TYPE_BINARY);
    EXPECT_EQ(load_settings(), 1);
    EXPECT_EQ(settings.square_size, 44u);
    EXPECT_EQ(settings2.match_repeat_count, 4u);

    save_settings();
    bytes = stored("settings2", SETTINGS2_SIZE);
    bytes[SETTINGS2_SIZE - 1] ^= 0x80;
    settings_store_write("settings2", bytes.data(), SETTINGS2_SIZE, STORE_TYPE_BINARY);
    settings.square_size = 70;
    save_settings();  // rewrites a good settings2 too, so corrupt it again
    settings_store_write("settings2", bytes.data(), SETTINGS2_SIZE, STORE_TYPE_BINARY);
    // The result speaks for the first record only: it is 0 although settings2 was rejected and
    // went back to its default count of 1.
    EXPECT_EQ(load_settings(), 0);
    EXPECT_EQ(settings.square_size, 70u);
    EXPECT_EQ(settings2.match_repeat_count, 1u);
}

TEST_F(SettingsRecords, OnlyABinaryValueOfTheExactSizeIsUsed) {
    default_settings();
    settings.square_size = 60;
    save_settings();
    std::vector<unsigned char> good = stored("settings", SETTINGS_SIZE);
    // In turn: the right size with the wrong type, one byte short, one byte long, and empty.
    struct Case {
        uint32_t size;
        uint32_t type;
    } cases[] = {{SETTINGS_SIZE, STORE_TYPE_STRING}, {SETTINGS_SIZE - 1, STORE_TYPE_BINARY},
                 {SETTINGS_SIZE + 1, STORE_TYPE_BINARY}, {0, STORE_TYPE_BINARY}};
    for (const Case& c : cases) {
        std::vector<unsigned char> bytes = good;
        // The spare byte keeps data() pointing at real storage for the empty case and covers the
        // case that is one byte too long.
        bytes.resize(c.size + 1, 0);
        settings_store_write("settings", bytes.data(), c.size, c.type);
        // Set away from the default before each load, so that 44 shows the record was defaulted
        // again.
        settings.square_size = 60;
        EXPECT_EQ(load_settings(), 1) << c.size << " " << c.type;
        EXPECT_EQ(settings.square_size, 44u);
    }
}

TEST_F(SettingsRecords, LoadedRecordIsMendedFieldByField) {
    default_settings();
    default_settings2();
    settings.seconds_per_move = 15;
    // Filling the whole array leaves no terminator; after loading, the last byte must have become
    // one, hence the length of size - 1 below.
    std::memset(settings.dxp_host, 'h', sizeof settings.dxp_host);
    std::memset(settings.wld_dir, 'w', sizeof settings.wld_dir);
    std::memset(settings.font_face, 'f', sizeof settings.font_face);
    settings.search_threads = 0;
    settings.square_size = 2;
    settings.book_mode = 9;
    settings.ballot_type = 7;
    settings.control_moves = 0;
    settings.clock_placement.x = 2000000000;
    settings.clock_placement.width = -5;
    settings.status_placement.visible = 9;
    std::memset(settings2.start_positions_file, 's', sizeof settings2.start_positions_file);
    save_settings();
    // The checksum matches, so the record is accepted and 0 returned; bad fields are corrected one
    // at a time and good ones, such as the 15 seconds, survive.
    EXPECT_EQ(load_settings(), 0);
    EXPECT_EQ(settings.seconds_per_move, 15.0);
    EXPECT_EQ(std::strlen(settings.dxp_host), sizeof settings.dxp_host - 1);
    EXPECT_EQ(std::strlen(settings.wld_dir), sizeof settings.wld_dir - 1);
    EXPECT_EQ(std::strlen(settings.font_face), sizeof settings.font_face - 1);
    EXPECT_EQ(std::strlen(settings2.start_positions_file), sizeof settings2.start_positions_file - 1);
    EXPECT_EQ(settings.search_threads, 1u);
    EXPECT_GE(settings.square_size, MIN_SQUARE_SIZE);
    EXPECT_EQ(settings.book_mode, 3u);
    EXPECT_LE(settings.ballot_type, 2);
    EXPECT_EQ(settings.control_moves, 1u);
    EXPECT_EQ(settings.clock_placement.x, PLACEMENT_COORD_LIMIT);
    EXPECT_EQ(settings.clock_placement.width, PLACEMENT_MIN_EXTENT);
    EXPECT_EQ(settings.status_placement.visible, 1);
    EXPECT_EQ(settings.main_placement.x, (i32)0x80000000u);

    settings.search_threads = 99;
    save_settings();
    load_settings();
    // With the 0 that became 1 above, this shows both ends of the thread range, 1 to 8.
    EXPECT_EQ(settings.search_threads, 8u);
}

TEST_F(SettingsRecords, TimeMenuRowsSetTheTimePerMove) {
    // Static, so the lambda can reach it without a capture.
    static u32 checked = 0;
    ui_effects.check_time_menu = [](u32 command) { checked = command; };
    default_settings();
    set_time_per_move(40010);
    EXPECT_EQ(settings.seconds_per_move, 10.0);
    EXPECT_EQ(settings.use_game_clock, 0u);
    set_time_per_move(40080);
    // Choosing the game clock leaves the seconds of the earlier choice in place and only switches
    // the clock on.
    EXPECT_EQ(settings.seconds_per_move, 10.0);
    EXPECT_EQ(settings.use_game_clock, 1u);
    EXPECT_EQ(settings.time_menu_id, 40080u);
    EXPECT_EQ(checked, 40080u);
    set_time_per_move(40021);
    EXPECT_EQ(settings.seconds_per_move, 1000000.0);
    EXPECT_EQ(settings.use_game_clock, 0u);
    // The hook table is global, so the lambda is taken out again for the tests that follow.
    ui_effects.check_time_menu = nullptr;
}

// The height is dpi * points / 72, rounded to the nearest whole pixel and negated: 96 * 11 / 72 is
// 14.67 and gives -15.
TEST(SettingsFont, LogicalHeightRoundsFromPoints) {
    struct Case {
        int dpi;
        f32 points;
        int height;
    } cases[] = {{96, 9.0f, -12}, {120, 9.0f, -15}, {96, 10.5f, -14}, {96, 11.0f, -15}, {144, 8.0f, -16}, {96, 0.0f, 0}};
    for (const Case& c : cases) EXPECT_EQ(logical_font_height(c.dpi, c.points), c.height) << c.dpi << " " << c.points;
}

TEST_F(SettingsRecords, UserFontFollowsTheRecord) {
    default_settings();
    std::strcpy(settings.font_face, "Arial");
    settings.font_points = 12.0f;
    settings.font_bold = 1;
    // Any nonzero value counts as italic; the font must receive 1, not 5.
    settings.font_italic = 5;
    // The font is built from the record as it stands at this call, so the fields are set first. 12
    // points at 96 dpi give 16 pixels.
    build_user_logfont(96);
    EXPECT_STREQ(user_logfont.face, "Arial");
    EXPECT_EQ(user_logfont.height, -16);
    EXPECT_EQ(user_logfont.weight, 700);
    EXPECT_EQ(user_logfont.italic, 1);
    EXPECT_EQ(user_logfont.charset, 1);
}
