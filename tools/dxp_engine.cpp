// dxp_engine --listen [options]             the follower: waits for a peer's requests
// dxp_engine --connect HOST [options]       the initiator: plays a match against HOST
// dxp_engine --write-ballots 2|3 N FILE     the first N ballots as a PDN file of start positions
// dxp_engine --compare-games FILE FILE      both sides' games files of one match agree
// dxp_engine --compare-stats FILE FILE      both sides' statistics lines mirror each other
//
//   --port P              DamExchange port (27531)
//   --minutes M --moves N time control of the requests (1 minute, 75 moves)
//   --fischer INIT INC    incremental time instead: initial and added seconds
//   --ballots 2|3|FILE    start positions: 2-move or 3-move ballots, or a PDN file (2)
//   --repeat N            times the start positions are played (1)
//   --resume              go on with the match the statistics file records
//   --data DIR            folder of the match files and the log (.)
//   --weights F --book F  engine files (data/weights.bin, data/Velmora.odb)
//   --book-mode 0..3      opening book use (3, best moves)
//   --hash MB --threads N engine table and search threads (64, 1)
//   --wld DIR --mtc DIR   endgame databases, "none" for none; by default the folders
//                         wld_database and mtc_database beside the weights file or
//                         in build/egdb, whichever comes first
//   --egdb-cache MB       the WLD database's cache (the program's default for this memory)
//   --poll MS             the period that finished searches are looked at (50, as the program's timer)
//   --server              send the lines of finished iterations as chat (the program's -s)
//   --verbose             print the DamExchange lines and status texts
//
// The engine behind the program's own DamExchange game flow and matches,
// without a window: it keeps its engine loaded between moves and games,
// prints each game's result as it ends, and at the end the score, the time
// and how long the flow took between a peer's move arriving and the search
// starting, and between a search's result and the move being sent. The
// databases are opened before the first game, as the program opens them.
// The initiator exits with 1 when its match did not play all its games.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "app/control/dxp_flow.h"
#include "app/control/dxp_match.h"
#include "app/control/engine_options.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/match_form.h"
#include "app/control/search_events.h"
#include "app/control/search_thread.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/pdn_read.h"
#include "app/game/pdn_replay.h"
#include "app/hooks/ui_effects.h"
#include "app/paths/paths.h"
#include "app/settings/settings.h"
#include "base/fen.h"
#include "base/log.h"
#include "dxp/ballots.h"
#include "dxp/event_queue.h"
#include "dxp/listener.h"
#include "dxp/match_files.h"
#include "dxp/match_schedule.h"
#include "engine/book.h"
#include "engine/egdb_state.h"
#include "engine/getmove.h"
#include "engine/parallel_search.h"
#include "engine/weights.h"
#include "os/clock.h"
#include "os/memory.h"

