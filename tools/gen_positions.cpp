// gen_positions --out FILE --games N --seed S [--weights F] [--depth D] [--nodes N]
//               [--three-move F] [--random-opening P] [--random-plies P] [--random-rate R]
//               [--max-plies M] [--hash MB] [--wld DIR] [--egdb-cache MB]
// gen_positions --list-openings FILE
// Plays N self-play games and writes the quiet positions of each game with
// its result and the search score as TrainPosition records. A fraction F of
// the games starts from one of the 658 three-move openings, the others from
// 2 to P random plies; in the first plies (--random-plies) a move is random
// now and then (--random-rate). Every game is played to its end (no legal
// move, threefold repetition, 25 king moves each, or the ply limit
// adjudicated by the score). Positions where the side to move must capture
// are replaced by the leaf of their capture line. With a WLD database
// (--wld) the searches use it as the program does, a game ends with the
// database's result as soon as it holds the position, and every kept
// position it holds is labelled with its exact result and no search score,
// so no ending is played out, or scored, by the evaluation. The file appears under its
// name only when complete, so an interrupted run can be resumed by whoever
// starts the missing files. --list-openings writes the three-move openings
// that keep the material level, or leave Black a capture to level it, as FEN
// lines: the start positions of the weight matches.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "app/game/game_history.h"
#include "app/game/repetition_history.h"
#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "engine/search_job.h"
#include "engine/train.h"
#include "base/fen.h"
#include "engine/weights.h"
#include "os/clock.h"
#include "tools/tool_databases.h"

constexpr int ADJUDICATION_MARGIN = 150;
constexpr int REVERSIBLE_PLIES_DRAW = 50;

struct Options {
    std::string out;
    std::string weights = "data/weights.bin";
    std::string list_openings;
    int games = 0;
    u32 seed = 1;
    int depth = 0;
    u64 nodes = 0;
    double three_move = 0.5;
    int random_opening = 4;
    int random_plies = 16;
    double random_rate = 0.08;
    int max_plies = 300;
    u32 hash_mb = 1;  // each search sweeps the whole table first: a small one keeps moves cheap
    std::string wld;
    u32 egdb_cache_mb = 256;  // the 2-5 piece run-length files are then held whole
};

static Options opts;

static int usage() {
    fprintf(stderr,
            "usage: gen_positions --out FILE --games N --seed S [--weights F] [--depth D] [--nodes N]\n"
            "                     [--three-move F] [--random-opening P] [--random-plies P] [--random-rate R]\n"
            "                     [--max-plies M] [--hash MB] [--wld DIR] [--egdb-cache MB]\n"
            "       gen_positions --list-openings FILE\n");
    return 2;
}

static bool parse_args(int argc, char** argv) {
    for (int i = 1; i + 1 < argc; i += 2) {
        const char *a = argv[i], *v = argv[i + 1];
        if (!strcmp(a, "--out")) opts.out = v;
        else if (!strcmp(a, "--weights")) opts.weights = v;
        else if (!strcmp(a, "--games")) opts.games = atoi(v);
        else if (!strcmp(a, "--seed")) opts.seed = (u32)strtoul(v, nullptr, 10);
        else if (!strcmp(a, "--depth")) opts.depth = atoi(v);
        else if (!strcmp(a, "--nodes")) opts.nodes = strtoull(v, nullptr, 10);
        else if (!strcmp(a, "--list-openings")) opts.list_openings = v;
        else if (!strcmp(a, "--three-move")) opts.three_move = atof(v);
        else if (!strcmp(a, "--random-opening")) opts.random_opening = atoi(v);
        else if (!strcmp(a, "--random-plies")) opts.random_plies = atoi(v);
        else if (!strcmp(a, "--random-rate")) opts.random_rate = atof(v);
        else if (!strcmp(a, "--max-plies")) opts.max_plies = atoi(v);
        else if (!strcmp(a, "--hash")) opts.hash_mb = (u32)atoi(v);
        else if (!strcmp(a, "--wld")) opts.wld = v;
        else if (!strcmp(a, "--egdb-cache")) opts.egdb_cache_mb = (u32)atoi(v);
        else return false;
    }
    if (argc % 2 == 0) return false;
    if (!opts.list_openings.empty()) return true;
    if (opts.three_move < 0 || opts.three_move > 1 || opts.random_opening < 2) return false;
    // Without a limit a search would run for ever: depth or nodes is required.
    return !opts.out.empty() && opts.games > 0 && (opts.depth > 0 || opts.nodes > 0) && opts.max_plies > 0;
}

