#include "engine/root_allscores.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/lang/languages.h"
#include "app/paths/log.h"
#include "engine/book.h"
#include "engine/getmove.h"
#include "engine/notation.h"
#include "engine/options.h"
#include "engine/parallel_search.h"
#include "engine/search.h"
#include "engine/search_egdb.h"
#include "os/clock.h"

int last_allscores_count;
RootScore last_allscores[MAX_MOVES];

struct AllScoresWords {
    char depth[64], sec[64], pv[64];
};

static void load_word(u32 id, const char* english, char* buffer, size_t size) {
    load_translated_string(id, buffer, size);
    if (!buffer[0]) snprintf(buffer, size, "%s", english);
}

// Appends with the buffer's bound: a long move list is cut, never overrun.
static void append_text(char* text, size_t size, const char* s) {
    size_t len = strnlen(text, size);
    if (len + 1 >= size) return;
    snprintf(text + len, size - len, "%s", s);
}

void save_root_move_pv(RootMove& move, Color root_side, int plies) {
    HashEntry* visited[63];
    int walked = 0;
    int limit = plies < 63 ? plies : 63;
    Position pos = move.position;
    Color side = root_side ^ 1;
    for (int i = 0; i < limit; ++i) {
        HashEntry copy;
        HashKey key;
        HashEntry* slot = hashtable_probe(pos, side, copy, key);
        if (!slot || hash_entry_depth(copy.data) == 0) return;
        for (int k = 0; k < walked; ++k)
            if (visited[k] == slot) return;
        visited[walked++] = slot;

        u32 with_pv = copy.data | HASH_PV_FLAG;
        SavedHashEntry record{key.high ^ with_pv, with_pv, key.low, key.high};
        auto same = std::find_if(move.saved.begin(), move.saved.end(),
                                 [&](const SavedHashEntry& s) { return s.key_high == key.high; });
        if (same != move.saved.end())
            *same = record;
        else
            move.saved.push_back(record);
        u32 without_pv = copy.data & ~HASH_PV_FLAG;
        hash_slot_write(slot, HashEntry{key.high ^ without_pv, without_pv});

        MoveList moves;
        gen_legal_moves(pos, moves, side);
        int index = hash_entry_move(copy.data);
        if (moves.count == 0 || index >= (int)moves.count) return;
        pos = moves.moves[index];
        side ^= 1;
    }
}

void restore_root_move_pv(const RootMove& move) {
    for (const SavedHashEntry& s : move.saved) hash_store_entry(HashKey{s.key_low, s.key_high}, HashEntry{s.lock, s.data});
}

static std::string move_list_text(const Position& root, const RootMove* moves, int count) {
    std::string list;
    char move[MOVE_TEXT_SIZE];
    char item[MOVE_TEXT_SIZE + 32];
    for (int i = 0; i < count; ++i) {
        snprintf(item, sizeof item, "%s,%d  ", move_text_from_positions(move, root, moves[i].position),
                 moves[i].value);
        list += item;
    }
    return list;
}