namespace {

struct Options {
    bool listen = false;
    std::string host;
    u16 port = DXP_PORT;
    f64 minutes = 1;
    int moves = 75;
    bool fischer = false;
    f64 initial = 0, increment = 0;
    std::string ballots = "2";
    int repeat = 1;
    bool resume = false;
    std::string data = ".";
    std::string weights = "data/weights.bin";
    std::string book = "data/Velmora.odb";
    u32 book_mode = 3;
    u32 hash_mb = 64;
    u32 threads = 1;
    std::string wld, mtc;   // empty: looked for; "none": none
    u32 egdb_cache_mb = 0;  // 0: the program's default
    u32 poll_ms = 50;
    bool server = false;
    bool verbose = false;
};

using Clock = std::chrono::steady_clock;
Options opts;

// The times of the flow, in microseconds since the start; the receive
// thread and the search thread write theirs.
std::atomic<i64> move_arrived{-1};
std::atomic<i64> search_started{-1};
std::atomic<i64> search_finished{-1};
std::vector<f64> arrival_to_search;  // ms
std::vector<f64> result_to_send;     // ms
std::mutex times_lock;
const Clock::time_point start_time = Clock::now();

i64 now_us() { return std::chrono::duration_cast<std::chrono::microseconds>(Clock::now() - start_time).count(); }

void notify(i32 kind, u32 generation) {
    if (kind == DXP_MOVE) move_arrived.store(now_us());
    dxp_queue_notify(kind, generation);
}

int timed_getmove(Position* pos, i32 side, const GetmoveRequest* request, char* text, u32* stop, Position* result,
                  i32* scored) {
    i64 t = now_us();
    search_started.store(t);
    i64 arrived = move_arrived.exchange(-1);
    if (arrived >= 0) {
        std::lock_guard<std::mutex> g(times_lock);
        arrival_to_search.push_back((t - arrived) / 1000.0);
    }
    int v = getmove(pos, side, request, text, stop, result, scored);
    search_finished.store(now_us());
    return v;
}

void pane(const char* text, bool received) {
    if (!received && text[0] == 'M') {
        i64 done = search_finished.exchange(-1);
        if (done >= 0) {
            std::lock_guard<std::mutex> g(times_lock);
            result_to_send.push_back((now_us() - done) / 1000.0);
        }
    }
    if (opts.verbose) printf("%s%s", received ? "< " : "> ", text);
}

void status(const char* text) {
    if (opts.verbose) printf("status: %s\n", text);
}

void message(const char* text, const char* caption, int) { fprintf(stderr, "%s: %s\n", caption ? caption : "Error", text); }

bool parse_options(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        std::string a = argv[i];
        auto next = [&]() -> const char* { return i + 1 < argc ? argv[++i] : ""; };
        if (a == "--listen") opts.listen = true;
        else if (a == "--connect") opts.host = next();
        else if (a == "--port") opts.port = (u16)atoi(next());
        else if (a == "--minutes") opts.minutes = atof(next());
        else if (a == "--moves") opts.moves = atoi(next());
        else if (a == "--fischer") {
            opts.fischer = true;
            opts.initial = atof(next());
            opts.increment = atof(next());
        } else if (a == "--ballots") opts.ballots = next();
        else if (a == "--repeat") opts.repeat = atoi(next());
        else if (a == "--resume") opts.resume = true;
        else if (a == "--data") opts.data = next();
        else if (a == "--weights") opts.weights = next();
        else if (a == "--book") opts.book = next();
        else if (a == "--book-mode") opts.book_mode = (u32)atoi(next());
        else if (a == "--hash") opts.hash_mb = (u32)atoi(next());
        else if (a == "--threads") opts.threads = (u32)atoi(next());
        else if (a == "--wld") opts.wld = next();
        else if (a == "--mtc") opts.mtc = next();
        else if (a == "--egdb-cache") opts.egdb_cache_mb = (u32)atoi(next());
        else if (a == "--poll") opts.poll_ms = (u32)atoi(next());
        else if (a == "--server") opts.server = true;
        else if (a == "--verbose") opts.verbose = true;
        else {
            fprintf(stderr, "dxp_engine: unknown option %s\n", argv[i]);
            return false;
        }
    }
    if (opts.listen == !opts.host.empty()) {
        fprintf(stderr, "dxp_engine: give --listen or --connect HOST\n");
        return false;
    }
    if (opts.poll_ms < 1) opts.poll_ms = 1;
    return true;
}

int write_ballots(const char* kind, int count, const char* file) {
    FILE* f = fopen(file, "w");
    if (!f) {
        fprintf(stderr, "dxp_engine: cannot write %s\n", file);
        return 1;
    }
    const bool three = strcmp(kind, "3") == 0;
    int written = 0;
    for (int i = 0; i < count; ++i) {
        Ballot b;
        if ((three ? three_move_ballot : two_move_ballot)(i, &b) != 0) break;
        char fen[FEN_TEXT_SIZE];
        print_fen(b.position, b.side, fen, sizeof fen);
        fprintf(f, "[Event \"%s\"]\n[FEN \"%s\"]\n*\n\n", b.name, fen);
        ++written;
    }
    fclose(f);
    printf("%d start positions written to %s\n", written, file);
    return 0;
}

// A game of a games file: its positions and its Result tag.
struct RecordedGame {
    std::vector<Position> positions;
    std::string result;
};

bool read_recorded_games(const char* file, std::vector<RecordedGame>& out) {
    PdnNode** games = nullptr;
    if (read_pdn_file(file, &games) != READ_PDN_OK) {
        fprintf(stderr, "dxp_engine: cannot read %s\n", file);
        free_pdn_games(games);
        return false;
    }
    for (PdnNode** g = games; g && *g; ++g) {
        RecordedGame r;
        for (PdnNode* n = *g; n; n = n->next)
            if (n->type == PDN_HEADER && n->data.text && pdn_names_equal(n->data.text, "Result") && n->data.value)
                r.result = n->data.value;
        GameHistoryEntry e;
        PdnNode* n = game_start_position(*g, e);
        r.positions.push_back(e.position);
        while (n) {
            int played = 0;
            n = next_move_node(n, e, &played);
            if (played) r.positions.push_back(e.position);
        }
        out.push_back(r);
    }
    free_pdn_games(games);
    return true;
}

