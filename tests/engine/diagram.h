// Test positions written like diagrams ("31 32 K45" lists one side's men and
// kings) and move lists read back as their texts.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>
#include <string>
#include <vector>

#include "engine/notation.h"

inline u64 diagram_squares(const char* list, u64* kings) {
    u64 word = 0;
    for (const char* p = list; *p;) {
        if (*p == ' ' || *p == ',') {
            ++p;
            continue;
        }
        bool king = *p == 'K';
        if (king) ++p;
        char* end;
        long n = strtol(p, &end, 10);
        EXPECT_TRUE(end != p && n >= 1 && n <= 50) << "bad square list \"" << list << "\"";
        if (end == p) break;
        word |= square_mask((int)n);
        if (king) *kings |= square_mask((int)n);
        p = end;
    }
    return word;
}

inline Position diagram(const char* white, const char* black) {
    Position pos{0, 0, 0};
    pos.white = diagram_squares(white, &pos.kings);
    pos.black = diagram_squares(black, &pos.kings);
    return pos;
}

// A position from square lists of each kind of piece.
inline Position from_squares(std::initializer_list<int> black_men, std::initializer_list<int> black_kings,
                             std::initializer_list<int> white_men, std::initializer_list<int> white_kings) {
    Position p{0, 0, 0};
    for (int s : black_men) p.black |= square_mask(s);
    for (int s : black_kings) p.black |= square_mask(s), p.kings |= square_mask(s);
    for (int s : white_men) p.white |= square_mask(s);
    for (int s : white_kings) p.white |= square_mask(s), p.kings |= square_mask(s);
    return p;
}

inline Position from_squares(std::initializer_list<int> black_men, std::initializer_list<int> white_men) {
    return from_squares(black_men, {}, white_men, {});
}

// Whether `after` is one of the side's legal moves from `before`.
inline bool is_legal_move(const Position& before, Color side, const Position& after) {
    MoveList moves;
    gen_legal_moves(before, moves, side);
    for (u32 i = 0; i < moves.count; ++i)
        if (moves.moves[i] == after) return true;
    return false;
}

inline std::string move_text(const Position& before, const Position& after, Color side) {
    char text[MOVE_TEXT_SIZE];
    move_to_text(before, after, side, text);
    return text;
}

// The legal moves of the side as texts, in generation order.
inline std::vector<std::string> move_texts(const Position& pos, Color side) {
    MoveList list;
    gen_legal_moves(pos, list, side);
    std::vector<std::string> texts;
    for (u32 i = 0; i < list.count; ++i) texts.push_back(move_text(pos, list.moves[i], side));
    return texts;
}

using Texts = std::vector<std::string>;

// popcount64 reads the tables that the engine fills at start-up.
class PopcountEnvironment : public ::testing::Environment {
    void SetUp() override { init_popcount(); }
};
inline ::testing::Environment* const popcount_environment =
    ::testing::AddGlobalTestEnvironment(new PopcountEnvironment);

struct GamePosition {
    Position pos;
    Color side;
};

// Positions met in random games from random set-ups with kings: a broad mix of
// men, kings, long captures and crowning.
inline std::vector<GamePosition> random_game_positions(int games, unsigned seed) {
    srand(seed);
    std::vector<GamePosition> out;
    for (int g = 0; g < games; ++g) {
        Position pos = random_position(6 + rand() % 30);
        Color side = (Color)(rand() % 2);
        for (int ply = 0; ply < 80; ++ply) {
            out.push_back({pos, side});
            MoveList list;
            if (!gen_legal_moves(pos, list, side)) break;
            pos = list.moves[rand() % list.count];
            side = 1 - side;
        }
    }
    return out;
}