struct Ply {
    Position pos;
    Color side;
    i16 score;  // Black's point of view
};

// The positions since the last capture or man's move, newest first, as the
// program hands them to its searches.
static void set_repetition_history(const std::vector<Ply>& game, std::vector<RepetitionRecord>& out) {
    static std::vector<GameHistoryEntry> played;
    played.clear();
    for (const Ply& p : game) played.push_back(GameHistoryEntry{0, p.side, p.pos});
    build_game_repetition_history(played.data(), (u32)played.size(), out);
}

static int repeats_of_last(const std::vector<Ply>& game) {
    const Ply& now = game.back();
    int repeats = 0;
    for (size_t k = game.size(); k-- > 0;) {
        if (game[k].pos == now.pos && game[k].side == now.side) ++repeats;
        if (k > 0 && is_irreversible_step(game[k - 1].pos, game[k].pos)) break;
    }
    return repeats;
}

static i16 clamp_score(int v) { return (i16)(v > 30000 ? 30000 : v < -30000 ? -30000 : v); }

struct GameStats {
    long games = 0, positions = 0, plies = 0;
    long black_wins = 0, draws = 0, white_wins = 0, adjudicated = 0;
    long by_database = 0;           // games the database ended
    long database_positions = 0;    // kept positions it labelled
};

static std::vector<OpeningLine> three_move_lines;

// The opening plies of a game: a three-move opening or a few random plies.
static void play_opening(std::mt19937_64& rng, std::vector<Ply>& game) {
    game.assign(1, Ply{start_position(), WHITE, TRAIN_NO_SCORE});
    if (std::uniform_real_distribution<double>(0, 1)(rng) < opts.three_move) {
        const OpeningLine& line = three_move_lines[rng() % three_move_lines.size()];
        for (const Position& p : line.ply) game.push_back(Ply{p, game.back().side ^ 1, TRAIN_NO_SCORE});
        return;
    }
    const int plies = 2 + (int)(rng() % (opts.random_opening - 1));
    for (int k = 0; k < plies; ++k) {
        const Ply now = game.back();
        MoveList moves;
        if (gen_legal_moves(now.pos, moves, now.side) == 0) return;
        game.push_back(Ply{moves.moves[rng() % moves.count], now.side ^ 1, TRAIN_NO_SCORE});
    }
}

// Plays one game; returns Black's points times two.
static int play_game(std::mt19937_64& rng, std::vector<Ply>& game, GameStats& stats) {
    static SearchJob m;
    m.limits = depth_limits(opts.depth, opts.nodes, GETMOVE_NO_LOG);
    play_opening(rng, game);
    int reversible = 0, last_score = 0, plies = (int)game.size() - 1;
    for (;;) {
        const Ply now = game.back();
        MoveList moves;
        if (gen_legal_moves(now.pos, moves, now.side) == 0) return now.side == WHITE ? 2 : 0;
        const int exact = egdb_result_for_black(now.pos, now.side);
        if (exact >= 0) {
            ++stats.by_database;
            return exact;
        }
        if (repeats_of_last(game) >= 3 || reversible >= REVERSIBLE_PLIES_DRAW) return 1;
        if (plies >= opts.max_plies) {
            ++stats.adjudicated;
            return last_score > ADJUDICATION_MARGIN ? 2 : last_score < -ADJUDICATION_MARGIN ? 0 : 1;
        }
        Position next;
        bool random_move = plies < opts.random_plies &&
                           std::uniform_real_distribution<double>(0, 1)(rng) < opts.random_rate;
        if (random_move || moves.count == 1) {
            next = moves.moves[rng() % moves.count];
        } else {
            set_repetition_history(game, m.repetition_history);
            m.root = now.pos;
            m.side = now.side;
            if (run_search_job(m, take_engine_options()) != 0) {
                fprintf(stderr, "gen_positions: cannot start a search thread\n");
                exit(1);
            }
            next = m.result;
            if (m.scored) {
                last_score = m.value;
                game.back().score = clamp_score(m.value);
            }
        }
        reversible = is_irreversible_step(now.pos, next) ? 0 : reversible + 1;
        game.push_back(Ply{next, now.side ^ 1, TRAIN_NO_SCORE});
        ++plies;
    }
}

