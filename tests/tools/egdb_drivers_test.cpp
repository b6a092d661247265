// The drivers read back what the generator wrote: every position of 2 and 3
// pieces through the WLD drivers of every format and the MTC driver, also
// colour-reversed, equals the solver's value; each folder is identified as
// its format by our own rows.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <random>
#include <string>

#include "egdb/egdb_cpr1.h"
#include "egdb/egdb_huff.h"
#include "egdb/egdb_identify.h"
#include "egdb/egdb_mtc.h"
#include "egdb/egdb_rle.h"
#include "egdb/egdb_vmap.h"
#include "egdb/mtc_write.h"
#include "engine/egdb_state.h"
#include "engine/eval.h"
#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/movegen.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/repetition.h"
#include "engine/search.h"
#include "engine/search_egdb.h"
#include "engine/search_job.h"
#include "engine/weights.h"
#include "tools/egdb_gen/db_files.h"
#include "tools/egdb_gen/solver.h"

namespace {

std::string& messages() {
    static std::string text;
    return text;
}
void collect(const char* text) { messages() += text; }

// One position the solver stores, with where it lies for the messages.
struct StoredPosition {
    Position p;
    int color;
    int bm, bk, wm, wk;
    u64 index;
};
std::ostream& operator<<(std::ostream& out, const StoredPosition& s) {
    return out << s.bm << s.bk << s.wm << s.wk << " " << s.index;
}

// Calls check for every position of n pieces that the solver stores, both
// sides to move where it stores both, until a check fails fatally.
template <class Check>
void for_each_stored_position(int n, Check check) {
    for (int bm = 0; bm <= n; ++bm)
        for (int bk = 0; bm + bk <= n; ++bk)
            for (int wm = 0; bm + bk + wm <= n; ++wm) {
                const int wk = n - bm - bk - wm;
                if (!raw_material_stored(bm, bk, wm, wk)) continue;
                for (int color = 0; color < raw_material_sides(bm, bk, wm, wk); ++color)
                    for (u64 i = 0; i < slice_size(bm, bk, wm, wk); ++i) {
                        StoredPosition s{{}, color, bm, bk, wm, wk, i};
                        index_to_position(i, bm, bk, wm, wk, &s.p);
                        check(s);
                        if (::testing::Test::HasFatalFailure()) return;
                    }
            }
}

// 2 and 3 pieces solved, written and opened once for the suite.
class EgdbDrivers : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        const std::string raw = dir + "/raw", wld_dir = dir + "/wld", mtc_dir = dir + "/mtc";
        for (const std::string& d : {raw, wld_dir, mtc_dir}) std::filesystem::create_directories(d);
        for (int n = 2; n <= 3; ++n) {
            int materials[64][4];
            const int count = solve_order(n, materials, 64);
            for (int k = 0; k < count; ++k) {
                SolveStats s;
                const int* m = materials[k];
                ASSERT_EQ(solve_material(&store, raw.c_str(), m[0], m[1], m[2], m[3], 4, 1, &s), 0);
            }
        }
        ASSERT_EQ(raw_load(&store, raw.c_str(), 3, 1), 0);
        std::vector<WrittenFile> files;
        ASSERT_EQ(write_wld_database(raw.c_str(), wld_dir.c_str(), 3, &files), 0);
        ASSERT_EQ(write_mtc_database(raw.c_str(), mtc_dir.c_str(), 3, &files), 0);
        for (EgdbType type : {EGDB_WLD_CPR1, EGDB_WLD_VMAP, EGDB_WLD_HUFF}) {
            const EgdbFormatRow& f = *egdb_format_of_type(type);
            const std::string d = dir + "/" + f.folder;
            std::filesystem::create_directories(d);
            ASSERT_EQ(write_db_files(f, raw.c_str(), d.c_str(), 3, &files, 3), 0);
        }
        wld = rle_open(3, -1, 10, wld_dir.c_str(), nullptr, EgdbKnownCrcs{nullptr, 0});
        mtc = mtc_open(3, 1, mtc_dir.c_str(), nullptr, EgdbKnownCrcs{nullptr, 0});
        ASSERT_NE(wld, nullptr);
        ASSERT_NE(mtc, nullptr);
        others[0] = cpr1_open(3, -1, 10, (dir + "/cpr1_database").c_str(), nullptr, EgdbKnownCrcs{});
        others[1] = vmap_open(3, -1, 10, (dir + "/vmap_database").c_str(), nullptr, EgdbKnownCrcs{});
        others[2] = huff_open(3, -1, 10, (dir + "/huff_database").c_str(), nullptr, EgdbKnownCrcs{});
        for (EgdbDriver* d : others) ASSERT_NE(d, nullptr);
    }
    static void TearDownTestSuite() {
        if (wld) wld->egdb_close(wld);
        if (mtc) mtc->egdb_close(mtc);
        for (EgdbDriver*& d : others) {
            if (d) d->egdb_close(d);
            d = nullptr;
        }
        std::filesystem::remove_all(dir);
    }
    static RawStore store;
    static std::string dir;
    static EgdbDriver* wld;
    static EgdbDriver* mtc;
    static EgdbDriver* others[3];  // catalog-coded, value-mapped, prefix-coded
};
RawStore EgdbDrivers::store;
std::string EgdbDrivers::dir = std::string(VELMORA_BINARY_DIR) + "/egdb_drivers_test" + std::to_string(getpid());
EgdbDriver* EgdbDrivers::wld;
EgdbDriver* EgdbDrivers::mtc;
EgdbDriver* EgdbDrivers::others[3];

