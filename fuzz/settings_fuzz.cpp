// Stored settings values from outside (the registry can hold anything): a
// record is used only when whole and checksummed, and then mended.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "app/settings/settings.h"
#include "app/settings/settings_store.h"
#include "engine/options.h"

static void check_text(const char* field, size_t size) {
    if (!std::memchr(field, 0, size)) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    // The first byte picks the value's type and whether the checksum is made
    // right, so that mended fields are reached, not only the checksum test.
    uint8_t mode = data[0];
    std::vector<unsigned char> s(data + 1, data + size);
    std::vector<unsigned char> s2 = s;
    uint32_t type = (mode & 1) ? STORE_TYPE_STRING : STORE_TYPE_BINARY;
    if (mode & 2) {
        s.resize(SETTINGS_SIZE, 0);
        set_record_checksum(s.data(), SETTINGS_SIZE);
    }
    if (mode & 4) {
        s2.resize(SETTINGS2_SIZE, 0);
        set_record_checksum(s2.data(), SETTINGS2_SIZE);
    }
    settings_store_write("settings", s.data(), (uint32_t)s.size(), type);
    settings_store_write("settings2", s2.data(), (uint32_t)s2.size(), type);
    load_settings();
    check_text(settings.dxp_host, sizeof settings.dxp_host);
    check_text(settings.wld_dir, sizeof settings.wld_dir);
    check_text(settings.mtc_dir, sizeof settings.mtc_dir);
    check_text(settings.font_face, sizeof settings.font_face);
    check_text(settings2.start_positions_file, sizeof settings2.start_positions_file);
    if (settings.search_threads < 1 || settings.search_threads > (u32)MAX_SEARCH_THREADS) __builtin_trap();
    if (settings.square_size < MIN_SQUARE_SIZE || settings.book_mode > 3 || settings.ballot_type > 2) __builtin_trap();
    if (settings.game_placement.width < PLACEMENT_MIN_EXTENT || settings.game_placement.width > PLACEMENT_MAX_EXTENT)
        __builtin_trap();
    build_user_logfont(96);
    return 0;
}
