// selfplay [--games N] [--first K] [--workers W] [--time T] [--max-plies N] [--openings FILE]
//          [--pdn FILE] [--a-weights F] [--b-weights F] [--a-time T] [--b-time T]
//          [--a-depth D] [--b-depth D] [--a-nodes N] [--b-nodes N] [--a-hash MB] [--b-hash MB]
//          [--threads N] [--a-threads N] [--b-threads N]
//          [--book MODE] [--a-book MODE] [--b-book MODE] [--book-file F]
//          [--wld DIR] [--mtc DIR] [--egdb-cache MB] [--a-egdb 0|1] [--b-egdb 0|1]
//          [--results FILE]
//
// --wld (and --mtc) open the endgame databases in every worker; --a-egdb and
// --b-egdb say which side uses them (both by default once --wld is given).
// A match between engine configurations A and B. Games run in parallel worker
// processes (the engine's state is per process); each start position is
// played with both colours. Start positions are the 81 two-move openings
// unless a file of FEN lines or a PDN file (each game's last position) is
// given. --first K plays the games K to K + N - 1 of the same schedule, so a
// long match can be played in parts. A game ends by no legal move (a loss),
// threefold repetition or 25 king moves each without a capture or a man's
// move (draws), or the ply limit (adjudicated by the score). Prints A's wins,
// draws and losses, also split by whether A or B moved first from the start
// position, the score, an Elo estimate with its 95% margin, and the largest
// time a getmove call ran past its hard time limit; writes the games as PDN
// (by default to build/selfplay.pdn, beside the builds, so a match run from
// the repository root leaves nothing in the sources). --results writes a line
// per game: the start position's number (from 0), 1 when A moved first, the
// points times two of the side that moved first, the plies and how the game
// ended.
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "app/control/time_allocation.h"
#include "app/game/fen_read.h"
#include "app/game/game_history.h"
#include "app/game/pdn_read.h"
#include "app/game/pdn_replay.h"
#include "app/game/pdn_write.h"
#include "app/game/repetition_history.h"
#include "engine/book.h"
#include "engine/egdb_state.h"
#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "engine/search_job.h"
#include "engine/weights.h"
#include "os/clock.h"
#include "os/cpu.h"
#include "tools/tool_databases.h"
#include "tools/worker_process.h"

#ifndef _WIN32
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

constexpr int ADJUDICATION_MARGIN = 150;  // one and a half men
constexpr int REVERSIBLE_PLIES_DRAW = 50;  // 25 king moves each

struct EngineConfig {
    std::string weights = "data/weights.bin";
    double time = -1;  // seconds per move; -1: 0.1 unless a depth or node limit is given
    int depth = 0;
    u64 nodes = 0;
    u32 hash_mb = 16;
    int threads = 1;  // search threads; a worker searches for one side at a time
    u32 book = BOOK_OFF;  // opening book use, as book_mode
    bool egdb = true;     // uses the databases that --wld opened
    std::unique_ptr<WeightsImage> image;
};

struct Options {
    int games = 162;
    int first = 0;  // the schedule's number of the first game played
    int workers = 0;
    int max_plies = 300;
    std::string openings;
    std::string pdn = "build/selfplay.pdn";
    std::string results;
    std::string book_file = "data/Velmora.odb";
    std::string wld, mtc;  // database folders; none when empty
    u32 egdb_cache_mb = 512;
    EngineConfig config[2];  // A, B
    bool worker = false;
};

struct Opening {
    Position start;
    Color side;
    std::vector<Position> line;  // positions after each opening move
};

// Outcome of one game from A's point of view.
struct GameOutcome {
    int index;
    int a_points2;  // 2 win, 1 draw, 0 loss
    int plies;
    int illegal;
    int overrun_ms;  // largest time past the hard limit, -1 when no move had one
    std::string reason;
    std::string pdn;
};

static Options opts;
static std::vector<Opening> openings;

static int usage() {
    fprintf(stderr,
            "usage: selfplay [--games N] [--first K] [--workers W] [--time T] [--max-plies N] [--openings FILE]\n"
            "                [--pdn FILE] [--a-weights F] [--b-weights F] [--a-time T] [--b-time T]\n"
            "                [--a-depth D] [--b-depth D] [--a-nodes N] [--b-nodes N] [--a-hash MB] [--b-hash MB]\n"
            "                [--threads N] [--a-threads N] [--b-threads N]\n"
            "                [--book MODE] [--a-book MODE] [--b-book MODE] [--book-file F]\n"
            "                [--wld DIR] [--mtc DIR] [--egdb-cache MB] [--a-egdb 0|1] [--b-egdb 0|1]\n"
            "                [--results FILE]\n");
    return 2;
}

