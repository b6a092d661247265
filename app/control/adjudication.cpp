/*
 * Turns the score of a finished search into a verdict for the engine's side. An empty side or a
 * near-certain score decides at once, a smaller lead decides when the move limit is reached, and a
 * run of drawish scores in the ending gives a draw. That run is counted across calls, so it has to
 * be reset between games.
 */
#include "app/control/adjudication.h"

#include <cstdlib>

#include "app/control/game_clock.h"
#include "app/settings/settings.h"
#include "dxp/flow_rules.h"

u32 engine_result = ADJUDICATION_GOES_ON;
u32 adjudication_draw_count;

bool is_drawish_score(i32 score) { return (score & 1) != 0 && std::abs(score) <= 7; }

void reset_adjudication() { adjudication_draw_count = 0; }

static u32 black_wins(Color engine) { return engine == BLACK ? ADJUDICATION_ENGINE_WINS : ADJUDICATION_ENGINE_LOSES; }
static u32 white_wins(Color engine) { return engine == WHITE ? ADJUDICATION_ENGINE_WINS : ADJUDICATION_ENGINE_LOSES; }

static bool move_limit_reached() {
    if (settings2.match_incremental_time) return game_clock.clock_moves_played >= INCREMENTAL_MOVE_LIMIT;
    // A control of no moves (a DamExchange request may ask for one) has no
    // move limit.
    if (settings.control_moves == 0) return false;
    // With control_moves at 50 this holds from 49 moves played.
    return (i64)game_clock.clock_moves_played >= (i64)settings.control_moves - 1;
}

u32 adjudicate_result(const Position& root, Color engine, i32 score, i32 scored) {
    if (!root.black) return white_wins(engine);
    if (!root.white) return black_wins(engine);
    if (score >= 3999) return black_wins(engine);
    if (score <= -3999) return white_wins(engine);
    if (move_limit_reached()) {
        if (score > 2000) return black_wins(engine);
        if (score < -2000) return white_wins(engine);
        if (scored && score >= 1500) return black_wins(engine);
        if (scored && score <= -1500) return white_wins(engine);
    }
    if (popcount64(root.black | root.white) <= 16) {
        // A forced move has no score to judge, so it neither lengthens nor breaks the run: a count
        // of 4 stays 4.
        if (!scored) return adjudication_draw_count >= DRAW_COUNT_LIMIT ? ADJUDICATION_DRAW : ADJUDICATION_GOES_ON;
        if (is_drawish_score(score)) {
            ++adjudication_draw_count;
            return adjudication_draw_count >= DRAW_COUNT_LIMIT ? ADJUDICATION_DRAW : ADJUDICATION_GOES_ON;
        }
    }
    // More than 16 pieces or a score that is not drawish breaks the run.
    adjudication_draw_count = 0;
    return ADJUDICATION_GOES_ON;
}