TEST_F(EgdbDrivers, ReadBackEverySolvedPositionOfThreePieces) {
    u64 compared = 0;
    for (int n = 2; n <= 3 && !HasFatalFailure(); ++n)
        for_each_stored_position(n, [&](const StoredPosition& s) {
            const Position& p = s.p;
            const int color = s.color;
            Position r;
            reverse_position(&r, &p);
            const int want = raw_lookup_wld(&store, &p, color);
            const int dtc = raw_lookup_dtc(&store, &p, color);
            const int want_mtc = dtc == RAW_DTC_DRAW ? MTC_UNKNOWN : mtc_value_of_distance(dtc);
            ASSERT_EQ(wld->egdb_lookup(wld, &p, color, 0), want) << s;
            ASSERT_EQ(wld->egdb_lookup(wld, &r, color ^ 1, 0), want);
            ASSERT_EQ(mtc->egdb_lookup(mtc, &p, color, 0), want_mtc) << s;
            for (EgdbDriver* d : others) {
                ASSERT_EQ(d->egdb_lookup(d, &p, color, 0), want) << *(u32*)d->driver_data << " " << s;
                ASSERT_EQ(d->egdb_lookup(d, &r, color ^ 1, 0), want);
            }
            ++compared;
        });
    EXPECT_EQ(compared, 8845u + 806300u);
}

