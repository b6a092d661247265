/*
 * Checks the text form of DamExchange messages in both directions. A DxpMessage carries a kind and
 * the fields for that kind; encoding writes a header letter and fixed-width fields, and decoding
 * picks the kind from that letter and cuts the rest by position. The helpers build messages from a
 * cleared struct and compare with wire strings spelled out by hand, so a mistake shared by encoder
 * and decoder still shows. Other tests cover short, unknown and oversized input.
 */
#include "dxp/message.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>
#include <string>

#include "dxp/number_text.h"

namespace {

const char* const NAME = "Velmora 1.60b";

// The buffer is filled with x first, so the zero at text[n] can only come from the encoder. The
// length n leaves out that NUL.
std::string encode(const DxpMessage& m) {
    char text[DXP_TEXT_SIZE];
    memset(text, 'x', sizeof text);
    int n = dxp_encode_message(&m, text);
    EXPECT_EQ(text[n], 0) << "the NUL ends the text";
    return std::string(text, (size_t)n);
}

// Because of the fill, a field that reads as 0 after a short line was set by the decoder and is
// not a leftover.
DxpMessage decode(const std::string& line) {
    DxpMessage m;
    memset((void*)&m, 0x5a, sizeof m);  // every field must be written
    dxp_decode_message(line.c_str(), &m);
    return m;
}

DxpMessage message(i32 kind) {
    DxpMessage m;
    dxp_clear_message(&m);
    m.kind = kind;
    return m;
}

// think is in minutes for DXP_GAMEREQ and in seconds for DXP_GAMEREQ_FISCHER; only the first kind
// sends moves and only the second sends increment. With side 'A' the message ends there; otherwise
// a B, the side and the squares follow, so squares may be null only with 'A'.
DxpMessage gamereq(i32 kind, const char* name, char follower, f64 think, f64 increment, int moves, char side,
                   const char* squares) {
    DxpMessage m = message(kind);
    snprintf(m.gamereq.name, sizeof m.gamereq.name, "%s", name);
    m.gamereq.version = 1;
    m.gamereq.follower_color = follower;
    m.gamereq.think_time = think;
    m.gamereq.increment = increment;
    m.gamereq.num_moves = (i16)moves;
    m.gamereq.start_side = side;
    if (squares) memcpy(m.gamereq.squares, squares, DXP_SQUARE_CHARS);
    return m;
}

// Concatenation by append: GCC 12 warns wrongly on "text" + std::string.
std::string join(std::initializer_list<std::string> parts) {
    std::string s;
    for (const std::string& p : parts) s += p;
    return s;
}

// Names travel in a field of fixed width, so the expected text is filled with spaces; resize would
// also cut a longer name.
std::string padded(const char* name) {
    std::string s(name);
    s.resize(DXP_NAME_CHARS, ' ');
    return s;
}

// One letter for each of the 50 squares: 20 z, 10 e, 20 w.
const char* const SQUARES = "zzzzzzzzzzzzzzzzzzzzeeeeeeeeeewwwwwwwwwwwwwwwwwwww";

}  // namespace

TEST(DxpMessage, EncodesEachKindAsTheProtocolLaysItOut) {
    struct Case {
        DxpMessage m;
        std::string wire;
    } cases[] = {
        {[] {
             DxpMessage m = message(DXP_GAMEACC);
             strcpy(m.gameacc.name, NAME);
             return m;
         }(),
         join({"A", padded(NAME), "0"})},
        {gamereq(DXP_GAMEREQ, NAME, 'Z', 7, 0, 90, 'A', nullptr), join({"R01", padded(NAME), "Z007090A"})},
        {gamereq(DXP_GAMEREQ, NAME, 'W', 7.5, 0, 40, 'Z', SQUARES), join({"R01", padded(NAME), "W7.5040BZ", SQUARES})},
        {gamereq(DXP_GAMEREQ_FISCHER, NAME, 'Z', 60, 1, 0, 'A', nullptr), join({"F01", padded(NAME), "Z60.0001.0000A"})},
        {gamereq(DXP_GAMEREQ_FISCHER, NAME, 'W', 900, 0.1, 0, 'W', SQUARES),
         join({"F01", padded(NAME), "W900.000.1000BW", SQUARES})},
        {[] {
             DxpMessage m = message(DXP_MOVE);
             m.move.from = 32;
             m.move.to = 28;
             return m;
         }(),
         "M0000322800"},
        {[] {
             // The capture reads as M, time 0000, from 27, to 16, count 01, then the captured
             // square 21.
             DxpMessage m = message(DXP_MOVE);
             m.move.from = 27;
             m.move.to = 16;
             m.move.num_captured = 1;
             m.move.captured[0] = 21;
             return m;
         }(),
         "M000027160121"},
        {[] {
             DxpMessage m = message(DXP_GAMEEND);
             m.gameend.reason = GAMEEND_WIN;
             return m;
         }(),
         "E30"},
        {[] {
             DxpMessage m = message(DXP_CHAT);
             strcpy(m.chat.text, "hello there");
             return m;
         }(),
         "Chello there"},
        {[] {
             DxpMessage m = message(DXP_BACKREQ);
             m.backreq.move_number = 12;
             m.backreq.side = 'W';
             return m;
         }(),
         "B012W"},
        {message(DXP_BACKACC), "K0"},
    };
    for (const Case& c : cases) EXPECT_EQ(encode(c.m), c.wire) << c.m.kind;
    // The lengths follow from the fields: an acceptance has 1 + 32 + 1 = 34 characters. A request
    // has 3 + 32 + 1 + 3 + 3 + 1 = 43, or 44 with its NUL; a B and the 50 squares add 51, which
    // gives 95. The Fischer form swaps the 3 + 3 for 6 + 6.
    EXPECT_EQ(encode(cases[0].m).size(), 34u);
    EXPECT_EQ(encode(cases[1].m).size() + 1, 44u);
    EXPECT_EQ(encode(cases[2].m).size() + 1, 95u);
    EXPECT_EQ(encode(cases[3].m).size() + 1, 50u);
    EXPECT_EQ(encode(cases[4].m).size() + 1, 101u);
}

