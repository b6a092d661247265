// PDN text from outside: splitting, the index, one-game reading, replay
// against the move generator, and writing the replayed game back.
#include <cstddef>
#include <cstdint>
#include <string>

#include "app/game/game_history.h"
#include "app/game/pdn_commands.h"
#include "app/game/pdn_read.h"
#include "app/game/pdn_write.h"

// The string copy gives the NUL-terminated text the readers take. A zero byte in the input ends it
// early for them, though text.size() still counts what follows.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string text(reinterpret_cast<const char*>(data), size);
    PdnNode** games = nullptr;
    parse_pdn_games(text.c_str(), &games);
    std::string out;
    // At most four games are written back; i & 1 passes 0 for games 0 and 2, and 1 for games 1 and
    // 3.
    for (int i = 0; games && games[i] && i < 4; ++i) pdn_game_file_text(out, games[i], i & 1);
    free_pdn_games(games);

    PdnOffsets offsets;
    if (index_pdn_games(text.c_str(), &offsets) == 0) {
        for (u32 i = 0; i < offsets.count && i < 4; ++i) {
            // An offset equal to the size passes: it points at the terminating NUL, an empty text.
            if (offsets.offsets[i] > text.size()) __builtin_trap();
            load_game_at(text.c_str() + offsets.offsets[i]);
            game_to_pdn_text(out, "", "", "", "", "*", "\n");
            char line[SELECT_GAME_LINE_LIMIT + 1];
            select_game_line(text.c_str() + offsets.offsets[i], line, SELECT_GAME_LINE_LIMIT);
        }
    }
    free_pdn_offsets(&offsets);
    paste_text(text.c_str());
    return 0;
}
