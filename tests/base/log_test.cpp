#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "base/log.h"

namespace fs = std::filesystem;

// Points the program log at a fresh file in a private folder.
class Log : public ::testing::Test {
protected:
    fs::path dir;
    void SetUp() override {
        const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // A random part keeps checkouts that run these tests at once apart.
        std::string unique = std::to_string(std::random_device{}());
        dir = fs::temp_directory_path() / ("velmora_log_" + unique + "_" + info->name());
        fs::remove_all(dir);
        fs::create_directories(dir);
        set_log_file((dir / "Velmora.log").string().c_str());
    }
    void TearDown() override {
        set_log_file(nullptr);
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Read as text, so Windows line ends compare as "\n".
    std::string contents() {
        std::ifstream in(log_file());
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
};

TEST_F(Log, BoardOfStartPositionIsTheDiagram) {
    log_board(start_position());
    EXPECT_EQ(contents(),
              "\n\n"
              " b b b b b \n"
              "b b b b b \n"
              " b b b b b \n"
              "b b b b b \n"
              " - - - - - \n"
              "- - - - - \n"
              " w w w w w \n"
              "w w w w w \n"
              " w w w w w \n"
              "w w w w w \n"
              "\n");
}

TEST_F(Log, BoardMarksKings) {
    Position pos{square_mask(1) | square_mask(50), square_mask(6) | square_mask(46), square_mask(50) | square_mask(46)};
    log_board(pos);
    std::string text = contents();
    EXPECT_EQ(text.substr(0, 16), "\n\n b - - - - \nw ");
    EXPECT_EQ(text.substr(text.size() - 12), "W - - - B \n\n");
}

TEST_F(Log, WritesAppendUntilCleared) {
    log_string("engine: ");
    log_printf("%s %d\n", "depth", 12);
    log_printf(nullptr);
    log_fen(Position{square_mask(5), square_mask(31), 0}, BLACK);
    int table[] = {7, -3, 40};
    int indices[] = {2, 0};
    log_values("weights ", table, indices, 2);
    EXPECT_EQ(contents(), "engine: depth 12\n[FEN \"B:W31:B5\"]\n\nweights 40  7  \n");
    clear_log();
    EXPECT_TRUE(fs::exists(log_file()));
    EXPECT_EQ(contents(), "");
    log_string("again");
    EXPECT_EQ(contents(), "again");
}

TEST_F(Log, UnopenableLogDropsWrites) {
    set_log_file((dir / "missing" / "Velmora.log").string().c_str());
    log_printf("lost %d\n", 1);
    log_string("lost");
    log_board(start_position());
    log_fen(start_position(), WHITE);
    clear_log();
    EXPECT_FALSE(fs::exists(dir / "missing"));
}