// Our own identification rows pick each folder's format, and the open gives
// the driver of that type, which verifies every file against our tables.
TEST_F(EgdbDrivers, OurRowsIdentifyEveryFormatOfOurFolders) {
    struct Case {
        const char* folder;
        int type;
    } cases[] = {{"wld", EGDB_WLD_RUNLEN}, {"mtc", EGDB_MTC}, {"cpr1_database", EGDB_WLD_CPR1},
                 {"vmap_database", EGDB_WLD_VMAP}};
    for (const Case& c : cases) {
        const std::string folder = dir + "/" + c.folder;
        EgdbIdentity id{};
        ASSERT_EQ(identify_egdb_folder(folder.c_str(), &id), 0) << c.folder;
        EXPECT_EQ(id.type, c.type);
        EXPECT_EQ(id.pieces, 3);
        EXPECT_TRUE(id.own);
        EgdbDriver* d = egdb_open("", 10, folder.c_str(), nullptr);
        ASSERT_NE(d, nullptr) << c.folder;
        EXPECT_EQ(*(u32*)d->driver_data, (u32)c.type);
        static std::string report;
        report.clear();
        int abort_flag = 0;
        const int failed = d->egdb_verify(d, [](const char* text) { report += text; }, &abort_flag, nullptr);
        // Every form reports each file to its caller, the log form too.
        EXPECT_EQ(failed, 0) << report;
        EXPECT_EQ(report.substr(report.size() - 10), "No errors\n") << report;
        EXPECT_NE(report.find(folder + EGDB_PATH_SEPARATOR + "db3" + (c.type == EGDB_MTC ? ".cpr_mtc" : c.type == EGDB_WLD_CPR1 ? ".cpr1" : ".cpr") +
                              "  OK\n"),
                  std::string::npos)
            << report;
        d->egdb_close(d);
    }
}

// A block file cut short answers unknown for every position of the slices it
// holds, never a value, since a file of another database would not end
// there either, and the open says the file is short and names it: every
// format, each file, cuts in the middle of the
// last block and of the file, and for the 2-piece files also one byte short
// and at the last block's first byte. The WLD files are held whole, the MTC
// files read through the cache.
TEST_F(EgdbDrivers, ACutBlockFileAnswersUnknownNeverWrong) {
    struct Folder {
        const char* name;
        const char* cpr;
        int block;
        EgdbDriver* (*open)(const std::string& dir);
    } folders[] = {
        {"wld", ".cpr", 4096, [](const std::string& d) { return rle_open(3, -1, 10, d.c_str(), collect, EgdbKnownCrcs{}); }},
        {"mtc", ".cpr_mtc", 16384, [](const std::string& d) { return mtc_open(3, 1, d.c_str(), collect, EgdbKnownCrcs{}); }},
        {"cpr1_database", ".cpr1", 4096,
         [](const std::string& d) { return cpr1_open(3, -1, 10, d.c_str(), collect, EgdbKnownCrcs{}); }},
        {"vmap_database", ".cpr", 4096,
         [](const std::string& d) { return vmap_open(3, -1, 10, d.c_str(), collect, EgdbKnownCrcs{}); }},
        {"huff_database", ".cpr", 4096,
         [](const std::string& d) { return huff_open(3, -1, 10, d.c_str(), collect, EgdbKnownCrcs{}); }},
    };
    const std::string cut_dir = dir + "/cut";
    int cases = 0;
    for (const Folder& f : folders) {
        // Whole, the folder is found sound.
        messages().clear();
        EgdbDriver* whole = f.open(dir + "/" + f.name);
        ASSERT_NE(whole, nullptr);
        EXPECT_EQ(egdb_health(whole).damaged_files, 0) << messages();
        whole->egdb_close(whole);
        for (int n = 2; n <= 3; ++n) {
            const std::string file = "db" + std::to_string(n) + f.cpr;
            const u64 size = std::filesystem::file_size(dir + "/" + f.name + "/" + file);
            const u64 last_block = (size - 1) / f.block * f.block;
            std::vector<u64> cuts = {last_block + (size - last_block) / 2, size / 2};
            if (n == 2) cuts.insert(cuts.end(), {size - 1, last_block});
            for (u64 cut : cuts) {
                SCOPED_TRACE(std::string(f.name) + "/" + file + " cut at " + std::to_string(cut));
                std::filesystem::remove_all(cut_dir);
                std::filesystem::copy(dir + "/" + f.name, cut_dir);
                std::filesystem::resize_file(cut_dir + "/" + file, cut);
                messages().clear();
                EgdbDriver* d = f.open(cut_dir);
                ASSERT_NE(d, nullptr) << messages();
                // Cut inside its last block, or shorter than its index describes.
                const std::string said = "Block file " + cut_dir + EGDB_PATH_SEPARATOR + file;
                EXPECT_TRUE(messages().find(said + " is short") != std::string::npos ||
                            messages().find(said + " holds ") != std::string::npos)
                    << messages();
                EXPECT_EQ(egdb_health(d).first_damaged, file);
                const bool mtc = f.block == 16384;
                u64 lost = 0;
                for_each_stored_position(n, [&](const StoredPosition& s) {
                    int want = raw_lookup_wld(&store, &s.p, s.color);
                    if (mtc) {
                        const int dtc = raw_lookup_dtc(&store, &s.p, s.color);
                        want = dtc == RAW_DTC_DRAW ? MTC_UNKNOWN : mtc_value_of_distance(dtc);
                    }
                    const int unknown = mtc ? MTC_UNKNOWN : EGDB_UNKNOWN;
                    ASSERT_EQ(d->egdb_lookup(d, &s.p, s.color, 0), unknown) << "want " << want << ": " << s;
                    if (want != unknown) ++lost;
                });
                EXPECT_GT(lost, 0u);
                d->egdb_close(d);
                ++cases;
            }
        }
    }
    EXPECT_EQ(cases, 30);
    std::filesystem::remove_all(cut_dir);
}

