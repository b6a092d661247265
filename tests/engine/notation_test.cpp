/*
 * Checks move texts in both directions: from a pair of positions to a text, and from a text back
 * to the one move it names. Fixed tables cover the formats and the failure results, then random
 * games run a round trip over the generated moves. There the text is parsed into squares and
 * matched against the move list by its ends or by its capture path, so an ambiguous text shows up
 * as more than one match.
 */
#include <cstring>

#include "engine/notation.h"
#include "tests/engine/move_texts.h"

// The texts are compared in generation order. A capture prints just its ends when these identify
// it, as 2x49 does.
TEST(Notation, MoveTextsWithAndWithoutFullPath) {
    struct Case {
        const char *white, *black;
        Color side;
        Texts texts;
    } cases[] = {
        {"32", "", WHITE, {"32-28", "32-27"}},
        {"28", "22", WHITE, {"28x17"}},
        {"", "22 K4", BLACK, {"22-28", "22-27", "4-10", "4-15", "4-9", "4-13", "4-18"}},
        // The first two share 2 and 50: each prints every square it reaches.
        {"K2", "8 18 K23 24 K44", WHITE, {"2x13x22x50", "2x19x28x50", "2x49"}},
    };
    for (const Case& c : cases) EXPECT_EQ(move_texts(diagram(c.white, c.black), c.side), c.texts) << c.white << " / " << c.black;
}

TEST(Notation, MoveToTextOfAnUnconnectedPairIsEmpty) {
    // The buffer starts with junk to prove that a failed conversion empties it as well as
    // returning 0.
    char text[MOVE_TEXT_SIZE] = "junk";
    EXPECT_EQ(move_to_text(start_position(), diagram("31", "1"), WHITE, text), 0);
    EXPECT_STREQ(text, "");
    EXPECT_EQ(move_to_text(start_position(), start_position(), WHITE, text), 0);
}

// No side is passed, so the mover is worked out from the differences. In 32x32 the white man has
// not changed, and the vanished black pieces alone reveal a capture.
TEST(Notation, TextFromPositionsAlone) {
    struct Case {
        const char *before_white, *before_black, *after_white, *after_black, *text;
    } cases[] = {
        {"32", "1", "28", "1", "32-28"},
        {"28", "22", "17", "", "28x17"},
        {"28", "K17", "28", "K22", "17-22"},
        {"32", "17 18 27 28", "32", "", "32x32"},  // back on its origin
        {"32", "1", "32", "1", "???"},             // nothing moved
        {"32", "1", "32", "1 2", "???"},           // a piece appeared
        {"32", "", "32", "", "???"},
    };
    for (const Case& c : cases) {
        char text[MOVE_TEXT_SIZE] = "";
        const char* r = move_text_from_positions(text, diagram(c.before_white, c.before_black),
                                                 diagram(c.after_white, c.after_black));
        EXPECT_STREQ(r, c.text);
        if (strcmp(c.text, "???")) {
            EXPECT_EQ(r, text);
        }
    }
}

// What the PDN reader does with a text: with only two squares every move whose
// ends fit, with a path the capture that the path names.
static std::vector<u32> moves_matching(const char* text, const Position& pos, Color side, const MoveList& list,
                                       const CapturePath* paths, int jumps) {
    std::vector<u8> squares;
    for (const char* p = text; *p;) {
        char* end;
        squares.push_back((u8)strtol(p, &end, 10));
        // Skips the separator, without which strtol would read the rest of 32-28 as the number
        // -28. At the end of the text it stays on the terminating zero, which ends the loop.
        p = *end ? end + 1 : end;
    }
    std::vector<u32> found;
    if (squares.size() > 2) {
        int i = find_capture_by_path((int)list.count, side, paths, squares.data(), (int)squares.size());
        if (i >= 0) found.push_back((u32)i);
        return found;
    }
    // Collects all moves with these ends instead of stopping at the first, so that the caller can
    // detect an ambiguous text.
    for (u32 i = 0; i < list.count; ++i) {
        u64 from, to;
        move_from_to_bits(jumps, (int)i, side, pos, list, paths, from, to);
        if (from == square_mask(squares.front()) && to == square_mask(squares.back())) found.push_back(i);
    }
    return found;
}

TEST(Notation, EveryTextNamesItsOwnMoveOverRandomGames) {
    int full_paths = 0;
    for (const GamePosition& g : random_game_positions(300, 3)) {
        MoveList list;
        CapturePath paths[MAX_MOVES];
        int jumps = 0;
        // Captures are compulsory, so quiet moves are generated just when there are none. The
        // longest capture is compulsory too, so the steps of the first path hold for the whole
        // list; 0 marks quiet moves.
        if (gen_captures_with_paths(g.pos, list, g.side, paths))
            jumps = paths[0].steps;
        else
            gen_noncaptures(g.pos, list, g.side);
        for (u32 i = 0; i < list.count; ++i) {
            char text[MOVE_TEXT_SIZE];
            int length = move_to_text(g.pos, list.moves[i], g.side, text);
            ASSERT_EQ(length, (int)strlen(text));
            ASSERT_GT(length, 2);
            // The first and last x differ when the text holds a full path. Without any x both
            // searches give null, which counts as equal.
            full_paths += strchr(text, 'x') != strrchr(text, 'x');
            std::vector<u32> found = moves_matching(text, g.pos, g.side, list, paths, jumps);
            ASSERT_EQ(found.size(), 1u) << text;
            ASSERT_EQ(list.moves[found[0]], list.moves[i]) << text;
            // Without looking at the other moves only the ends are given.
            char short_text[MOVE_TEXT_SIZE];
            u64 from, to;
            move_from_to_bits(jumps, (int)i, g.side, g.pos, list, paths, from, to);
            snprintf(short_text, sizeof short_text, "%d%c%d", bit_to_square(from), jumps ? 'x' : '-', bit_to_square(to));
            char free_text[MOVE_TEXT_SIZE];
            ASSERT_STREQ(move_text_from_positions(free_text, g.pos, list.moves[i]), short_text);
        }
    }
    // Guards against a sample in which the full-path branch was hardly exercised.
    EXPECT_GT(full_paths, 20);
}
