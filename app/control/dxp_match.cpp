/*
 * Starts a match and requests its games. start_match settles the ballots and the time control
 * first, then switches the mode, resets the clock and hands over to start_next_match_game, which
 * picks a position and sends the request for it.
 */
#include "app/control/dxp_match.h"

#include "app/control/dxp_flow.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/match_record.h"
#include "app/hooks/ui_effects.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "dxp/match_schedule.h"

void start_next_match_game() {
    // A nonzero result means no position is left: the match is ended and the mode set back before
    // any request goes out.
    if (select_match_start_position() != 0) {
        end_led_match();
        set_gui_mode(NORMAL_MODE);
        char text[128];
        load_text(IDS_MATCH_NO_GAME, "The match has no game to play.", text, sizeof text);
        ui_status_text(text);
        return;
    }
    ui_redraw_board();
    dxp_send_gamereq();
}

bool refuse_timeless_match(bool incremental, f64 initial_seconds, f64 increment_seconds) {
    // Only incremental time can be refused: 0 seconds with an increment of 5 passes, 0 with 0 does
    // not.
    if (!incremental || initial_seconds > 0 || increment_seconds > 0) return false;
    char text[192];
    load_text(IDS_MATCH_NO_TIME, "An initial time and an increment of 0 leave no time to play: no match starts.", text,
              sizeof text);
    ui_message_box(text, nullptr, MESSAGE_WARNING);
    return true;
}

void start_match() {
    // A failed read of the ballots ends the start here, while the mode is still unchanged.
    if (settings.ballot_type == PDN_FILE_BALLOTS && read_ballots_file() != 0) return;
    if (refuse_timeless_match(settings2.match_incremental_time != 0, settings2.initial_seconds,
                              settings2.increment_seconds))
        return;
    set_gui_mode(DXP_MODE);
    // The engine budgets by the clock of the request it sends.
    settings2.increment_mode = settings2.match_incremental_time;
    settings.operator_seconds = 0;
    set_time_per_move(IDM_GAME_CLOCK);
    begin_led_match();
    game_clock_control(CLOCK_RESET);
    start_next_match_game();
}