// getmove on won and lost positions of three pieces: the databases choose
// the move, a won position stays won, and the value is the database win of
// the side that wins (from Black's point of view), never a draw score.
TEST_F(EgdbDrivers, GetmovePlaysTheDatabasesRootMove) {
    init_search_threads();
    ASSERT_EQ(load_weights_file(VELMORA_SOURCE_DIR "/data/weights.bin"), 0);
    set_hashtable_mb(8);
    char text[GETMOVE_TEXT_SIZE];
    egdb_update_state(take_engine_options(), text);
    EgdbInfo saved = egdb_info;
    egdb_info.driver = wld;
    wld->egdb_get_pieces(wld, &egdb_info.maxpieces, &egdb_info.maxpieces_1side, &egdb_info.maxkings_9pcs,
                         &egdb_info.maxkings_1side_8pcs);
    egdb_runtime.mtc_driver = mtc;
    std::mt19937_64 rng(3);
    int won = 0, chosen = 0;
    static SearchJob job;
    for (int n = 0; n < 3000 && won < 40; ++n) {
        int m[4] = {0, 0, 0, 0};
        for (int k = 0; k < 3; ++k) ++m[rng() % 4];
        if (!raw_material_stored(m[0], m[1], m[2], m[3])) continue;
        const Color side = (Color)(rng() % raw_material_sides(m[0], m[1], m[2], m[3]));
        Position p;
        index_to_position(rng() % slice_size(m[0], m[1], m[2], m[3]), m[0], m[1], m[2], m[3], &p);
        if (has_capture(p, side) || has_capture(p, side ^ 1) || raw_lookup_wld(&store, &p, (int)side) != EGDB_WIN)
            continue;
        ++won;
        job.root = p;
        job.side = side;
        job.limits = depth_limits(4, 0, GETMOVE_NO_LOG);
        ASSERT_EQ(run_search_job(job, take_engine_options()), 0);
        EXPECT_EQ(raw_lookup_wld(&store, &job.result, (int)(side ^ 1)), EGDB_LOSS) << job.text;
        if (!strchr(job.text, '(')) continue;
        ++chosen;
        EvalRecord er;
        eval_record_from_position(p, er);
        EXPECT_EQ(job.value, side == BLACK ? db_win_score_black(er) : db_win_score_white(er)) << job.text;
        EXPECT_EQ(job.scored, 1);
    }
    EXPECT_GE(won, 20);
    EXPECT_GE(chosen, won / 2);
    egdb_info = saved;
    egdb_runtime.mtc_driver = nullptr;
}

}  // namespace
