// Test positions written like diagrams ("31 32 K45" lists one side's men and
// kings) or as square lists of each kind of piece.
#pragma once
#include <gtest/gtest.h>

#include <cstdlib>
#include <initializer_list>

#include "base/board.h"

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

// popcount64 reads the tables that the engine fills at start-up.
class PopcountEnvironment : public ::testing::Environment {
    void SetUp() override { init_popcount(); }
};
inline ::testing::Environment* const popcount_environment =
    ::testing::AddGlobalTestEnvironment(new PopcountEnvironment);