static bool parse_args(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const char* a = argv[i];
        if (!strcmp(a, "--worker")) {
            opts.worker = true;
            continue;
        }
        if (i + 1 >= argc) return false;
        const char* v = argv[++i];
        int c = (!strncmp(a, "--a-", 4)) ? 0 : (!strncmp(a, "--b-", 4)) ? 1 : -1;
        const char* key = c >= 0 ? a + 4 : a + 2;
        if (c < 0 && !strcmp(key, "games"))
            opts.games = atoi(v);
        else if (c < 0 && !strcmp(key, "first"))
            opts.first = atoi(v);
        else if (c < 0 && !strcmp(key, "workers"))
            opts.workers = atoi(v);
        else if (c < 0 && !strcmp(key, "max-plies"))
            opts.max_plies = atoi(v);
        else if (c < 0 && !strcmp(key, "openings"))
            opts.openings = v;
        else if (c < 0 && !strcmp(key, "pdn"))
            opts.pdn = v;
        else if (c < 0 && !strcmp(key, "results"))
            opts.results = v;
        else if (c < 0 && !strcmp(key, "time"))
            opts.config[0].time = opts.config[1].time = atof(v);
        else if (c < 0 && !strcmp(key, "threads"))
            opts.config[0].threads = opts.config[1].threads = atoi(v);
        else if (c >= 0 && !strcmp(key, "threads"))
            opts.config[c].threads = atoi(v);
        else if (c < 0 && !strcmp(key, "book"))
            opts.config[0].book = opts.config[1].book = (u32)atoi(v);
        else if (c >= 0 && !strcmp(key, "book"))
            opts.config[c].book = (u32)atoi(v);
        else if (c < 0 && !strcmp(key, "book-file"))
            opts.book_file = v;
        else if (c < 0 && !strcmp(key, "wld"))
            opts.wld = v;
        else if (c < 0 && !strcmp(key, "mtc"))
            opts.mtc = v;
        else if (c < 0 && !strcmp(key, "egdb-cache"))
            opts.egdb_cache_mb = (u32)atoi(v);
        else if (c >= 0 && !strcmp(key, "egdb"))
            opts.config[c].egdb = atoi(v) != 0;
        else if (c >= 0 && !strcmp(key, "weights"))
            opts.config[c].weights = v;
        else if (c >= 0 && !strcmp(key, "time"))
            opts.config[c].time = atof(v);
        else if (c >= 0 && !strcmp(key, "depth"))
            opts.config[c].depth = atoi(v);
        else if (c >= 0 && !strcmp(key, "nodes"))
            opts.config[c].nodes = strtoull(v, nullptr, 10);
        else if (c >= 0 && !strcmp(key, "hash"))
            opts.config[c].hash_mb = (u32)atoi(v);
        else
            return false;
    }
    int most_threads = 1;
    for (EngineConfig& c : opts.config) {
        if (c.time < 0) c.time = (c.depth || c.nodes) ? 0 : 0.1;
        if (c.threads < 1 || c.threads > MAX_SEARCH_THREADS) return false;
        if (c.book > BOOK_BEST) return false;
        if (c.threads > most_threads) most_threads = c.threads;
    }
    if (opts.games < 1 || opts.first < 0 || opts.max_plies < 2) return false;
    // A hashtable change reopens the databases, which the sides share.
    if (!opts.wld.empty() && opts.config[0].hash_mb != opts.config[1].hash_mb) return false;
    if (opts.workers < 1) {
        // A worker searches for one side at a time: with helper threads it
        // needs as many cores as the larger configuration uses.
        int cores = os_usable_processor_count();
        int per_worker = most_threads > 1 ? most_threads : 2;
        opts.workers = cores > per_worker ? cores / per_worker : 1;
    }
    if (opts.workers > opts.games) opts.workers = opts.games;
    return true;
}

static bool ends_with_pdn(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& ch : tail) ch = (char)tolower((unsigned char)ch);
    return tail == ".pdn";
}