int search_root_allscores(Position* pos, i32 side, char* text, Position* result, i32* scored) {
    AllScoresWords words;
    char no_moves[64];
    load_word(235, "depth", words.depth, sizeof words.depth);
    load_word(238, "sec", words.sec, sizeof words.sec);
    load_word(237, "pv", words.pv, sizeof words.pv);
    load_word(247, "no moves", no_moves, sizeof no_moves);
    log_board(*pos);
    log_fen(*pos, side);
    set_egdb_probe_margin(*pos);
    std::string log_line;
    hash_new_search_pass();
    history_clear();
    memset(thread_blocks[0].killers, 0, sizeof thread_blocks[0].killers);
    thread_blocks[0].stop = 0;
    db_lookups = 0;
    search_start_ms = os_tick_ms();
    nodes_since_time_check = 0;

    MoveList moves;
    gen_legal_moves(*pos, moves, side);
    last_allscores_count = 0;

    i32 chosen = 0, value = 0;
    bool from_book = book_mode != BOOK_OFF && book_loaded &&
                     book_choose_move(*pos, side, moves, &chosen, &value, text, GETMOVE_TEXT_SIZE);
    if (from_book || egdb_root_move(pos, side, &moves, &chosen, &value, text)) {
        *result = moves.moves[chosen];
        log_string(text);
        log_printf("\n");
        *scored = 1;
        return value;
    }
    if (moves.count == 0) {
        snprintf(text, GETMOVE_TEXT_SIZE, "%s", no_moves);
        *result = *pos;
        *scored = 1;
        return side == BLACK ? -WIN_SCORE : WIN_SCORE;
    }

    const int max_depth = is_forced_capture(pos, side) ? 1 : MAX_PLY;
    threads_in_use = search_threads_wanted();
    set_search_root(*pos, (Color)side);

    const int count = (int)moves.count;
    std::vector<RootMove> roots(count);
    for (int i = 0; i < count; ++i) {
        roots[i].position = moves.moves[i];
        roots[i].value = roots[i].prev_value = 0;
        roots[i].move_index = i;
    }
    start_helper_threads();
    clear_thread_node_counts();
    last_search_depth = 0;

    int d = 1;
    for (;;) {
        root_depth = d;
        reset_depth_stats();
        bool stopped = false;
        for (RootMove& rm : roots) {
            MoveList one;
            one.count = 1;
            one.moves[0] = rm.position;
            SearchWindow w{128, -WIN_SCORE, WIN_SCORE, rm.value - 1, rm.value, 1, 2};
            // Once stopped, the remaining moves pass through here too; their
            // searches return at once.
            do {
                if (d > 8) restore_root_move_pv(rm);
                i32 first = 0;
                rm.value = search_root_depth(pos, &one, w.alpha, w.beta, side, &first);
                if (search_stopped()) {
                    stopped = true;
                    break;
                }
                rm.value = update_aspiration_window(&w, rm.value);
                if (d > 7) save_root_move_pv(rm, (Color)side, d + d / 5);
            } while (w.lower < w.upper);
        }
        if (stopped) {
            for (RootMove& rm : roots) rm.value = rm.prev_value;
            break;
        }
        for (RootMove& rm : roots) rm.prev_value = rm.value;
        // Values are Black's view: the best move for White has the lowest.
        std::stable_sort(roots.begin(), roots.end(), [side](const RootMove& a, const RootMove& b) {
            return side == BLACK ? a.value > b.value : a.value < b.value;
        });
        last_search_depth = d;
        double seconds = elapsed_ms() / 1000.0;
        std::string list = move_list_text(*pos, roots.data(), count);
        char head[120];
        snprintf(head, sizeof head, "time %.2fs, depth %d, nodes %llu, ", seconds, d,
                 (unsigned long long)sum_thread_nodes());
        log_line = head + list + "\n";
        snprintf(text, GETMOVE_TEXT_SIZE, "%s %d,  %.1f %s,  %s", words.depth, d, seconds, words.sec, list.c_str());

        if (d > max_depth && d > 5) break;
        if (search_depth_limit > 0 && d >= search_depth_limit) break;
        if (search_node_limit && sum_thread_nodes() >= search_node_limit) break;
        if (seconds < search_mintime)
            d += 2;
        else if (seconds < search_maxtime)
            d += 1;
        else
            break;
        if (search_depth_limit > 0 && d > search_depth_limit) d = search_depth_limit;
    }

    stop_helper_threads();
    // A stop seen here must not cut short the caller's next search.
    if (stop_flag_ptr) __atomic_store_n(stop_flag_ptr, 0u, __ATOMIC_RELAXED);
    for (int i = 0; i < count; ++i) last_allscores[i] = RootScore{roots[i].move_index, roots[i].value};
    last_allscores_count = count;
    const RootMove& best = roots[0];
    const int score = best.value;
    for (int i = 0; i < count; ++i)
        if (moves.moves[i] == best.position) chosen = i;
    *result = moves.moves[chosen];
    log_string(log_line.c_str());
    if (d > 8) restore_root_move_pv(best);
    char pv_text[PV_TEXT_SIZE];
    format_pv((Color)side, *pos, best.position, pv_text, 0, d + d / 5, words.pv);
    append_text(text, GETMOVE_TEXT_SIZE, pv_text);
    log_printf("%s\n", pv_text);
    *scored = d > 7 ? 1 : 0;
    return score;
}
