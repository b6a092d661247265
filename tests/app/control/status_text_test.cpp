#include "app/control/status_text.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "app/lang/builtin_strings.h"
#include "app/lang/languages.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "base/text.h"
#include "base/text_ids.h"

namespace {

TEST(StatusPaneText, EachWordOnALineOfItsOwnAndALongDatabaseWordKeptWhole) {
    const std::string word =
        "Ready with 3 of 5 pieces: damaged files, see the database log (db5-0302.idx, +39) " + std::string(100, 'x');
    EXPECT_EQ(format_status_pane_text(word.c_str(), "Analyze game allscores"),
              "Egdb: " + word + "\r\nSearch mode: Analyze game allscores\r\n");
}

bool holds(const std::vector<std::string>& texts, const std::string& text) {
    return std::find(texts.begin(), texts.end(), text) != texts.end();
}

// What the pane's default height is measured on: the most a damaged folder's
// word can say, whole, beside every mode the pane can name.
TEST(StatusPaneText, LongestTextsPairADamagedFoldersWholeWordWithEveryMode) {
    const char* const modes[] = {"Normal",        "2-Player",     "Analysis",     "Analysis allscores",
                                 "Autoplay",      "Setup",        "Dxp Initiator", "Dxp Follower",
                                 "Analyze game",  "Analyze PDN",  "Analyze game allscores", "Analyze PDN allscores"};
    const char* const words[] = {
        "Egdb: Ready: damaged files, see the database log (db9-5040.cpr1, +199)\r\n",
        "Egdb: Ready with 8 of 9 pieces: damaged files, see the database log (db9-5040.cpr1, +199)\r\n"};
    const std::vector<std::string> texts = status_pane_longest_texts();
    for (const char* word : words)
        for (const char* mode : modes) {
            const std::string text = word + std::string("Search mode: ") + mode + "\r\n";
            EXPECT_TRUE(holds(texts, text)) << text;
        }
}

// Measured in whatever language is chosen, they are those of English and of
// every language whose file was read: the layout is not measured again when
// the language changes. Later lookups are in the chosen language again.
TEST(StatusPaneText, LongestTextsAreThoseOfEveryLanguageRead) {
    register_builtin_strings(builtin_strings, builtin_string_count);
    set_text_source(load_translated_string);
    LanguageEntry& dutch = language_table[1];
    LanguageEntry& french = language_table[2];
    dutch.loaded = french.loaded = true;
    dutch.text = "STRINGTABLE\nID206=Eindspeldatabase\nID250=Gereed met %d van %d stukken\nID194=Normaal\n";
    french.text =
        "STRINGTABLE\nID206=Base de finales\nID207=Mode de recherche\nID251=Pr\xEAte : fichiers endommag\xE9s\n"
        "ID203=Analyse de la partie, tous les scores\n";
    settings2.language_id = IDM_LANGUAGE_DUTCH;

    const std::vector<std::string> texts = status_pane_longest_texts();
    EXPECT_EQ(texts.size(), 3u * 24u);  // Italian, Portugese and Russian were not read
    EXPECT_TRUE(holds(texts, "Egdb: Ready: damaged files, see the database log (db9-5040.cpr1, +199)\r\n"
                             "Search mode: Analyze PDN allscores\r\n"));
    EXPECT_TRUE(holds(texts, "Eindspeldatabase: Gereed met 8 van 9 stukken (db9-5040.cpr1, +199)\r\n"
                             "Search mode: Normaal\r\n"));
    EXPECT_TRUE(holds(texts, "Base de finales: Pr\xEAte : fichiers endommag\xE9s (db9-5040.cpr1, +199)\r\n"
                             "Mode de recherche: Analyse de la partie, tous les scores\r\n"));
    char word[64];
    load_text(IDS_STATUS_EGDB, "Egdb", word, sizeof word);
    EXPECT_STREQ(word, "Eindspeldatabase");

    settings2.language_id = IDM_LANGUAGE_ENGLISH;
    dutch.loaded = french.loaded = false;
    dutch.text.clear();
    french.text.clear();
    set_text_source(nullptr);
    register_builtin_strings(nullptr, 0);
}

}  // namespace