static bool load_openings() {
    openings.clear();
    if (opts.openings.empty()) {
        MoveList first, second;
        Position start = start_position();
        gen_legal_moves(start, first, WHITE);
        for (u32 i = 0; i < first.count; ++i) {
            gen_legal_moves(first.moves[i], second, BLACK);
            for (u32 j = 0; j < second.count; ++j)
                openings.push_back(Opening{start, WHITE, {first.moves[i], second.moves[j]}});
        }
        return true;
    }
    if (ends_with_pdn(opts.openings)) {
        PdnNode** games = nullptr;
        if (read_pdn_file(opts.openings.c_str(), &games) != READ_PDN_OK || !games) return false;
        for (PdnNode** g = games; *g; ++g) {
            GameHistoryEntry e{};
            PdnNode* node = game_start_position(*g, e);
            Opening o{e.position, e.side, {}};
            while (node) {
                int played = 0;
                node = next_move_node(node, e, &played);
                if (played) o.line.push_back(e.position);
            }
            openings.push_back(o);
        }
        free_pdn_games(games);
        return !openings.empty();
    }
    FILE* f = fopen(opts.openings.c_str(), "r");
    if (!f) return false;
    char line[1024];
    while (fgets(line, sizeof line, f)) {
        Opening o{};
        if (line[0] == '\n' || line[0] == '#') continue;
        if (parse_fen(line, o.start, o.side) == 0 && fen_position_acceptable(o.start)) openings.push_back(o);
    }
    fclose(f);
    return !openings.empty();
}

// ---- one game, inside a worker process ----

static int loaded_config = -1;
static SearchLimits cfg_limits;  // of the configuration activated last
static EngineOptions cfg_options;

// The databases are opened once per worker; a side without them searches as
// if none were open, so the two sides do not reopen them at every move.
static EgdbInfo opened_egdb;
static EgdbDriver* opened_mtc;

static bool open_databases() {
    if (opts.wld.empty()) return true;
    if (!open_tool_databases("selfplay", opts.wld.c_str(), opts.mtc.c_str(), opts.egdb_cache_mb,
                             opts.config[0].hash_mb))
        return false;
    opened_egdb = egdb_info;
    opened_mtc = egdb_runtime.mtc_driver;
    return true;
}

static void use_databases(bool use) {
    if (!opened_egdb.driver) return;
    EgdbInfo& e = egdb_info;
    e.driver = use ? opened_egdb.driver : nullptr;
    e.maxpieces = use ? opened_egdb.maxpieces : 0;
    e.maxpieces_1side = use ? opened_egdb.maxpieces_1side : 0;
    e.maxkings_9pcs = use ? opened_egdb.maxkings_9pcs : 0;
    e.maxkings_1side_8pcs = use ? opened_egdb.maxkings_1side_8pcs : 0;
    egdb_runtime.mtc_driver = use ? opened_mtc : nullptr;
}

static void activate(int c) {
    EngineConfig& cfg = opts.config[c];
    use_databases(cfg.egdb);
    if (loaded_config != c) {
        memcpy(&weights, cfg.image.get(), sizeof(WeightsImage));
        loaded_config = c;
    }
    // The table's size is published as the program's options dialog does,
    // so that a change remakes the table; the threads and the book mode are
    // the configuration's own, in its searches' options alone.
    set_hashtable_mb(cfg.hash_mb);
    cfg_options = take_engine_options();
    cfg_options.search_threads = (u32)cfg.threads;
    cfg_options.book_mode = cfg.book;
    if (cfg.time > 0) {
        // The program's own rule for a time per move.
        cfg_limits = fixed_search_budget(cfg.time, false).limits;
        cfg_limits.flags = GETMOVE_NO_LOG;
        cfg_limits.depth = cfg.depth;
        cfg_limits.nodes = cfg.nodes;
        if (hashtable_allocated()) adapt_hashtable_size(cfg.time, cfg.threads);
    } else {
        cfg_limits = depth_limits(cfg.depth, cfg.nodes, GETMOVE_NO_LOG);
    }
}

struct Ply {
    Position pos;
    Color side;  // to move
};

static bool legal_successor(const Position& from, Color side, const Position& to) {
    MoveList moves;
    gen_legal_moves(from, moves, side);
    for (u32 i = 0; i < moves.count; ++i)
        if (moves.moves[i] == to) return true;
    return false;
}

// The positions since the last capture or man's move, newest first, as the
// program hands them to its searches.
static void set_repetition_history(const std::vector<Ply>& game, std::vector<RepetitionRecord>& out) {
    static std::vector<GameHistoryEntry> played;
    played.clear();
    for (const Ply& p : game) played.push_back(GameHistoryEntry{0, p.side, p.pos});
    build_game_repetition_history(played.data(), (u32)played.size(), out);
}