// The two sides recorded the same games: the same moves (the side that ended
// a game may hold one move more, played but not sent) and the same result.
int compare_games(const char* a, const char* b) {
    init_popcount();
    std::vector<RecordedGame> x, y;
    if (!read_recorded_games(a, x) || !read_recorded_games(b, y)) return 2;
    int agreeing = 0;
    const size_t n = std::min(x.size(), y.size());
    for (size_t i = 0; i < n; ++i) {
        const std::vector<Position>& p = x[i].positions;
        const std::vector<Position>& q = y[i].positions;
        const size_t common = std::min(p.size(), q.size());
        bool same = x[i].result == y[i].result && (p.size() > q.size() ? p.size() - q.size() : q.size() - p.size()) <= 1;
        for (size_t k = 0; k < common && same; ++k) same = p[k] == q[k];
        if (same)
            ++agreeing;
        else
            printf("game %zu differs: %zu and %zu positions, results %s and %s\n", i + 1, p.size(), q.size(),
                   x[i].result.c_str(), y[i].result.c_str());
    }
    printf("%zu and %zu games, %d agree\n", x.size(), y.size(), agreeing);
    return x.size() == y.size() && (size_t)agreeing == n ? 0 : 1;
}

// "A vs B:  w wins, l losses, d draws, u unknowns" on one side is
// "B vs A:  l wins, w losses, d draws, u unknowns" on the other.
int compare_stats(const char* a, const char* b) {
    u32 x[4], y[4];
    if (read_match_stats(a, &x[0], &x[1], &x[2], &x[3]) == 0 || read_match_stats(b, &y[0], &y[1], &y[2], &y[3]) == 0) {
        printf("a statistics file records no game\n");
        return 1;
    }
    char line_a[256] = "", line_b[256] = "";
    FILE* f = fopen(a, "r");
    if (f && !fgets(line_a, sizeof line_a, f)) line_a[0] = 0;
    if (f) fclose(f);
    f = fopen(b, "r");
    if (f && !fgets(line_b, sizeof line_b, f)) line_b[0] = 0;
    if (f) fclose(f);
    std::string na = line_a, nb = line_b;
    na = na.substr(0, na.find(':'));
    nb = nb.substr(0, nb.find(':'));
    const std::string sep = " vs ";
    bool names = na.find(sep) != std::string::npos && nb.find(sep) != std::string::npos &&
                 na.substr(0, na.find(sep)) == nb.substr(nb.find(sep) + sep.size()) &&
                 nb.substr(0, nb.find(sep)) == na.substr(na.find(sep) + sep.size());
    bool mirrored = x[0] == y[1] && x[1] == y[0] && x[2] == y[2] && x[3] == y[3];
    printf("%s%s%s", line_a, line_b, names && mirrored ? "they mirror each other\n" : "they do not mirror each other\n");
    return names && mirrored ? 0 : 1;
}

// The folder an option names, or where the program would find it: beside the
// weights (which lie beside the program) or in the databases that scripts/egdb
// makes. Empty for none.
std::string database_folder(const std::string& option, const char* name) {
    if (option == "none") return "";
    if (!option.empty()) return option;
    std::filesystem::path beside = std::filesystem::path(opts.weights).parent_path() / name;
    std::error_code e;
    for (const std::filesystem::path& p : {beside, std::filesystem::path("build/egdb") / name})
        if (std::filesystem::is_directory(p, e)) return p.string();
    return "";
}

template <size_t N>
void copy_text(char (&field)[N], const std::string& text) {
    snprintf(field, N, "%s", text.c_str());
}

