// egdb_root_time: the databases' root move in getmove on random quiet
// positions of N pieces that the solver calls won or lost: how often the
// databases choose, how long getmove takes (worst case and average), and
// whether the move played keeps a won position won; then the same positions
// without the MTC database, where the search plays and the check of its
// move against the WLD database may replace it.
//
//   egdb_root_time --out DIR [--pieces N] [--count K] [--time T] [--weights F]
//
// DIR is egdb_gen's output folder (raw, wld_database, mtc_database), opened
// as their formats whether or not the program knows their CRC-32 values.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/control/time_allocation.h"
#include "egdb/egdb_mtc.h"
#include "egdb/egdb_raw.h"
#include "egdb/egdb_rle.h"
#include "engine/egdb_state.h"
#include "engine/getmove.h"
#include "tools/tool_engine.h"

static RawStore store;

struct Sample {
    Position pos;
    Color side;
    int value;  // for the side to move
};

struct Figures {
    int chosen = 0, kept = 0, won = 0;
    double worst_ms = 0, total_ms = 0;
};

static Figures run(std::vector<Sample>& samples, double seconds) {
    Figures f;
    static SearchJob job;
    for (const Sample& s : samples) {
        job.root = s.pos;
        job.side = s.side;
        job.limits = fixed_search_budget(seconds, false).limits;
        job.limits.flags = GETMOVE_NO_LOG;
        job.limits.hardtime = 1.0 > job.limits.hardtime ? 1.0 : job.limits.hardtime;  // the check runs from 1 s on
        auto t0 = std::chrono::steady_clock::now();
        if (run_search_job(job, take_engine_options()) != 0) exit(1);
        double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
        f.total_ms += ms;
        if (ms > f.worst_ms) f.worst_ms = ms;
        if (strchr(job.text, '(')) ++f.chosen;  // the databases' list of moves
        if (s.value == EGDB_WIN) {
            ++f.won;
            if (raw_lookup_wld(&store, &job.result, (int)(s.side ^ 1)) == EGDB_LOSS) ++f.kept;
        }
    }
    return f;
}

int main(int argc, char** argv) {
    std::string out, weights_file = "data/weights.bin";
    int pieces = 5, count = 200;
    double seconds = 0.1;
    for (int i = 1; i < argc; ++i) {
        if (!strcmp(argv[i], "--out") && i + 1 < argc)
            out = argv[++i];
        else if (!strcmp(argv[i], "--pieces") && i + 1 < argc)
            pieces = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--count") && i + 1 < argc)
            count = atoi(argv[++i]);
        else if (!strcmp(argv[i], "--time") && i + 1 < argc)
            seconds = atof(argv[++i]);
        else if (!strcmp(argv[i], "--weights") && i + 1 < argc)
            weights_file = argv[++i];
        else {
            fprintf(stderr, "usage: egdb_root_time --out DIR [--pieces N] [--count K] [--time T] [--weights F]\n");
            return 2;
        }
    }
    if (!init_tool_engine("egdb_root_time", weights_file.c_str(), 64)) return 1;
    init_binomial_table();
    init_slice_offset_table();
    if (raw_load(&store, (out + "/raw").c_str(), pieces, 0) != 0) {
        fprintf(stderr, "cannot load the raw values from %s/raw\n", out.c_str());
        return 1;
    }
    EgdbDriver* wld = rle_open(pieces, -1, 400, (out + "/wld_database").c_str(), nullptr, EgdbKnownCrcs{nullptr, 0});
    EgdbDriver* mtc = mtc_open(pieces, 1, (out + "/mtc_database").c_str(), nullptr, EgdbKnownCrcs{nullptr, 0});
    if (!wld || !mtc) {
        fprintf(stderr, "cannot open the databases in %s\n", out.c_str());
        return 1;
    }
    // As an adopted initialisation leaves them.
    char text[GETMOVE_TEXT_SIZE];
    egdb_update_state(take_engine_options(), text);
    egdb_info.driver = wld;
    wld->egdb_get_pieces(wld, &egdb_info.maxpieces, &egdb_info.maxpieces_1side, &egdb_info.maxkings_9pcs,
                         &egdb_info.maxkings_1side_8pcs);
    egdb_runtime.mtc_driver = mtc;
    std::vector<Sample> samples;
    std::mt19937_64 rng(9);
    while ((int)samples.size() < count) {
        int m[4] = {0, 0, 0, 0};
        for (int k = 0; k < pieces; ++k) ++m[rng() % 4];
        if (!raw_material_stored(m[0], m[1], m[2], m[3])) continue;
        int color = (int)(rng() % raw_material_sides(m[0], m[1], m[2], m[3]));
        Position p;
        index_to_position(rng() % slice_size(m[0], m[1], m[2], m[3]), m[0], m[1], m[2], m[3], &p);
        if (has_capture(p, (Color)color) || has_capture(p, (Color)(color ^ 1))) continue;
        int v = raw_lookup_wld(&store, &p, color);
        if (v == EGDB_DRAW) continue;
        samples.push_back(Sample{p, (Color)color, v});
    }
    Figures with = run(samples, seconds);
    printf("%d positions of %d pieces (%d won), %.2f s a move\n", count, pieces, with.won, seconds);
    printf("with MTC: databases chose %d; won positions kept won %d/%d; getmove worst %.0f ms, average %.1f ms\n",
           with.chosen, with.kept, with.won, with.worst_ms, with.total_ms / count);
    egdb_runtime.mtc_driver = nullptr;
    Figures without = run(samples, seconds);
    printf("without MTC (search and its check): won positions kept won %d/%d; getmove worst %.0f ms, average %.1f ms\n",
           without.kept, without.won, without.worst_ms, without.total_ms / count);
    return 0;
}
