// Shared by the tests of Game and PDN analysis: the control fixture with a
// held engine whose searches the test answers one by one, the data folder (and
// so the analysis file) in a folder of the test's own, and a current game to
// analyse.
#pragma once
#include <fstream>
#include <initializer_list>
#include <string>

#include "app/control/analysis.h"
#include "app/paths/paths.h"
#include "control_fixture.h"
#include "tests/support/temporary_folder.h"

namespace control_test {

inline int choose_no_other_file() { return 0; }

struct AnalysisFixture : ControlFixture {
    TemporaryFolder temp{"velmora_analysis"};
    std::string folder = temp.folder(), file;
    size_t engine_calls_done = 0;
    void SetUp() override {
        ControlFixture::SetUp();
        fake.hold = true;
        snprintf(program_data_path, sizeof program_data_path, "%s", folder.c_str());
        instance_suffix[0] = 0;
        file = folder + "analysis.txt";
        ui_queries.pdn_open_dialog = choose_no_other_file;
        std::snprintf(pdn_header.event, PDN_TAG_SIZE, "Club");
        std::snprintf(pdn_header.date, PDN_TAG_SIZE, "2026.12.18");
        std::snprintf(pdn_header.white, PDN_TAG_SIZE, "Wim");
        std::snprintf(pdn_header.black, PDN_TAG_SIZE, "Bert");
    }
    // Lets the held search answer with this line and runs search_done.
    void answer(const std::string& line) {
        ASSERT_TRUE(wait_for_calls(engine_calls_done + 1));
        {
            std::lock_guard<std::mutex> g(fake.lock);
            fake.line = line;
        }
        release_engine();
        ++engine_calls_done;
        ASSERT_TRUE(finish_search());
    }
    void play_moves(std::initializer_list<int> indices) {
        for (int i : indices) {
            MoveList moves;
            generate_legal_moves(moves);
            current_position = moves.moves[i];
            set_side_to_move(side_to_move ^ 1);
            addto_game_history(current_position, side_to_move, 0);
        }
    }
    // Puts the text in the data folder's games.pdn, the file Analyze PDN
    // then reads.
    void write_pdn(const std::string& text) {
        snprintf(pdn_file_name, sizeof pdn_file_name, "%s", (folder + "games.pdn").c_str());
        std::ofstream(pdn_file_name, std::ios::binary) << text;
    }
};

}  // namespace control_test