static GameOutcome play_game(int index) {
    const Opening& o = openings[(index / 2) % openings.size()];
    const int white_config = index % 2;  // A plays White in even games
    GameOutcome out{index, 1, 0, 0, -1, "", ""};
    std::vector<Ply> game{{o.start, o.side}};
    set_game_start_position(o.start, o.side);
    for (const Position& p : o.line) {
        Color next = game.back().side ^ 1;
        game.push_back({p, next});
        addto_game_history(p, next, 0);
    }
    int reversible = 0;
    int last_score = 0;  // Black's point of view
    u32 result = RESULT_NONE;
    static SearchJob m;
    for (;;) {
        const Ply& now = game.back();
        MoveList moves;
        if (gen_legal_moves(now.pos, moves, now.side) == 0) {
            result = now.side == WHITE ? RESULT_BLACK_WIN : RESULT_WHITE_WIN;
            out.reason = "no move";
            break;
        }
        int repeats = 0;
        for (size_t k = game.size(); k-- > 0;) {
            if (game[k].pos == now.pos && game[k].side == now.side) ++repeats;
            if (k > 0 && is_irreversible_step(game[k - 1].pos, game[k].pos)) break;
        }
        if (repeats >= 3) {
            result = RESULT_DRAW;
            out.reason = "repetition";
            break;
        }
        if (reversible >= REVERSIBLE_PLIES_DRAW) {
            result = RESULT_DRAW;
            out.reason = "25 king moves";
            break;
        }
        if (out.plies >= opts.max_plies) {
            result = last_score > ADJUDICATION_MARGIN    ? RESULT_BLACK_WIN
                     : last_score < -ADJUDICATION_MARGIN ? RESULT_WHITE_WIN
                                                         : RESULT_DRAW;
            out.reason = "adjudicated";
            break;
        }
        const int c = now.side == WHITE ? white_config : 1 - white_config;
        activate(c);
        set_repetition_history(game, m.repetition_history);
        m.root = now.pos;
        m.side = now.side;
        u32 start = os_tick_ms();
        m.limits = cfg_limits;
        if (run_search_job(m, cfg_options) != 0) {
            fprintf(stderr, "selfplay: cannot start a search thread\n");
            exit(1);
        }
        int ms = (int)(os_tick_ms() - start);
        if (opts.config[c].time > 0) {
            int over = ms - (int)(cfg_limits.hardtime * 1000);
            if (over < 0) over = 0;
            if (over > out.overrun_ms) out.overrun_ms = over;
        }
        if (!legal_successor(now.pos, now.side, m.result)) {
            ++out.illegal;
            result = now.side == WHITE ? RESULT_BLACK_WIN : RESULT_WHITE_WIN;
            out.reason = "illegal move";
            break;
        }
        if (m.scored) last_score = m.value;
        reversible = is_irreversible_step(now.pos, m.result) ? 0 : reversible + 1;
        Color next = now.side ^ 1;
        game.push_back({m.result, next});
        addto_game_history(m.result, next, 0);
        ++out.plies;
    }
    const bool a_white = white_config == 0;
    if (result == RESULT_DRAW)
        out.a_points2 = 1;
    else
        out.a_points2 = ((result == RESULT_WHITE_WIN) == a_white) ? 2 : 0;
    char event[64], date[PDN_TAG_SIZE];
    snprintf(event, sizeof event, "selfplay game %d (%s)", index + 1, out.reason.c_str());
    format_today_date(date);
    game_to_pdn_text(out.pdn, event, date, a_white ? "B" : "A", a_white ? "A" : "B", result_string(result), "\n");
    // The game text ends with the unknown result "*"; a finished game names its result.
    size_t star = out.pdn.rfind(" *");
    if (star != std::string::npos) out.pdn.replace(star + 1, 1, result_string(result));
    return out;
}

static bool load_engine_configs() {
    for (EngineConfig& c : opts.config) {
        if (load_weights_file(c.weights.c_str()) != 0) {
            fprintf(stderr, "selfplay: cannot load the weights file %s\n", c.weights.c_str());
            return false;
        }
        c.image = std::make_unique<WeightsImage>();
        memcpy(c.image.get(), &weights, sizeof(WeightsImage));
    }
    loaded_config = 1;
    // Load the book only when a side asks for it, so book-less matches need no file.
    if (opts.config[0].book != BOOK_OFF || opts.config[1].book != BOOK_OFF) {
        if (load_opening_book_file(opts.book_file.c_str()) != 0 || !book_is_loaded()) {
            fprintf(stderr, "selfplay: cannot load the opening book %s\n", opts.book_file.c_str());
            return false;
        }
    }
    return true;
}

