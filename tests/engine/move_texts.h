// Move lists of test positions read back as their texts, legality checks, and
// positions met in random games.
#pragma once
#include <cstdlib>
#include <string>
#include <vector>

#include "engine/notation.h"
#include "tests/base/diagram.h"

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
