/*
 * Expands an opening tree breadth first and turns each scored position that has moves into a book
 * entry. A whole level goes to the caller's batch scorer at once, its scores become entries, and
 * the same scores choose the children that form the next level. A set of positions already queued
 * joins lines that transpose. The scoring half runs one full search per position and collects its
 * move list from the shared root search state.
 */
#include "engine/book_build.h"

#include <array>
#include <cstdlib>
#include <set>

#include "engine/getmove.h"
#include "engine/hashtable.h"
#include "engine/options.h"
#include "engine/search.h"
#include "engine/search_job.h"

using PositionKey = std::array<u64, 4>;

// The side to move is part of the key, since the same pieces with the other side to move need an
// entry of their own.
static PositionKey key_of(const BookTask& t) { return {t.pos.black, t.pos.white, t.pos.kings, t.side}; }

static int clamp_value(int v) { return v < BOOK_VALUE_MIN ? BOOK_VALUE_MIN : v > BOOK_VALUE_MAX ? BOOK_VALUE_MAX : v; }

// Needs at least one scored move, because the first is read without a test. A position with kings
// gets no second move: its entry uses those bits for the king board index. The absolute difference
// makes the margin test independent of which side the values favour.
BookSource book_source_from_score(const Position& pos, Color side, const BookScore& score, int margin) {
    BookSource s{pos, side, score.moves[0].move_index, BOOK_NO_SECOND, clamp_value(score.moves[0].value)};
    if (score.count > 1 && pos.kings == 0 && abs(score.moves[1].value - score.moves[0].value) <= margin)
        s.second = score.moves[1].move_index;
    return s;
}

int build_book_sources(const Position& start, Color side, const BookBuildOptions& options, BookScoreBatch score,
                       BookBuildProgress progress, void* context, std::vector<BookSource>* sources) {
    sources->clear();
    std::vector<BookTask> level{{start, side}};
    std::set<PositionKey> seen{key_of(level[0])};
    // The start position counts towards the limit too.
    int queued = 1;
    std::vector<BookScore> scores;
    for (int ply = 0; !level.empty(); ++ply) {
        scores.assign(level.size(), BookScore{});
        int failed = score(level.data(), (int)level.size(), scores.data(), context);
        if (failed) return failed;
        for (size_t i = 0; i < level.size(); ++i)
            if (scores[i].count > 0)
                sources->push_back(book_source_from_score(level[i].pos, level[i].side, scores[i], options.margin));

        // Children in rounds: every position's best move first, then every
        // second choice, so the position limit cuts the weakest lines.
        std::vector<BookTask> next;
        // With max_plies 10 and forced_plies 4, plies 0 to 9 follow up to max_branch moves, plies
        // 10 to 13 follow only the best move of a forced capture, and ply 14 is scored but not
        // expanded.
        const bool forced_only = ply >= options.max_plies;
        const int branch = forced_only ? 1 : options.max_branch;
        if (ply < options.max_plies + options.forced_plies) {
            for (int k = 0; k < branch; ++k) {
                for (size_t i = 0; i < level.size(); ++i) {
                    const BookScore& s = scores[i];
                    if (k >= s.count || abs(s.moves[k].value - s.moves[0].value) > options.margin) continue;
                    if (forced_only && !is_forced_capture(&level[i].pos, (i32)level[i].side)) continue;
                    if (queued >= options.max_positions) break;
                    MoveList moves;
                    gen_legal_moves(level[i].pos, moves, level[i].side);
                    // The move index refers to generation order, so the list generated here must
                    // have the same order as the one the scorer numbered.
                    BookTask child{moves.moves[s.moves[k].move_index], level[i].side ^ 1};
                    // Only a position not met before is queued and counted. Placing the entries
                    // later refuses duplicates, so a transposition must not get through twice.
                    if (seen.insert(key_of(child)).second) {
                        next.push_back(child);
                        ++queued;
                    }
                }
            }
        }
        if (progress) progress(ply, (int)level.size(), (int)sources->size(), context);
        // An empty next level ends the loop.
        level.swap(next);
    }
    return 0;
}

int score_book_position(const Position& pos, Color side, int depth, BookScore* score) {
    score->count = 0;
    MoveList moves;
    // No moves is a success with an empty score, which the builder passes over without making an
    // entry.
    if (gen_legal_moves(pos, moves, side) == 0) return 0;

    // One thread and no book, for this search alone: the values are the
    // search's own, and the same whatever the machine.
    EngineOptions options = take_engine_options();
    options.search_threads = 1;
    options.book_mode = BOOK_OFF;
    // Each position starts from an empty table, so a book's values depend on
    // the position and the weights only, not on what a worker searched before.
    free_hashtable();

    SearchJob job{pos, side, depth_limits(depth, 0, GETMOVE_ALLSCORES | GETMOVE_NO_LOG), 0, {}, {}, 0, 0, {}, {}};
    if (run_search_job(job, options) != 0) return 1;
    const RootSearchState& root = root_search_state;
    score->count = root.last_allscores_count;
    for (int i = 0; i < root.last_allscores_count; ++i) score->moves[i] = root.last_allscores[i];
    // A list shorter than the legal moves means the search did not finish its work, and such a
    // score must not enter a book.
    return score->count == (int)moves.count ? 0 : 1;
}

// Stops at the first failure and leaves the scores after it as the caller set them.
int score_book_positions_here(const BookTask* tasks, int count, BookScore* scores, void* depth) {
    for (int i = 0; i < count; ++i) {
        int failed = score_book_position(tasks[i].pos, tasks[i].side, *(const int*)depth, &scores[i]);
        if (failed) return failed;
    }
    return 0;
}