static void print_outcome_line(FILE* f, const GameOutcome& g) {
    fprintf(f, "result %d %d %d %d %d %zu %s\n", g.index, g.a_points2, g.plies, g.illegal, g.overrun_ms, g.pdn.size(),
            g.reason.c_str());
    fwrite(g.pdn.data(), 1, g.pdn.size(), f);
    fflush(f);
}

static int worker_main() {
    char line[64];
    while (fgets(line, sizeof line, stdin)) {
        int index;
        if (sscanf(line, "game %d", &index) != 1) break;
        print_outcome_line(stdout, play_game(index));
    }
    return 0;
}

// ---- the match ----

struct Tally {
    int games = 0, wins = 0, draws = 0, losses = 0, illegal = 0, crashes = 0;
    int by_first[2][3] = {};  // [A moved first][A's points times two]
    long plies = 0;
    int overrun_ms = -1;
};

// A plays White in the even games; the side to move after the opening line moves first.
static bool a_moves_first(int index) {
    const Opening& o = openings[(index / 2) % openings.size()];
    const Color first = (Color)(o.side ^ (o.line.size() & 1));
    return (first == WHITE) == (index % 2 == 0);
}

static void count(Tally& t, const GameOutcome& g, FILE* pdn, FILE* results) {
    ++t.games;
    if (g.a_points2 == 2) ++t.wins;
    if (g.a_points2 == 1) ++t.draws;
    if (g.a_points2 == 0) ++t.losses;
    const bool a_first = a_moves_first(g.index);
    ++t.by_first[a_first][g.a_points2];
    if (results) {
        fprintf(results, "%d %d %d %d %s\n", (int)((g.index / 2) % openings.size()), a_first ? 1 : 0,
                a_first ? g.a_points2 : 2 - g.a_points2, g.plies, g.reason.c_str());
        fflush(results);
    }
    t.illegal += g.illegal;
    t.plies += g.plies;
    if (g.overrun_ms > t.overrun_ms) t.overrun_ms = g.overrun_ms;
    if (pdn) {
        fwrite(g.pdn.data(), 1, g.pdn.size(), pdn);
        fputs("\n", pdn);
        fflush(pdn);
    }
}

static double elo_of(double score) { return -400.0 * log10(1.0 / score - 1.0); }

static void report(const Tally& t, double seconds) {
    int n = t.wins + t.draws + t.losses;
    printf("\ngames %d (A: %s, B: %s)\n", n, opts.config[0].weights.c_str(), opts.config[1].weights.c_str());
    printf("A wins %d, draws %d, losses %d\n", t.wins, t.draws, t.losses);
    for (int first = 1; first >= 0; --first)
        printf("A moving %s: wins %d, draws %d, losses %d\n", first ? "first" : "second", t.by_first[first][2],
               t.by_first[first][1], t.by_first[first][0]);
    if (n > 0) {
        double s = (t.wins + 0.5 * t.draws) / n;
        double var = (t.wins * (1 - s) * (1 - s) + t.draws * (0.5 - s) * (0.5 - s) + t.losses * s * s) / n;
        double se = sqrt(var / n);
        printf("score %.1f/%d = %.3f\n", t.wins + 0.5 * t.draws, n, s);
        if (s > 0 && s < 1) {
            double lo = s - 1.96 * se, hi = s + 1.96 * se;
            if (lo <= 0) lo = 1e-6;
            if (hi >= 1) hi = 1 - 1e-6;
            printf("Elo %+.1f +/- %.1f (95%%)\n", elo_of(s), (elo_of(hi) - elo_of(lo)) / 2);
        } else {
            printf("Elo: no estimate for a score of %.0f%%\n", 100 * s);
        }
        printf("average plies %.1f\n", (double)t.plies / n);
    }
    printf("illegal moves %d, crashed workers %d\n", t.illegal, t.crashes);
    if (t.overrun_ms >= 0)
        printf("largest getmove time beyond the hard limit: %d ms\n", t.overrun_ms);
    printf("wall time %.1f s, %d workers\n", seconds, opts.workers);
}

#ifndef _WIN32
static bool read_outcome(FILE* f, GameOutcome& g) {
    char line[256];
    if (!fgets(line, sizeof line, f)) return false;
    size_t pdn_size = 0;
    char reason[128] = "";
    if (sscanf(line, "result %d %d %d %d %d %zu %127[^\n]", &g.index, &g.a_points2, &g.plies, &g.illegal,
               &g.overrun_ms, &pdn_size, reason) < 6)
        return false;
    g.reason = reason;
    g.pdn.resize(pdn_size);
    return fread(&g.pdn[0], 1, pdn_size, f) == pdn_size;
}