static void keep_positions(const std::vector<Ply>& game, int result, u32 number, std::vector<TrainPosition>& out,
                           GameStats& stats) {
    Position last{0, 0, 0};
    Color last_side = 2;
    for (const Ply& p : game) {
        Position leaf = p.pos;
        Color leaf_side = p.side;
        if (has_capture(p.pos, p.side)) resolve_captures(p.pos, p.side, leaf, leaf_side);
        if (!is_quiet(leaf)) continue;
        // A capture line usually ends in the position the game reaches next.
        if (leaf == last && leaf_side == last_side) continue;
        last = leaf;
        last_side = leaf_side;
        TrainPosition t{leaf.black, leaf.white, leaf.kings, (u8)leaf_side, (u8)result, p.score, number};
        const int exact = egdb_result_for_black(leaf, leaf_side);
        if (exact >= 0) {
            t.result = (u8)exact;
            t.score = TRAIN_NO_SCORE;
            ++stats.database_positions;
        }
        out.push_back(t);
        ++stats.positions;
    }
}

static int list_openings(const char* path) {
    FILE* f = fopen(path, "w");
    if (!f) {
        fprintf(stderr, "gen_positions: cannot write %s\n", path);
        return 1;
    }
    char fen[FEN_TEXT_SIZE];
    for (const OpeningLine& line : three_move_lines) {
        // A line that leaves Black a man down for good tells a match nothing.
        const Position& p = line.ply[2];
        if (popcount64(p.black) != popcount64(p.white) && !has_capture(p, BLACK)) continue;
        print_fen_line(p, BLACK, fen);
        fputs(fen, f);
    }
    return fclose(f) == 0 ? 0 : 1;
}

int main(int argc, char** argv) {
    if (!parse_args(argc, argv)) return usage();
    init_popcount();
    three_move_openings(three_move_lines);
    if (!opts.list_openings.empty()) return list_openings(opts.list_openings.c_str());
    init_search_threads();
    if (load_weights_file(opts.weights.c_str()) != 0) {
        fprintf(stderr, "gen_positions: cannot load the weights file %s\n", opts.weights.c_str());
        return 1;
    }
    set_search_threads(1);
    set_hashtable_mb(opts.hash_mb);
    if (!opts.wld.empty() &&
        !open_tool_databases("gen_positions", opts.wld.c_str(), "", opts.egdb_cache_mb, opts.hash_mb))
        return 1;

    std::string tmp = opts.out + ".part";
    FILE* f = fopen(tmp.c_str(), "wb");
    if (!f) {
        fprintf(stderr, "gen_positions: cannot write %s\n", tmp.c_str());
        return 1;
    }
    std::mt19937_64 rng(opts.seed);
    std::vector<Ply> game;
    std::vector<TrainPosition> kept;
    GameStats stats;
    u32 start = os_tick_ms();
    for (int g = 0; g < opts.games; ++g) {
        int result = play_game(rng, game, stats);
        ++stats.games;
        stats.plies += (long)game.size() - 1;
        (result == 2 ? stats.black_wins : result == 1 ? stats.draws : stats.white_wins) += 1;
        kept.clear();
        keep_positions(game, result, (u32)g, kept, stats);
        if (fwrite(kept.data(), sizeof(TrainPosition), kept.size(), f) != kept.size()) {
            fprintf(stderr, "gen_positions: write to %s failed\n", tmp.c_str());
            return 1;
        }
    }
    if (fclose(f) != 0 || rename(tmp.c_str(), opts.out.c_str()) != 0) {
        fprintf(stderr, "gen_positions: cannot finish %s\n", opts.out.c_str());
        return 1;
    }
    printf("%s: games %ld, positions %ld, plies %.1f per game, black %ld, draws %ld, white %ld, adjudicated %ld, "
           "by the database %ld, database positions %ld, %.1f s\n",
           opts.out.c_str(), stats.games, stats.positions, (double)stats.plies / stats.games, stats.black_wins,
           stats.draws, stats.white_wins, stats.adjudicated, stats.by_database, stats.database_positions,
           (os_tick_ms() - start) / 1000.0);
    return 0;
}
