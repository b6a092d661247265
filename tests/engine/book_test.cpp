/*
 * Covers the opening book from its random generator and hash up to the move that getmove plays.
 * The fixture places entries into slots, encodes them as an image and loads that, so later probes
 * and choices read a book in its stored form. Loading is tested with round trips and with one
 * damage at a time, each of which must leave no book loaded. The choosing tests build a small tree
 * after the start position and compare candidates, values and report text. Book, mode, log file
 * and generator are process-wide: SetUp and TearDown handle the first three, and tests seed the
 * generator where a repeatable choice matters.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <algorithm>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "base/log.h"
#include "engine/book.h"
#include "engine/book_write.h"
#include "engine/getmove.h"
#include "engine/lookup2.h"
#include "engine/mersenne_twister.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/repetition.h"
#include "engine/search.h"
#include "engine/weights.h"
#include "tests/engine/move_texts.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

namespace {

// ---------------------------------------------------------------- generators

TEST(MersenneTwister, SeedingOf1998GivesTheReferenceOutputs) {
    // Outputs 0, 1, 2, 623, 624 (the first regeneration), 1247 and 9999.
    struct Case {
        u32 seed;
        // Expected values in the order of the indices in at[] below; the two lists must keep the
        // same length.
        u32 outputs[7];
    };
    const Case cases[] = {
        {4357, {3510405877u, 4290933890u, 2191955339u, 730882493u, 2222118351u, 3705639611u, 535193112u}},
        {1, {3796174982u, 4182529786u, 2180050607u, 751518116u, 1141860845u, 3015544796u, 4254974010u}},
    };
    const int at[7] = {0, 1, 2, 623, 624, 1247, 9999};
    for (const Case& c : cases) {
        // Seeding restarts the sequence for each case, whatever was drawn before.
        mt_seed(c.seed);
        int next = 0;
        for (int i = 0; i <= 9999; ++i) {
            u32 v = genrand_int32();
            // The indices must ascend and end with the loop's last one: next becomes 7 at output
            // 9999, and the loop is over before at[7] could be read.
            if (i == at[next]) {
                EXPECT_EQ(v, c.outputs[next]) << "seed " << c.seed << " output " << i;
                ++next;
            }
        }
    }
}

TEST(MersenneTwister, FirstDrawWithoutSeedingSeedsWith4357) {
    // A fresh process: other tests in this one have seeded the generator.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // The threadsafe style runs the test binary again for the child, so its generator is still
    // unseeded. The && fixes the order of the two draws, which must equal outputs 0 and 1 of seed
    // 4357 above.
    EXPECT_EXIT(std::_Exit(genrand_int32() == 3510405877u && genrand_int32() == 4290933890u ? 0 : 1),
                ::testing::ExitedWithCode(0), "");
}

TEST(Lookup2, HashesMatchTheReferenceValues) {
    struct Case {
        const char* bytes;
        // Given apart from the text because the last case has zero bytes inside: strlen would stop
        // after 3 of its 17 bytes.
        size_t length;
        // Two cases share the same 30 bytes and differ in this value alone, so their hashes show
        // that it takes part.
        u32 initial;
        u32 hash;
    };
    // Every length class: tail only, exactly one block, block plus tail, two
    // blocks, and a long text. The initial-value and high-byte cases pin the
    // hash that placed every entry of the books already written.
    const Case cases[] = {
        {"a", 1, 0, 0x29eec818u},
        {"abcdefghijk", 11, 0, 0xe52b8e4cu},
        {"abcdefghijkl", 12, 0, 0x0b1b3ea5u},
        {"abcdefghijklm", 13, 0, 0x3122b031u},
        {"abcdefghijklmnopqrstuvwx", 24, 0, 0xd6638b78u},
        {"Four score and seven years ago", 30, 0, 0x50f2424bu},
        {"Four score and seven years ago", 30, 1, 0x89deae7eu},
        {"", 0, 0, 0xbd49d10du},
        {"\xff\x80\x7f\x00\xfe\x01\xaa\x55\x99\x10\xc3\x3c\xee\x11\x00\xf0\x0f", 17, 0, 0x52640944u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(hash_bytes((const u8*)c.bytes, c.length, c.initial), c.hash) << '"' << c.bytes << '"';
}

TEST(Lookup2, BytesAboveSevenBitsCountAsUnsigned) {
    // A byte 0xff must not be taken as -1 (sign extension changes the hash).
    u8 high[2] = {0xff, 0x41};
    EXPECT_EQ(hash_bytes(high, 2, 0), 0x65279fb8u);
}

TEST(BookScramble, TablesAreInverseAndChangeTheBytes) {
    u8 bytes[256];
    for (int i = 0; i < 256; ++i) bytes[i] = (u8)i;
    book_scramble_bytes(bytes, sizeof bytes);
    int unchanged = 0;
    std::set<int> seen;
    for (int i = 0; i < 256; ++i) {
        unchanged += bytes[i] == i;
        seen.insert(bytes[i]);
    }
    // The buffer held each byte value once, so 256 different results mean that no two values
    // became the same and the step can be undone.
    EXPECT_EQ(seen.size(), 256u);
    // A few bytes may map to themselves; a table that left the data readable would fail here.
    EXPECT_LT(unchanged, 16);
    book_unscramble_bytes(bytes, sizeof bytes);
    for (int i = 0; i < 256; ++i) ASSERT_EQ(bytes[i], i);
}

// ---------------------------------------------------------------- fixture

int move_index(const Position& pos, Color side, const char* text) {
    // The index is used on lists from gen_legal_moves, so both must keep the same order.
    std::vector<std::string> texts = move_texts(pos, side);
    for (size_t i = 0; i < texts.size(); ++i)
        if (texts[i] == text) return (int)i;
    // An unknown text marks the test as failed, and index 0 lets it run on.
    ADD_FAILURE() << "no move " << text;
    return 0;
}

Position after(const Position& pos, Color side, const char* text) {
    MoveList moves;
    gen_legal_moves(pos, moves, side);
    return moves.moves[move_index(pos, side, text)];
}

// Books in a private folder and the program log beside them.
class Book : public ::testing::Test {
protected:
    TemporaryFolder temp{"velmora_book"};
    fs::path dir = temp.path;
    void SetUp() override {
        init_popcount();
        // The log goes to the private folder, so that log_text() and empty_log() work on this
        // test's lines alone.
        set_log_file((dir / "Velmora.log").string().c_str());
        saved_mode = take_engine_options().book_mode;
    }
    void TearDown() override {
        set_book_mode(saved_mode);
        free_opening_book();
        set_log_file(nullptr);
    }
    std::string path(const char* name) { return (dir / name).string(); }
    std::string log_text() { return read_text_file(log_file()); }
    // Opening for writing cuts the file to nothing; closing it at once leaves it empty.
    void empty_log() { fclose(fopen(log_file(), "w")); }
    // Zero slots leaves the table size to the placement. An ASSERT in here ends this helper only,
    // and the calling test goes on.
    void load(const std::vector<BookSource>& sources, i32 slots = 0) {
        BookParts parts;
        ASSERT_EQ(place_book_entries(sources.data(), (int)sources.size(), slots, &parts), BOOK_WRITE_OK);
        std::vector<u8> image = encode_book_image(parts);
        ASSERT_EQ(load_opening_book_image("test.odb", image.data(), image.size()), 0) << log_text();
    }
    // The defaults are what a caller sees when no move was given: result 0 and index -1.
    struct Choice {
        int result = 0;
        int index = -1;
        int value = 0;
        std::string text;
    };
    Choice choose(const Position& pos, Color side, size_t text_size = GETMOVE_TEXT_SIZE) {
        MoveList moves;
        gen_legal_moves(pos, moves, side);
        Choice c;
        // One byte more than the callee is told about, filled with a mark, shows whether the
        // report runs past its size.
        std::vector<char> text(text_size + 1, '#');
        c.result = book_choose_move(pos, side, moves, mode, &c.index, &c.value, text.data(), text_size);
        EXPECT_EQ(text[text_size], '#') << "report written past its buffer";
        // With size 0 no terminator is written, and reading the buffer as a string would run past
        // its end.
        if (c.result && text_size > 0) c.text = text.data();
        return c;
    }
    // The set of moves (as texts) that many choices under the mode produce.
    std::set<std::string> chosen_moves(const Position& pos, Color side, u32 chosen_mode) {
        // This stays set after the call, so a test that goes on with choose() must set its own
        // mode first.
        mode = chosen_mode;
        std::set<std::string> seen;
        // The choice is random; 300 draws give each candidate many chances to appear.
        for (int i = 0; i < 300; ++i) {
            Choice c = choose(pos, side);
            EXPECT_EQ(c.result, 1);
            if (!c.result) break;
            seen.insert(move_texts(pos, side)[c.index]);
        }
        return seen;
    }
    u32 mode = BOOK_BEST;  // the mode choose() asks for
    u32 saved_mode = BOOK_BEST;
};

// ---------------------------------------------------------------- loading

TEST_F(Book, WrittenBookReadsBackEntryForEntry) {
    std::vector<GamePosition> game = random_game_positions(50, 7);
    std::vector<BookSource> sources;
    std::set<std::tuple<u64, u64, u64, Color>> taken;
    std::mt19937 rng(3);
    for (const GamePosition& g : game) {
        MoveList moves;
        // Without a legal move there is no index to store, and the remainder by moves.count below
        // would divide by zero.
        if (g.pos.black == 0 || !gen_legal_moves(g.pos, moves, g.side)) continue;
        // A random game can repeat a position, and the book holds one entry for each position and
        // side.
        if (!taken.insert({g.pos.black, g.pos.white, g.pos.kings, g.side}).second) continue;
        int best = (int)(rng() % moves.count);
        // Two times in three a second move is stored. Taking the next index, wrapped round, keeps
        // it different from the best: with 5 moves and best 4 it is 0.
        int second = moves.count > 1 && rng() % 3 ? (best + 1) % (int)moves.count : BOOK_NO_SECOND;
        // Gives -2048 to 2047, negative values included, so the sign must survive the packing.
        int value = (int)(rng() % 4096) - 2048;
        // With kings on the board the entry keeps its king board index where the second move would
        // be, so no second can be stored.
        sources.push_back({g.pos, g.side, best, g.pos.kings ? BOOK_NO_SECOND : second, value});
    }
    ASSERT_GT(sources.size(), 1000u);
    std::string file = path("Velmora.odb");
    ASSERT_EQ(write_opening_book(file.c_str(), sources.data(), (int)sources.size(), 0), BOOK_WRITE_OK);
    ASSERT_EQ(load_opening_book_file(file.c_str()), 0) << log_text();
    EXPECT_EQ(book_state.book_loaded, 1u);
    EXPECT_STREQ(book_state.book_header.version, "3.00");
    EXPECT_EQ(book_state.book_header.positions, (i32)sources.size());
    EXPECT_NE(log_text().find("version 3.00, " + std::to_string(sources.size()) + " positions read\n"),
              std::string::npos);

    int with_kings = 0;
    for (const BookSource& s : sources) {
        const BookEntry* e = book_probe(s.pos, s.side);
        ASSERT_NE(e, nullptr);
        // The entry does not tell by itself how those shared bits are meant; the caller must pass
        // whether the position has kings.
        BookMoveInfo m = book_decode_entry(*e, s.pos.kings != 0);
        EXPECT_EQ(m.best, s.best);
        EXPECT_EQ(m.second, s.second);
        EXPECT_EQ(m.value, s.value);
        with_kings += s.pos.kings != 0;
        // The same men of the other side to move are another position.
        if (!taken.count({s.pos.black, s.pos.white, s.pos.kings, s.side ^ 1})) {
            EXPECT_EQ(book_probe(s.pos, s.side ^ 1), nullptr);
        }
    }
    // Guards the sample: without enough king positions the loop would hardly test the king boards.
    EXPECT_GT(with_kings, 100);
    EXPECT_GT(book_state.book_header.king_boards, 100);
    EXPECT_EQ(book_probe(start_position(), BLACK), nullptr);
}

TEST_F(Book, PositionWithKingsUsesItsKingBoardAndHasNoSecondMove) {
    Position kings = diagram("K46 31", "K5 20");
    Position other_kings = diagram("46 K31", "K5 20");  // same squares, another king board
    // The second position has its kings elsewhere, so the book needs two king boards.
    load({{kings, WHITE, 0, BOOK_NO_SECOND, -1234}, {diagram("K47", "K4"), WHITE, 0, BOOK_NO_SECOND, 5}});
    ASSERT_EQ(book_state.book_header.king_boards, 2);
    const BookEntry* e = book_probe(kings, WHITE);
    ASSERT_NE(e, nullptr);
    // King board index 0 sits where a second move would be read without kings.
    BookMoveInfo m = book_decode_entry(*e, true);
    EXPECT_EQ(m.second, BOOK_NO_SECOND);
    EXPECT_EQ(m.value, -1234);
    // Both positions occupy the same squares, so the occupied squares alone would match; the king
    // board must be compared as well.
    EXPECT_EQ(book_probe(other_kings, WHITE), nullptr);
    Position no_kings = kings;
    no_kings.kings = 0;
    EXPECT_EQ(book_probe(no_kings, WHITE), nullptr);
}

TEST_F(Book, VersionMustNotCompareLowerThan300) {
    struct Case {
        const char* version;
        int result;
    };
    // The comparison is of text, not numbers: "10.0" is refused because '1' comes before '3',
    // "3.0" because it is only the beginning of "3.00", while "4" and "3.00beta" sort after it.
    const Case cases[] = {{"3.00", 0}, {"3.10", 0}, {"4", 0}, {"3.00beta", 0},
                          {"2.99", 1}, {"10.0", 1}, {"3.0", 1},  {"", 1}};
    BookParts parts;
    BookSource one{start_position(), WHITE, 0, BOOK_NO_SECOND, 0};
    ASSERT_EQ(place_book_entries(&one, 1, 0, &parts), BOOK_WRITE_OK);
    for (const Case& c : cases) {
        empty_log();
        // Clears the whole field, so that no character of a longer version from the case before
        // remains behind the new one.
        memset(parts.header.version, 0, sizeof parts.header.version);
        snprintf(parts.header.version, sizeof parts.header.version, "%s", c.version);
        std::vector<u8> image = encode_book_image(parts);
        EXPECT_EQ(load_opening_book_image("Velmora.odb", image.data(), image.size()), c.result) << c.version;
        EXPECT_EQ(book_state.book_loaded, c.result ? 0u : 1u) << c.version;
        if (c.result) {
            EXPECT_EQ(log_text(), "Old version of Velmora.odb incompatible with this engine\n") << c.version;
        }
    }
}

TEST_F(Book, MissingFileIsRefusedWithoutALogLine) {
    empty_log();
    // The result is the same 1 as for a damaged book; the empty log is what tells the two apart.
    EXPECT_EQ(load_opening_book_file(path("nothing.odb").c_str()), 1);
    EXPECT_EQ(book_state.book_loaded, 0u);
    EXPECT_EQ(log_text(), "");
}

using PartsDamage = void (*)(BookParts&);
using ImageDamage = void (*)(std::vector<u8>&);

// Finds an entry by its black word, which differs between the two positions of the damage test.
// Without a match the test is marked as failed and slot 0 is returned, so the table must not be
// empty.
BookEntry& slot_with(BookParts& p, u64 black) {
    for (BookEntry& e : p.slots)
        if (e.black == black) return e;
    ADD_FAILURE() << "no slot";
    return p.slots[0];
}

// Kept outside the test because the damage functions are plain function pointers: their lambdas
// cannot capture a local.
const Position DAMAGE_KINGS = diagram("K46 31", "K5 20");

TEST_F(Book, DamagedBooksAreRefusedWithALogLine) {
    const Position start = start_position();
    std::vector<BookSource> sources = {{start, WHITE, 2, 5, 10}, {DAMAGE_KINGS, WHITE, 0, BOOK_NO_SECOND, -3}};
    BookParts good;
    ASSERT_EQ(place_book_entries(sources.data(), (int)sources.size(), 7, &good), BOOK_WRITE_OK);
    // A header of 32 bytes, 7 slots of 20 and one king board of 8 make 180, the size the first two
    // messages quote.
    ASSERT_EQ(encode_book_image(good).size(), 180u);

    struct Case {
        const char* name;
        // A case damages either the parts before encoding or the finished image; the other pointer
        // is null and skipped.
        PartsDamage parts;
        ImageDamage image;
        const char* log;
    };
    const Case cases[] = {
        {"truncated", nullptr, [](std::vector<u8>& i) { i.pop_back(); }, "file of 179 bytes, its header says 180"},
        {"longer", nullptr, [](std::vector<u8>& i) { i.push_back(0); }, "file of 181 bytes, its header says 180"},
        {"shorter than a header", nullptr, [](std::vector<u8>& i) { i.resize(31); }, "shorter than its header"},
        {"empty", nullptr, [](std::vector<u8>& i) { i.clear(); }, "shorter than its header"},
        {"version without its end",
         [](BookParts& p) { memset(p.header.version, '3', sizeof p.header.version); }, nullptr,
         "version text without its end"},
        {"no slots",
         [](BookParts& p) {
             // Count and slots go together here. The next case changes the count alone and expects
             // the same message, so the count is judged before the file size.
             p.header.slots = 0;
             p.slots.clear();
         },
         nullptr, "no slots"},
        {"negative slot count", [](BookParts& p) { p.header.slots = -7; }, nullptr, "no slots"},
        {"probe over the slot count", [](BookParts& p) { p.header.max_probe = 8; }, nullptr,
         "probe length 8 over the slot count 7"},
        {"scratch would not fit",
         [](BookParts& p) {
             // One slot over the limit, while the parts still hold 7: the refusal has to come from
             // the header, before the size is compared.
             p.header.slots = BOOK_MAX_SLOTS + 1;
             p.header.max_probe = 1;
         },
         nullptr, "16777217 slots are more than the 16777216 its scratch memory holds"},
        {"negative king boards", [](BookParts& p) { p.header.king_boards = -1; }, nullptr,
         "negative king board count"},
        {"king board index out of range",
         [](BookParts& p) { slot_with(p, DAMAGE_KINGS.black).info += 1u << 9; }, nullptr,
         "king board index 1 out of range in slot"},
        {"best move index beyond the moves",
         [](BookParts& p) {
             BookEntry& e = slot_with(p, START_BLACK);
             // The best move index is 7 bits from bit 2. They are cleared first, since OR alone
             // would mix the 9 with the stored 2 and give 11. The start position has moves 0 to 8,
             // so 9 is the first index out of range.
             e.info = (e.info & ~(0x7fu << 2)) | (9u << 2);
         },
         nullptr, "best move index 9 beyond the 9 moves in slot"},
        {"best move of a king position beyond the moves",
         [](BookParts& p) { slot_with(p, DAMAGE_KINGS.black).info |= 0x7fu << 2; }, nullptr,
         "best move index 127 beyond the"},
        {"pieces of both colours on a square", [](BookParts& p) { slot_with(p, START_BLACK).white |= 1; },
         nullptr, "impossible position in slot"},
        {"a piece off the board", [](BookParts& p) { slot_with(p, START_BLACK).black |= 1ULL << 10; }, nullptr,
         "impossible position in slot"},
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that damages do not add up.
        BookParts parts = good;
        if (c.parts) c.parts(parts);
        std::vector<u8> image = encode_book_image(parts);
        if (c.image) c.image(image);
        // A good book first: a refusal must also leave no book behind.
        std::vector<u8> ok = encode_book_image(good);
        ASSERT_EQ(load_opening_book_image("Velmora.odb", ok.data(), ok.size()), 0);
        // Loading the good book writes its own line, which would spoil the count of exactly one
        // below.
        empty_log();
        std::string file = path("damaged.odb");
        FILE* f = fopen(file.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        if (!image.empty()) fwrite(image.data(), 1, image.size(), f);
        fclose(f);
        EXPECT_EQ(load_opening_book_file(file.c_str()), 1) << c.name;
        EXPECT_EQ(book_state.book_loaded, 0u) << c.name;
        EXPECT_EQ(book_probe(start, WHITE), nullptr) << c.name;
        std::string log = log_text();
        // rfind from position 0 matches only at the very beginning, so the line must open with the
        // file's name.
        EXPECT_EQ(log.rfind(file + " refused: ", 0), 0u) << c.name << ": " << log;
        EXPECT_NE(log.find(c.log), std::string::npos) << c.name << ": " << log;
        EXPECT_EQ(std::count(log.begin(), log.end(), '\n'), 1) << c.name << ": " << log;
        // The memory form refuses the same way.
        EXPECT_EQ(load_opening_book_image("m", image.data(), image.size()), 1) << c.name;
    }
}

// ---------------------------------------------------------------- choosing

// White to move at the start. In book after the moves below (Black's view,
// lower is better for White): 32-28 best at -20 through a two-position line
// ending at -20; 33-28 second at -15; 31-27 at -20; 34-30 at -12 (within 10 of
// the best); 35-30 at -5 (more than 10 away).
class BookModes : public Book {
protected:
    Position start = start_position();
    std::vector<BookSource> sources;
    int best = 0, second = 0;
    void SetUp() override {
        // This override hides the fixture's SetUp, which must still run: TearDown relies on the
        // mode it saved.
        Book::SetUp();
        best = move_index(start, WHITE, "32-28");
        second = move_index(start, WHITE, "33-28");
        // The root entry stays at index 0; tests change sources[0] before load() to vary the
        // stored best and second move.
        sources.push_back({start, WHITE, best, second, 0});
        Position a = after(start, WHITE, "32-28");
        // This -50 must not show up in a report: the line goes on to the next position and takes
        // the -20 stored there.
        sources.push_back({a, BLACK, move_index(a, BLACK, "19-23"), BOOK_NO_SECOND, -50});
        Position a2 = after(a, BLACK, "19-23");
        sources.push_back({a2, WHITE, 0, BOOK_NO_SECOND, -20});
        add_reply("33-28", -15);
        add_reply("31-27", -20);
        add_reply("34-30", -12);
        add_reply("35-30", -5);
    }
    void add_reply(const char* move, int value) {
        // Black's stored move leads out of the book, so the line ends at once and is reported with
        // length 1.
        sources.push_back({after(start, WHITE, move), BLACK, 0, BOOK_NO_SECOND, value});
    }
};

TEST_F(BookModes, EachModeOffersItsCandidates) {
    load(sources);
    mt_seed(99);
    EXPECT_EQ(chosen_moves(start, WHITE, BOOK_BEST), (std::set<std::string>{"32-28", "33-28"}));
    // Asked directly, the off mode offers the same moves as the best mode; it is getmove that
    // leaves the book alone, as a later test shows.
    EXPECT_EQ(chosen_moves(start, WHITE, BOOK_OFF), (std::set<std::string>{"32-28", "33-28"}));
    // Adds the moves that share the top value: 31-27 has -20 like the best. 33-28 at -15 is there
    // only as the stored second move.
    EXPECT_EQ(chosen_moves(start, WHITE, BOOK_GOOD), (std::set<std::string>{"32-28", "33-28", "31-27"}));
    EXPECT_EQ(chosen_moves(start, WHITE, BOOK_ALL_KINDS),
              (std::set<std::string>{"32-28", "33-28", "31-27", "34-30"}));
}

TEST_F(BookModes, ReportListsChosenMoveThenOtherInBookMoves) {
    // Leaves one candidate in the best mode, so the random choice cannot change the report.
    sources[0].second = BOOK_NO_SECOND;
    load(sources);
    mode = BOOK_BEST;
    for (int i = 0; i < 20; ++i) {
        Choice c = choose(start, WHITE);
        ASSERT_EQ(c.result, 1);
        EXPECT_EQ(c.index, best);
        // The line's value is the one stored at its last book position.
        EXPECT_EQ(c.value, -20);
        // Each move shows its line's value and length, then * for a candidate or ? for the rest.
        // The chosen move leads; the others follow from White's best, -20, to the worst, -5.
        EXPECT_EQ(c.text, "32-28(-20/2)*  31-27(-20/1)?  33-28(-15/1)?  34-30(-12/1)?  35-30(-5/1)?");
    }
    mode = BOOK_ALL_KINDS;
    mt_seed(5);
    std::set<std::string> reports;
    for (int i = 0; i < 100; ++i) reports.insert(choose(start, WHITE).text);
    // When 31-27 is chosen, 32-28 comes next with the same -20. 35-30 keeps its ? because -5 is 15
    // away from -20.
    EXPECT_TRUE(reports.count("31-27(-20/1)*  32-28(-20/2)*  33-28(-15/1)*  34-30(-12/1)*  35-30(-5/1)?"));
}

TEST_F(BookModes, ReportIsCutAtItsBuffer) {
    load(sources);
    Choice c = choose(start, WHITE, 12);
    ASSERT_EQ(c.result, 1);
    // 12 bytes hold 11 characters and the terminator.
    EXPECT_EQ(c.text.size(), 11u);
    // No room for a report must not stop the choice; the mark checked in choose() shows that
    // nothing was written.
    Choice none = choose(start, WHITE, 0);
    EXPECT_EQ(none.result, 1);
}

TEST_F(BookModes, BlackToMovePrefersHigherValues) {
    Position a = after(start, WHITE, "32-28");
    std::vector<BookSource> book = {{a, BLACK, move_index(a, BLACK, "19-23"), move_index(a, BLACK, "18-22"), 0}};
    const char* replies[] = {"19-23", "18-22", "17-21", "20-24"};
    // In the order of replies. The top is 40, so the good mode adds 20-24 but not 17-21, although
    // that equals the stored best at 30. 17-21 is exactly 10 below the top and still counts for
    // the widest mode.
    const int values[] = {30, 22, 30, 40};
    for (int i = 0; i < 4; ++i) book.push_back({after(a, BLACK, replies[i]), WHITE, 0, BOOK_NO_SECOND, values[i]});
    load(book);
    mt_seed(1);
    EXPECT_EQ(chosen_moves(a, BLACK, BOOK_GOOD), (std::set<std::string>{"19-23", "18-22", "20-24"}));
    EXPECT_EQ(chosen_moves(a, BLACK, BOOK_ALL_KINDS),
              (std::set<std::string>{"19-23", "18-22", "20-24", "17-21"}));
    // Equal values list the stored best move first.
    mode = BOOK_BEST;
    std::set<std::string> reports;
    for (int i = 0; i < 50; ++i) reports.insert(choose(a, BLACK).text);
    // Two reports, one for each stored move chosen. The rest run from high to low, the reverse of
    // White's order, and 19-23 stands before 17-21 at the same 30.
    EXPECT_EQ(reports, (std::set<std::string>{"19-23(30/1)*  20-24(40/1)?  17-21(30/1)?  18-22(22/1)*",
                                              "18-22(22/1)*  20-24(40/1)?  19-23(30/1)*  17-21(30/1)?"}));
}

TEST_F(BookModes, StoredBestMoveOutsideTheBookIsRatedWithTheRootValue) {
    // No entry follows 31-26, so there is no line to take a value from. The root's own 17 stands
    // in, with length 0.
    sources[0].best = move_index(start, WHITE, "31-26");
    sources[0].value = 17;
    load(sources);
    mt_seed(2);
    EXPECT_EQ(chosen_moves(start, WHITE, BOOK_BEST), (std::set<std::string>{"31-26", "33-28"}));
    bool listed_unchosen = false;
    for (int i = 0; i < 50; ++i) {
        Choice c = choose(start, WHITE);
        if (c.text.rfind("31-26", 0) == 0) {
            EXPECT_EQ(c.value, 17);
            EXPECT_EQ(c.text.substr(0, 12), "31-26(17/0)*");
        } else {
            // When 33-28 is chosen instead, the unrated move must be missing from the report
            // altogether.
            listed_unchosen |= c.text.find("31-26") != std::string::npos;
        }
    }
    EXPECT_FALSE(listed_unchosen);
}

TEST_F(BookModes, SecondMoveOutsideTheBookIsNotOffered) {
    // Its successor's value is unknown; played, it would report a lost game.
    sources[0].second = move_index(start, WHITE, "31-26");
    load(sources);
    mt_seed(3);
    for (u32 m : {BOOK_BEST, BOOK_GOOD}) {
        mode = m;
        for (int i = 0; i < 100; ++i) {
            Choice c = choose(start, WHITE);
            ASSERT_EQ(c.result, 1);
            // Only the best move may be rated without an entry behind it, so a second move without
            // one is dropped in both modes.
            EXPECT_NE(c.index, sources[0].second);
            EXPECT_GT(c.value, -4001);
            EXPECT_LT(c.value, 4001);
        }
    }
}

TEST_F(BookModes, PositionOutsideTheBookOrWithoutCandidateGivesNoMove) {
    load(sources);
    EXPECT_EQ(choose(after(start, WHITE, "31-26"), BLACK).result, 0);
    // A move list that is not the position's: the stored indices point past it.
    MoveList few;
    gen_legal_moves(start, few, WHITE);
    few.count = 1;
    int index = -1, value = 0;
    char text[100] = "untouched";
    EXPECT_EQ(book_choose_move(start, WHITE, few, BOOK_BEST, &index, &value, text, sizeof text), 0);
    // A refused choice leaves the caller's index as it was.
    EXPECT_EQ(index, -1);
    free_opening_book();
    EXPECT_EQ(choose(start, WHITE).result, 0);
}

TEST_F(BookModes, GetmovePlaysTheBookMoveWithoutSearching) {
    init_search_threads();
    ASSERT_EQ(load_weights_file(VELMORA_SOURCE_DIR "/data/weights.bin"), 0);
    set_hashtable_mb(8);
    const SearchLimits limits{0.03, 0.05, 0.4, 0, 0, GETMOVE_NO_LOG, nullptr};
    // With one candidate left, move, value and report can be compared exactly.
    sources[0].second = BOOK_NO_SECOND;
    load(sources);
    // Loading has just written its line, and the log is compared as a whole below.
    empty_log();

    char text[GETMOVE_TEXT_SIZE];
    u32 stop = 0;
    Position result{};
    i32 scored = -1;
    Position pos = start;
    set_book_mode(BOOK_BEST);
    // Built after the mode is set, and built again after the change to BOOK_OFF below, so that
    // each call goes with its own mode.
    GetmoveRequest request = search_request(limits);
    // The return value is that of the book line, -20 from its last position, not the 0 stored at
    // the root.
    EXPECT_EQ(getmove(&pos, WHITE, &request, text, &stop, &result, &scored), -20);
    EXPECT_TRUE(result == after(start, WHITE, "32-28"));
    EXPECT_EQ(scored, 1);
    EXPECT_STREQ(text, "32-28(-20/2)*  31-27(-20/1)?  33-28(-15/1)?  34-30(-12/1)?  35-30(-5/1)?");
    EXPECT_EQ(log_text(), std::string(text) + "\n");

    set_book_mode(BOOK_OFF);
    request = search_request(limits);
    getmove(&pos, WHITE, &request, text, &stop, &result, &scored);
    // With the book off the text comes from elsewhere, so the mark of the book move must not be in
    // it.
    EXPECT_EQ(std::string(text).find("(-20/2)*"), std::string::npos) << text;
}

TEST_F(Book, LineReturningToAVisitedPositionStops) {
    // Two kings shuffle: four positions that follow each other round.
    Position p0 = diagram("K50", "K1");
    Position p1 = after(p0, WHITE, "50-45");
    Position p2 = after(p1, BLACK, "1-6");
    Position p3 = after(p2, WHITE, "45-50");
    // The last move must restore p0 exactly, kings included, or the line would leave the book
    // instead of closing.
    ASSERT_TRUE(after(p3, BLACK, "6-1") == p0);
    load({{p0, WHITE, move_index(p0, WHITE, "50-45"), BOOK_NO_SECOND, 1},
          {p1, BLACK, move_index(p1, BLACK, "1-6"), BOOK_NO_SECOND, 2},
          {p2, WHITE, move_index(p2, WHITE, "45-50"), BOOK_NO_SECOND, 3},
          {p3, BLACK, move_index(p3, BLACK, "6-1"), BOOK_NO_SECOND, 4}});
    mode = BOOK_BEST;
    // Counting back from the revisited p1 at 0, p0 gets 1, p3 2, p2 3 and p1 4; the report adds
    // the move 50-45 itself and shows 5. The value 2 of p1 is carried round unchanged.
    Choice c = choose(p0, WHITE);
    ASSERT_EQ(c.result, 1);
    // 50-45 leads round p1, p2, p3, p0 back to p1, whose record is taken as
    // it stood (length 0, its own value).
    EXPECT_EQ(c.text, "50-45(2/5)*");
    EXPECT_EQ(c.value, 2);
}

TEST_F(Book, LongLineIsFollowedWithoutRecursionAndItsLengthSaturates) {
    // A line of 1000 distinct positions of four kings, none with a capture.
    Position pos = diagram("K46 K50", "K1 K5");
    Color side = WHITE;
    std::set<std::pair<std::tuple<u64, u64, u64>, Color>> seen;
    std::vector<BookSource> line;
    std::mt19937 rng(11);
    while (line.size() < 1000) {
        // The side belongs to the key, since the same kings with the other side to move are a new
        // position.
        seen.insert({{pos.black, pos.white, pos.kings}, side});
        MoveList moves;
        gen_legal_moves(pos, moves, side);
        std::vector<int> fit;
        for (u32 i = 0; i < moves.count; ++i) {
            const Position& n = moves.moves[i];
            // Leaving out captures keeps all four kings on the board. Leaving out visited
            // positions keeps the line from closing into a ring, which would end it early.
            if (!has_capture(n, side ^ 1) && !seen.count({{n.black, n.white, n.kings}, side ^ 1})) fit.push_back(i);
        }
        // A random walk can run into a dead end; this reports it before the remainder by an empty
        // list's size.
        ASSERT_FALSE(fit.empty()) << "walk stuck after " << line.size();
        int pick = fit[rng() % fit.size()];
        // Position i gets i % 100, so the first holds 0 and the last, number 999, holds 99.
        line.push_back({pos, side, pick, BOOK_NO_SECOND, (int)(line.size() % 100)});
        // The last pick also leads to an unvisited position, which is not stored, so the line ends
        // there.
        pos = moves.moves[pick];
        side ^= 1;
    }
    load(line);
    mode = BOOK_BEST;
    Choice c = choose(line[0].pos, line[0].side);
    ASSERT_EQ(c.result, 1);
    EXPECT_EQ(c.index, line[0].best);
    // The value must come from the far end of the line, 99; the successor of the first position
    // holds 1.
    EXPECT_EQ(c.value, 999 % 100);
    // The length stops at 127, although the line runs through far more positions.
    EXPECT_NE(c.text.find("(99/127)*"), std::string::npos) << c.text;
}

}  // namespace
