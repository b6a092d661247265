// dialog_viewer ID [LANGUAGE]: opens one of the game or DamExchange dialogs by itself, in
// English or in a language of data/Languages, with sample contents, so that it
// can be looked at (and driven) under Wine. Prints what the dialog stored.
#include <windows.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "app/game/game_history.h"
#include "app/game/pdn_commands.h"
#include "app/lang/builtin_strings.h"
#include "app/lang/languages.h"
#include "app/paths/paths.h"
#include "app/settings/settings.h"
#include "app/ui/dialogs.h"

// Sets the path before the load, so that the language files come from the source tree's data
// directory whatever directory the program is started in. A name that matches no table entry
// selects nothing, and the dialog opens in the language already in force.
static void choose_language(const char* name) {
    snprintf(program_path, sizeof program_path, "%s\\data\\", VELMORA_SOURCE_DIR);
    load_all_languages();
    for (const LanguageEntry& e : language_table)
        if (std::strcmp(e.name, name) == 0) select_language(e.menu_id);
}

// Builds forty small PDN games, enough to make the list scroll through varied lines. Two games in
// a row share a round: i = 0 and 1 give round 1, i = 39 gives round 20. The day runs from 1 to 28
// and then starts again, so i = 28 is day 01. Black's row is two ahead of White's, so i = 4 pairs
// row 4 with row 1.
static std::string sample_games() {
    std::string text;
    const char* players[][2] = {{"Sijbrands", "Baliakin"}, {"Wiersma", "Gantwarg"}, {"Clerc", "Valneris"},
                                {"Chizhov", "Schwarzman"}, {"Georgiev", "Boomstra"}};
    for (int i = 0; i < 40; ++i) {
        char game[400];
        snprintf(game, sizeof game,
                 "[Event \"Club championship round %d\"]\n[Date \"2026.11.%02d\"]\n[White \"%s\"]\n"
                 "[Black \"%s\"]\n[Result \"1-1\"]\n1. 32-28 18-23 2. 37-32 12-18 3. 41-37 7-12 *\n\n",
                 i / 2 + 1, i % 28 + 1, players[i % 5][0], players[(i + 2) % 5][1]);
        text += game;
    }
    return text;
}

int WINAPI WinMain(HINSTANCE, HINSTANCE, LPSTR, int) {
    register_builtin_strings(builtin_strings, builtin_string_count);
    // The defaults come before the branches below, which put their own samples into settings2.
    default_settings2();
    settings.control_minutes = 7.07;
    settings.control_moves = 90;
    if (__argc > 2) choose_language(__argv[2]);
    // Without an argument the game time dialog opens. An ID that no branch knows, or text that
    // atoi turns into 0, opens nothing and still returns 0.
    int id = __argc > 1 ? std::atoi(__argv[1]) : 125;
    if (id == 125) {
        // The stored values are printed whatever rc is, so the effect of Cancel can be compared
        // with that of OK.
        int rc = show_game_time_dialog(nullptr);
        printf("rc %d moves %u minutes %g operator %u clock %u increment_mode %d initial %g increment %g\n", rc,
               settings.control_moves, settings.control_minutes, settings.operator_seconds, settings.use_game_clock,
               settings2.increment_mode, settings2.initial_seconds, settings2.increment_seconds);
    } else if (id == 127) {
        std::strcpy(pdn_header.event, "Club championship");
        std::strcpy(pdn_header.white, "Sijbrands");
        std::strcpy(pdn_header.black, "Baliakin");
        pdn_header.result = RESULT_DRAW;
        int rc = show_game_info_dialog(nullptr);
        printf("rc %d event '%s' date '%s' white '%s' black '%s' result %u\n", rc, pdn_header.event,
               pdn_header.date, pdn_header.white, pdn_header.black, pdn_header.result);
    } else if (id == 117) {
        snprintf(settings.dxp_host, sizeof settings.dxp_host, "192.168.1.20");
        int rc = show_connect_dialog(nullptr);
        printf("rc %d host '%s'\n", rc, settings.dxp_host);
    } else if (id == 118) {
        settings2.match_repeat_count = 2;
        int rc = show_match_dialog(nullptr);
        printf("rc %d minutes %g moves %u repeat %u ballots %u file '%s'\n", rc, settings.control_minutes,
               settings.control_moves, settings2.match_repeat_count, settings.ballot_type,
               settings2.start_positions_file);
    } else if (id == 128) {
        std::string text = sample_games();
        PdnOffsets offsets;
        // The offsets refer to this text, so the same unchanged string goes to the indexer and to
        // the dialog.
        if (index_pdn_games(text.c_str(), &offsets) != 0) return 1;
        // Choices count from zero: 3 preselects the fourth game.
        select_game_choice = 3;
        int rc = show_select_game_dialog(nullptr, text.c_str(), offsets);
        printf("choice %d\n", rc);
        free_pdn_offsets(&offsets);
    }
    fflush(stdout);
    return 0;
}