TEST(DxpMessage, TimeFieldsKeepTheirWidths) {
    // Three characters: a value that is whole, or nearly so like 7.004, gets leading zeros, others
    // a decimal point. 12.5 is cut to "12.", so the half minute is lost on the wire.
    struct Minutes {
        f64 minutes;
        const char* field;
    } minutes[] = {{7, "007"}, {7.5, "7.5"}, {12.5, "12."}, {7.004, "007"}, {120, "120"}, {0.5, "0.5"}};
    for (const Minutes& c : minutes) {
        char out[4];
        format_gamereq_time(c.minutes, out);
        EXPECT_STREQ(out, c.field) << c.minutes;
    }
    // Six characters with as many decimals as fit, and a leading space for 10000. 9999.99 with one
    // decimal would round to 10000.0, of which the first six characters are "10000.".
    struct Seconds {
        f64 seconds;
        const char* field;
    } seconds[] = {{10000, " 10000"}, {5400, "5400.0"}, {900, "900.00"}, {60, "60.000"},
                   {1, "1.0000"},     {0.1, "0.1000"},  {999999, "999999"}, {9999.99, "10000."}};
    for (const Seconds& c : seconds) {
        char out[7];
        format_fischer_time(c.seconds, out);
        EXPECT_STREQ(out, c.field) << c.seconds;
    }
}

TEST(DxpMessage, NumbersIgnoreTheLocale) {
    // A locale with a decimal comma must not reach the wire or the reading.
    const char* previous = setlocale(LC_NUMERIC, nullptr);
    // A later setlocale may overwrite the string it returned, so the name is copied before the
    // locale changes.
    std::string saved = previous ? previous : "C";
    // The first name that is installed wins. If none is, the checks below still run, but in the
    // old locale, and the test then reports itself as skipped.
    bool changed = setlocale(LC_NUMERIC, "de_DE.UTF-8") || setlocale(LC_NUMERIC, "fr_FR.UTF-8") ||
                   setlocale(LC_NUMERIC, "German");
    char out[7];
    format_fischer_time(12.5, out);
    EXPECT_STREQ(out, "12.500");
    EXPECT_DOUBLE_EQ(parse_decimal_field("7.5", 3), 7.5);
    // The locale belongs to the whole process and GTEST_SKIP returns from the test, so it is
    // restored first.
    setlocale(LC_NUMERIC, saved.c_str());
    if (!changed) GTEST_SKIP() << "no locale with a decimal comma is installed";
}

TEST(DxpMessage, DecodesTimeFieldsWithinTheirOwnCharacters) {
    // The time "12." runs straight into the move count "090". A parser that did not stop after
    // three characters would read 12.090.
    DxpMessage r = decode(join({"R01", padded(NAME), "Z12.090A"}));
    EXPECT_EQ(r.kind, DXP_GAMEREQ);
    EXPECT_DOUBLE_EQ(r.gamereq.think_time, 12);
    EXPECT_EQ(r.gamereq.num_moves, 90);
    DxpMessage f = decode(join({"F01", padded(NAME), "W0.1000 10000A"}));
    EXPECT_DOUBLE_EQ(f.gamereq.think_time, 0.1);
    EXPECT_DOUBLE_EQ(f.gamereq.increment, 10000);
    EXPECT_EQ(f.gamereq.start_side, 'A');
}