struct Worker {
    pid_t pid = -1;
    FILE* to = nullptr;
    FILE* from = nullptr;
    int busy_game = -1;
};

static bool spawn_worker(Worker& w, char** argv, int argc) {
    w.busy_game = -1;
    return spawn_worker_process(argc, argv, &w.pid, &w.to, &w.from);
}

static void retire_worker(Worker& w) {
    if (w.to) fclose(w.to);
    if (w.from) fclose(w.from);
    w.to = w.from = nullptr;
    if (w.pid > 0) waitpid(w.pid, nullptr, 0);
    w.pid = -1;
}

static void run_match(Tally& t, FILE* pdn, FILE* results, int argc, char** argv) {
    std::vector<Worker> workers(opts.workers);
    int next_game = opts.first, running = 0;
    auto give = [&](Worker& w) {
        if (next_game >= opts.first + opts.games) return;
        w.busy_game = next_game++;
        fprintf(w.to, "game %d\n", w.busy_game);
        fflush(w.to);
        ++running;
    };
    for (Worker& w : workers) {
        if (!spawn_worker(w, argv, argc)) {
            fprintf(stderr, "selfplay: cannot start a worker\n");
            exit(1);
        }
        give(w);
    }
    while (running > 0) {
        std::vector<pollfd> fds;
        for (Worker& w : workers) fds.push_back(pollfd{w.from ? fileno(w.from) : -1, POLLIN, 0});
        if (poll(fds.data(), fds.size(), -1) < 0) continue;
        for (size_t i = 0; i < workers.size(); ++i) {
            if (!(fds[i].revents & (POLLIN | POLLHUP | POLLERR))) continue;
            Worker& w = workers[i];
            if (w.busy_game < 0) continue;
            GameOutcome g;
            --running;
            if (!read_outcome(w.from, g)) {
                ++t.crashes;
                fprintf(stderr, "selfplay: worker for game %d died\n", w.busy_game + 1);
                retire_worker(w);
                if (!spawn_worker(w, argv, argc)) exit(1);
            } else {
                count(t, g, pdn, results);
                printf("game %3d: %s %-14s %3d plies  (A %d-%d-%d)\n", g.index + 1,
                       g.a_points2 == 2 ? "A wins" : g.a_points2 == 1 ? "draw  " : "B wins", g.reason.c_str(),
                       g.plies, t.wins, t.draws, t.losses);
                fflush(stdout);
            }
            w.busy_game = -1;
            give(w);
        }
    }
    for (Worker& w : workers) {
        fprintf(w.to, "quit\n");
        fflush(w.to);
        retire_worker(w);
    }
}
#else
// No worker processes on Windows: the games run one after another here.
static void run_match(Tally& t, FILE* pdn, FILE* results, int, char**) {
    opts.workers = 1;
    for (int i = opts.first; i < opts.first + opts.games; ++i) count(t, play_game(i), pdn, results);
}
#endif

int main(int argc, char** argv) {
    if (!parse_args(argc, argv)) return usage();
    if (!load_openings()) {
        fprintf(stderr, "selfplay: no start positions in %s\n", opts.openings.c_str());
        return 1;
    }
    init_popcount();
    init_search_threads();
    if (opts.worker) {
        if (!load_engine_configs() || !open_databases()) return 1;
        return worker_main();
    }
#ifdef _WIN32
    if (!load_engine_configs() || !open_databases()) return 1;
#endif
    FILE* pdn = fopen(opts.pdn.c_str(), "w");
    if (!pdn) {
        fprintf(stderr, "selfplay: cannot write %s\n", opts.pdn.c_str());
        return 1;
    }
    FILE* results = nullptr;
    if (!opts.results.empty() && !(results = fopen(opts.results.c_str(), "w"))) {
        fprintf(stderr, "selfplay: cannot write %s\n", opts.results.c_str());
        return 1;
    }
    printf("%d games, %zu start positions, %d workers\n", opts.games, openings.size(), opts.workers);
    Tally t;
    u32 start = os_tick_ms();
    run_match(t, pdn, results, argc, argv);
    fclose(pdn);
    if (results) fclose(results);
    report(t, (os_tick_ms() - start) / 1000.0);
    return t.illegal || t.crashes ? 1 : 0;
}