// The database settings as the program's options hold them; opened now, so
// that the first game's first search does not wait for them.
bool open_databases() {
    const std::string wld = database_folder(opts.wld, "wld_database");
    const std::string mtc = wld.empty() ? "" : database_folder(opts.mtc, "mtc_database");
    settings.wld_enable = wld.empty() ? 0 : 1;
    settings.wld_parallel_init = 0;
    copy_text(settings.wld_dir, wld);
    settings.mtc_enable = mtc.empty() ? 0 : 1;
    copy_text(settings.mtc_dir, mtc);
    if (opts.egdb_cache_mb) settings.wld_cache_mb = opts.egdb_cache_mb;
    apply_engine_options(settings);
    static char text[GETMOVE_TEXT_SIZE];
    egdb_update_state(take_engine_options(), text);
    if (wld.empty()) {
        printf("databases: none\n");
        return true;
    }
    if (!egdb_info.driver) {
        fprintf(stderr, "dxp_engine: cannot open the WLD database in %s\n", wld.c_str());
        return false;
    }
    if (!mtc.empty() && !egdb_runtime.mtc_driver) {
        fprintf(stderr, "dxp_engine: cannot open the MTC database in %s\n", mtc.c_str());
        return false;
    }
    printf("databases: WLD %s (%d pieces, cache %u MB), MTC %s\n", wld.c_str(), egdb_info.maxpieces,
           settings.wld_cache_mb, mtc.empty() ? "none" : mtc.c_str());
    return true;
}

bool start_engine() {
    std::string folder = opts.data;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    init_paths_in_folder(folder.c_str());
    set_log_file(log_file_name);
    clear_log();
    set_egdb_log_file(egdb_log_name);
    init_search_threads();
    init_popcount();
    if (load_weights_file(opts.weights.c_str()) != 0) {
        fprintf(stderr, "dxp_engine: cannot load the weights file %s\n", opts.weights.c_str());
        return false;
    }
    load_opening_book_file(opts.book.c_str());

    SettingsEnvironment env{};
    env.total_physical_bytes = os_total_physical_memory();
    env.memory_known = env.total_physical_bytes != 0;
    set_settings_environment(env);
    default_settings();
    default_settings2();
    settings.hashtable_mb = opts.hash_mb;
    settings.search_threads = opts.threads;
    settings.book_mode = opts.book_mode;
    settings.pondering = 0;
    settings.sound = 0;
    if (!open_databases()) return false;

    ui_effects.dxp_pane_text = pane;
    ui_effects.status_text = status;
    ui_effects.message_box = message;
    search_getmove = timed_getmove;
    dxp_port = opts.port;
    dxp_server_mode = opts.server ? 1 : 0;
    dxp_set_notify(notify);
    new_game();
    set_gui_mode(NORMAL_MODE);
    game_clock_control(CLOCK_RESET);
    return create_search_thread() == 0;
}

// The initiator's match, as the match dialog starts it.
bool start_initiators_match() {
    snprintf(settings.dxp_host, sizeof settings.dxp_host, "%s", opts.host.c_str());
    const u32 start = os_tick_ms();
    while (connect_to_dxp_host() != 0) {
        if (os_tick_ms() - start > 30000) return false;
        os_sleep_ms(500);
    }
    ini_file_present = 1;
    char first[32], second[32], repeat[16];
    if (opts.fischer) {
        snprintf(first, sizeof first, "%.3f", opts.initial);
        snprintf(second, sizeof second, "%.3f", opts.increment);
    } else {
        snprintf(first, sizeof first, "%.2f", opts.minutes);
        snprintf(second, sizeof second, "%d", opts.moves);
    }
    snprintf(repeat, sizeof repeat, "%d", opts.repeat);
    int ballots = opts.ballots == "2" ? TWO_MOVE_BALLOTS : opts.ballots == "3" ? THREE_MOVE_BALLOTS : PDN_FILE_BALLOTS;
    const char* file = ballots == PDN_FILE_BALLOTS ? opts.ballots.c_str() : "";
    MatchFormInput in{first, second, repeat, file, ballots, opts.fischer, opts.resume};
    std::string kept;
    if (start_match_from_form(in, &kept) != 0) return false;
    if (!kept.empty()) fprintf(stderr, "dxp_engine: kept the old %s\n", kept.c_str());
    printf("match of %u games against %s\n", match_games() - match_stats.games_played, opts.host.c_str());
    return true;
}

// What the game that just ended was, taken while it ran: the next game's
// request replaces the board and the names at once.
struct GameSnapshot {
    u32 plies = 0;
    Color engine = WHITE;
    std::string opening;
};