TEST(DxpMessage, EveryKindDecodesToWhatWasEncoded) {
    DxpMessage r = decode(encode(gamereq(DXP_GAMEREQ, NAME, 'W', 7.5, 0, 40, 'Z', SQUARES)));
    EXPECT_EQ(r.kind, DXP_GAMEREQ);
    EXPECT_EQ(r.gamereq.version, 1);
    EXPECT_STREQ(r.gamereq.name, NAME);
    EXPECT_EQ(r.gamereq.follower_color, 'W');
    EXPECT_DOUBLE_EQ(r.gamereq.think_time, 7.5);
    EXPECT_EQ(r.gamereq.num_moves, 40);
    EXPECT_EQ(r.gamereq.start_side, 'Z');
    EXPECT_EQ(std::string(r.gamereq.squares), SQUARES);

    // Values that fit their fields exactly are chosen, 5400.0 and 2.5000, so nothing is lost on
    // the way.
    DxpMessage f = decode(encode(gamereq(DXP_GAMEREQ_FISCHER, NAME, 'Z', 5400, 2.5, 0, 'W', SQUARES)));
    EXPECT_EQ(f.kind, DXP_GAMEREQ_FISCHER);
    EXPECT_DOUBLE_EQ(f.gamereq.think_time, 5400);
    EXPECT_DOUBLE_EQ(f.gamereq.increment, 2.5);
    EXPECT_EQ(f.gamereq.start_side, 'W');
    EXPECT_EQ(std::string(f.gamereq.squares), SQUARES);

    DxpMessage a = decode(join({"A", padded(NAME), "2"}));
    EXPECT_EQ(a.kind, DXP_GAMEACC);
    EXPECT_STREQ(a.gameacc.name, NAME);
    EXPECT_EQ(a.gameacc.accept_code, 2);

    // Cut by position: time 0012, from 27, to 16, count 03, captured 21, 09, 19. The slot after
    // the last captured square must be 0.
    DxpMessage m = decode("M0012271603210919");
    EXPECT_EQ(m.kind, DXP_MOVE);
    EXPECT_EQ(m.move.time, 12);
    EXPECT_EQ(m.move.from, 27);
    EXPECT_EQ(m.move.to, 16);
    EXPECT_EQ(m.move.num_captured, 3);
    EXPECT_EQ(m.move.captured[0], 21);
    EXPECT_EQ(m.move.captured[1], 9);
    EXPECT_EQ(m.move.captured[2], 19);
    EXPECT_EQ(m.move.captured[3], 0);

    DxpMessage e = decode("E21");
    EXPECT_EQ(e.gameend.reason, GAMEEND_DRAW);
    EXPECT_EQ(e.gameend.stop_code, 1);
    // Chat longer than the limit is cut, not refused.
    DxpMessage c = decode(join({"C", std::string(200, 'q')}));
    EXPECT_EQ(strlen(c.chat.text), (size_t)DXP_CHAT_CHARS);
    DxpMessage b = decode("B012W");
    EXPECT_EQ(b.backreq.move_number, 12);
    EXPECT_EQ(b.backreq.side, 'W');
    EXPECT_EQ(decode("K1").backacc.accept_code, 1);
}

TEST(DxpMessage, NamesAreCutPaddedAndTrimmed) {
    DxpMessage a = message(DXP_GAMEACC);
    strcpy(a.gameacc.name, "0123456789012345678901234567890123456789");
    std::string wire = encode(a);
    // The 40 characters lose their last 8. A name of spaces only, as below, decodes to an empty
    // one.
    EXPECT_EQ(wire.substr(1, 32), "01234567890123456789012345678901");
    EXPECT_EQ(decode(join({"A", std::string(32, ' '), "0"})).gameacc.name[0], 0);
}

TEST(DxpMessage, ShortAndStrangeLinesReadAsZerosOrNothing) {
    DxpMessage m = decode("M000027160321");  // three captured, one pair there
    EXPECT_EQ(m.move.num_captured, 3);
    EXPECT_EQ(m.move.captured[0], 21);
    EXPECT_EQ(m.move.captured[1], 0);
    EXPECT_EQ(m.move.captured[2], 0);

    // The name takes the five characters that are there, and the fields after it read as 0.
    DxpMessage r = decode("R01short");
    EXPECT_EQ(r.kind, DXP_GAMEREQ);
    EXPECT_STREQ(r.gamereq.name, "short");
    EXPECT_EQ(r.gamereq.follower_color, 0);
    EXPECT_EQ(r.gamereq.num_moves, 0);
    EXPECT_EQ(r.gamereq.squares[0], 0);

    EXPECT_EQ(decode("E").gameend.reason, 0);
    // Digits are not checked: the character code less that of '0' is stored, here 63 - 48 = 15.
    EXPECT_EQ(decode("E?!").gameend.reason, '?' - '0');

    DxpMessage nothing = message(DXP_NONE);
    for (const char* line : {"X123", "", "r01"}) {
        DxpMessage d = decode(line);
        // memcmp compares padding bytes too, so the decoder has to clear the whole struct and not
        // just its fields.
        EXPECT_EQ(memcmp(&d, &nothing, sizeof d), 0) << line;
    }
}

TEST(DxpMessage, WideValuesStayInsideTheirFields) {
    // Values are clamped, because one extra digit would shift the fields after it: 12345 becomes
    // 9999, 123 becomes 99, -4 becomes 00 and 30 captures become 20. The fixed part stays 1 + 4 +
    // 2 + 2 + 2 = 11 characters.
    DxpMessage m = message(DXP_MOVE);
    m.move.time = 12345;
    m.move.from = 123;
    m.move.to = -4;
    m.move.num_captured = 30;
    EXPECT_EQ(encode(m).size(), 11u + 2 * DXP_MAX_CAPTURED);
    EXPECT_EQ(encode(m).substr(0, 11), "M9999990020");
}