void print_result(u32 game, const MatchStats& before, const GameSnapshot& g, f64 seconds) {
    const char* result = match_stats.wins > before.wins       ? "win"
                         : match_stats.losses > before.losses ? "loss"
                         : match_stats.draws > before.draws   ? "draw"
                                                              : "unknown";
    printf("game %u%s%s: %s %s with %s, %u plies, %.1f s  (wins %u, draws %u, losses %u, unknowns %u)\n", game,
           g.opening.empty() ? "" : ", opening ", g.opening.c_str(), engine_name, result,
           g.engine == WHITE ? "White" : "Black", g.plies, seconds, match_stats.wins, match_stats.draws,
           match_stats.losses, match_stats.unknowns);
    fflush(stdout);
}

void print_times(const char* what, std::vector<f64> v) {
    if (v.empty()) return;
    std::sort(v.begin(), v.end());
    f64 sum = 0;
    for (f64 x : v) sum += x;
    printf("%s: %zu moves, mean %.2f ms, median %.2f ms, 95%% %.2f ms, max %.2f ms\n", what, v.size(),
           sum / v.size(), v[v.size() / 2], v[v.size() * 95 / 100], v.back());
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 5 && !strcmp(argv[1], "--write-ballots")) return write_ballots(argv[2], atoi(argv[3]), argv[4]);
    if (argc == 4 && !strcmp(argv[1], "--compare-games")) return compare_games(argv[2], argv[3]);
    if (argc == 4 && !strcmp(argv[1], "--compare-stats")) return compare_stats(argv[2], argv[3]);
    if (!parse_options(argc, argv) || !start_engine()) return 2;
    if (opts.listen) {
        if (dxp_start_listen_thread() != 0) return 2;
        dxp_start_listening();
        printf("%s listening on port %u\n", engine_name, (unsigned)opts.port);
    } else if (!start_initiators_match()) {
        fprintf(stderr, "dxp_engine: no match against %s\n", opts.host.c_str());
        return 1;
    }
    fflush(stdout);
    bool connected_once = !opts.listen;
    const u32 games_asked = opts.listen ? 0 : match_games();
    u32 games_seen = match_stats.games_played;
    MatchStats before = match_stats;
    GameSnapshot snapshot;
    i64 game_start = now_us();
    i64 last_poll = now_us();
    for (;;) {
        const i64 until_poll = (i64)opts.poll_ms * 1000 - (now_us() - last_poll);
        DxpEvent e;
        if (dxp_queue_wait(&e, until_poll > 0 ? (u32)(until_poll / 1000) : 0)) dxp_handle_event(e.kind, e.generation);
        if (now_us() - last_poll >= (i64)opts.poll_ms * 1000) {
            last_poll = now_us();
            poll_search();
            // As the program's timer: a flood that stops gets its count soon after.
            log_flush_repeats();
        }
        if (match_stats.games_played != games_seen) {
            games_seen = match_stats.games_played;
            print_result(games_seen, before, snapshot, (now_us() - game_start) / 1e6);
            before = match_stats;
            game_start = now_us();
        } else if (dxp_game_phase == DXP_GAME_PLAYING || dxp_game_phase == DXP_GAME_ENDED_BY_US) {
            snapshot.plies = game_history_length - 1;
            snapshot.engine = game_clock.engine_side.load();
            snapshot.opening = match_stats.follower ? "" : ballot_name;
        }
        if (dxp_connection_state.load() == CONNECTION_ESTABLISHED) connected_once = true;
        // The initiator closes after its last game, and stops when its
        // request is refused; the follower ends when the initiator has gone.
        if (connected_once && dxp_connection_state.load() == CONNECTION_IDLE) break;
        if (!opts.listen && gui_mode != DXP_MODE) {
            terminate_connection_command();
            break;
        }
    }
    const f64 total = now_us() / 1e6;
    printf("%s: %u wins, %u draws, %u losses, %u unknowns in %u games, %.1f s\n", engine_name, match_stats.wins,
           match_stats.draws, match_stats.losses, match_stats.unknowns, match_stats.games_played, total);
    print_times("peer's move to search start", arrival_to_search);
    print_times("search result to move sent", result_to_send);
    destroy_search_thread();
    dxp_stop_listen_thread();
    if (match_stats.games_played < games_asked) {
        fprintf(stderr, "dxp_engine: the match stopped after %u of its %u games\n", match_stats.games_played,
                games_asked);
        return 1;
    }
    return 0;
}
