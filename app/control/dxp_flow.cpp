#include "app/control/dxp_flow.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "app/control/adjudication.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/match_positions.h"
#include "app/control/match_record.h"
#include "app/control/pondering.h"
#include "app/control/search_done.h"
#include "app/control/search_events.h"
#include "app/control/search_flags.h"
#include "app/control/search_start.h"
#include "app/control/search_thread.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/hooks/ui_effects.h"
#include "app/hooks/ui_queries.h"
#include "app/paths/paths.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "base/log.h"
#include "base/text.h"
#include "base/text_ids.h"
#include "dxp/listener.h"
#include "dxp/peer_text.h"

u32 dxp_game_phase = DXP_NO_GAME;

static char last_search_info[DXP_CHAT_CHARS + 1];

// The pane, the status bar and the log.

static void pane_line(const char* text) {
    char line[512];
    snprintf(line, sizeof line, "%s\n", text);
    ui_dxp_pane_text(line, false);
}

static void pane_string(u32 id, const char* english) {
    char text[256];
    load_text(id, english, text, sizeof text);
    pane_line(text);
}

static void status_string(u32 id, const char* english) {
    char text[256];
    load_text(id, english, text, sizeof text);
    ui_status_text(text);
}

static void show_received(const char* line) {
    char shown[DXP_MAX_LINE + 2];
    dxp_printable_line(line, shown, sizeof shown - 1);
    strcat(shown, "\n");
    ui_dxp_pane_text(shown, true);
}

// What was wrong with the peer's input, or what this side did about it: the
// pane and the status bar in the user's language, the log in English, and
// never a box the peer could pile up. The format of string `id`, English
// where it has no translation.
[[gnu::format(printf, 2, 3)]] static void notice(u32 id, const char* english, ...) {
    char format[256], shown[384], logged[384];
    load_text(id, english, format, sizeof format);
    va_list args, again;
    va_start(args, english);
    va_copy(again, args);
    vsnprintf(shown, sizeof shown, format, args);
    vsnprintf(logged, sizeof logged, english, again);
    va_end(again);
    va_end(args);
    pane_line(shown);
    ui_status_text(shown);
    log_printf("DamExchange: %s\n", logged);
}

static int send(DxpMessage& m) {
    char text[DXP_TEXT_SIZE];
    if (dxp_send_message(&m, text) != 0) return 1;
    pane_line(text);
    return 0;
}

static DxpMessage message_of(i32 kind) {
    DxpMessage m;
    dxp_clear_message(&m);
    m.kind = kind;
    return m;
}

static void send_gameacc(i16 code) {
    DxpMessage m = message_of(DXP_GAMEACC);
    snprintf(m.gameacc.name, sizeof m.gameacc.name, "%s", engine_name);
    m.gameacc.accept_code = code;
    send(m);
}

static void send_gameend(i16 reason) {
    DxpMessage m = message_of(DXP_GAMEEND);
    m.gameend.reason = reason;
    send(m);
}

static void send_backacc(i16 code) {
    DxpMessage m = message_of(DXP_BACKACC);
    m.backacc.accept_code = code;
    send(m);
}

void dxp_title_text(char* buffer, size_t size) {
    snprintf(buffer, size, "%s vs %s:  %u wins, %u losses, %u draws, %u unknowns", engine_name, opponent_name,
             match_stats.wins, match_stats.losses, match_stats.draws, match_stats.unknowns);
}

static void take_opponent_name(const char* name) {
    snprintf(opponent_name, sizeof opponent_name, "%s", name);
    dxp_clean_name(opponent_name);
}

// A running search's result must not be played into the new situation.
static void stop_with_discard() {
    if (search_running.load(std::memory_order_acquire)) {
        stop_and_discard_search(true);
        wait_search_idle();
    }
    search_result_ready.store(0, std::memory_order_release);
    ponder_result_ready.store(0, std::memory_order_release);
}

static void engine_searches() {
    wait_search_idle();
    start_search();
}

static bool engine_to_move() { return side_to_move == game_clock.engine_side.load(); }

// Recording a finished game.

static void count(i32 counter) {
    switch (counter) {
    case DXP_COUNT_WINS: ++match_stats.wins; break;
    case DXP_COUNT_DRAWS: ++match_stats.draws; break;
    case DXP_COUNT_LOSSES: ++match_stats.losses; break;
    case DXP_COUNT_UNKNOWNS: ++match_stats.unknowns; break;
    default: break;
    }
}

static void write_game(const char* result) {
    const bool white = game_clock.engine_side.load() == WHITE;
    write_dxp_game(white ? opponent_name : engine_name, white ? engine_name : opponent_name, result);
}

// This side ends the game: the adjudication's verdict, or unknown.
static void send_own_gameend(u32 verdict) {
    DxpGameRecord r = dxp_own_gameend(verdict, game_clock.engine_side.load());
    dxp_game_phase = DXP_GAME_ENDED_BY_US;
    count(r.counter);
    ui_status_text(r.status);
    send_gameend(r.reason);
    write_game(r.result);
    write_match_stats();
    ui_title_changed();
}

// A game that this side ended and recorded is over whether or not the peer
// answers: when the next request, the lost connection or the user's end of
// it comes first, the game is counted then. Left uncounted, a follower that
// had counted no game would take the next request for a new match and start
// the score and the games file afresh.
static void count_unanswered_gameend() {
    if (dxp_game_phase != DXP_GAME_ENDED_BY_US) return;
    ++match_stats.games_played;
    dxp_game_phase = DXP_GAME_FINISHED;
}

// The game requests (this side is or becomes the follower).

static void apply_time_control(const DxpGameSetup& s) {
    if (s.fischer) {
        settings2.increment_mode = 1;
        settings2.match_incremental_time = 1;
        settings2.initial_seconds = s.initial_seconds;
        settings2.increment_seconds = s.increment_seconds;
    } else {
        settings.control_minutes = s.minutes;
        settings.control_moves = s.moves;
        settings2.increment_mode = 0;
        settings2.match_incremental_time = 0;
    }
    settings.operator_seconds = 0;
    set_time_per_move(IDM_GAME_CLOCK);
}

static void start_game_position(const DxpGameSetup& s) {
    if (s.standard_start) {
        new_game();
    } else {
        current_position = s.position;
        set_side_to_move(s.side_to_move);
        set_game_start_position(current_position, side_to_move);
    }
    game_clock.engine_side.store(s.engine_side);
    // Every game counts drawish results afresh.
    reset_adjudication();
    engine_result = ADJUDICATION_GOES_ON;
    update_game_window();
    ui_highlight_squares(0, 0);
    ui_redraw_board();
}

// A peer's request while this side leads a match: refused, so that the
// match's record takes in no other game; the peer may still accept the
// request that is outstanding. Said once a match, whatever a peer repeats.
static void refuse_request_during_led_match() {
    send_gameacc(DXP_REFUSED_OTHER);
    if (match_run.intruder_said) return;
    match_run.intruder_said = true;
    notice(IDS_DXP_REQUEST_DURING_MATCH, "game request refused: this side leads a match, which goes on");
}

static void handle_gamereq(const DxpMessage& m, const char* line) {
    show_received(line);
    if (leading_a_match()) {
        refuse_request_during_led_match();
        return;
    }
    count_unanswered_gameend();
    DxpGameSetup setup;
    i16 code = dxp_game_setup(m, &setup);
    if (code != DXP_ACCEPTED) {
        send_gameacc(code);
        notice(IDS_DXP_REQUEST_REFUSED, "game request refused: the position or the time control cannot be played");
        return;
    }
    stop_with_discard();
    game_clock_control(CLOCK_RESET);
    take_opponent_name(m.gamereq.name);
    // The games of another peer, or those after a match this side led, are
    // a record of their own from game 1; the record they replace is set
    // aside when their first game is written.
    if (!goes_on_counting(opponent_name)) begin_followed_count(opponent_name);
    send_gameacc(DXP_ACCEPTED);
    apply_time_control(setup);
    start_game_position(setup);
    set_gui_mode(DXP_MODE);
    dxp_game_phase = DXP_GAME_PLAYING;
    ui_dxp_menu_changed();
    ui_title_changed();
    if (engine_to_move()) engine_searches();
    game_clock_control(CLOCK_START);
    status_string(IDS_DXP_GAMEREQ_ACCEPTED, "DXP_GAMEREQ accepted");
}

// The answer to this side's request (this side is the initiator).
static void handle_gameacc(const DxpMessage& m, const char* line) {
    show_received(line);
    if (dxp_game_phase != DXP_GAME_REQUESTED) {
        notice(IDS_DXP_ACCEPT_IGNORED, "an accept without a request outstanding is ignored");
        return;
    }
    game_clock_control(CLOCK_RESET);
    take_opponent_name(m.gameacc.name);
    if (m.gameacc.accept_code != DXP_ACCEPTED) {
        // No request would ever be answered: the match stops here.
        notice(IDS_DXP_MATCH_STOPS, "game request refused (code %d): the match stops", (int)m.gameacc.accept_code);
        end_led_match();
        dxp_game_phase = DXP_NO_GAME;
        set_gui_mode(NORMAL_MODE);
        ui_dxp_menu_changed();
        return;
    }
    dxp_game_phase = DXP_GAME_PLAYING;
    reset_adjudication();
    engine_result = ADJUDICATION_GOES_ON;
    ui_title_changed();
    if (engine_to_move()) {
        char format[128], text[192];
        load_text(IDS_DXP_GAMEACC_FROM, "GAMEACC from %s", format, sizeof format);
        snprintf(text, sizeof text, format, opponent_name);
        ui_status_text(text);
        set_gui_mode(DXP_MODE);
        engine_searches();
    }
    ui_dxp_menu_changed();
    game_clock_control(CLOCK_START);
}

// A move of the peer: played when it is the peer's move and it names a
// legal move; otherwise said and, for a move that names none, the game ends
// as unknown (the two boards would no longer agree).
static void handle_move(const DxpMessage& m, const char* line) {
    show_received(line);
    if (gui_mode != DXP_MODE || dxp_game_phase != DXP_GAME_PLAYING) {
        notice(IDS_DXP_MOVE_NO_GAME, "a move with no game in progress is ignored");
        return;
    }
    if (engine_to_move()) {
        notice(IDS_DXP_MOVE_OUT_OF_TURN, "a move out of turn is ignored");
        return;
    }
    charge_opponent_time();
    DxpReceivedMove r = dxp_match_received_move(current_position, side_to_move, m.move);
    if (r.count_mismatch) notice(IDS_DXP_JUMPED_MISMATCH, "number jumped dont match");
    if (r.match == DXP_MOVE_UNMATCHED) {
        notice(IDS_DXP_MOVE_SQUARES_MISMATCH, "cannot match from and to squares of received move");
        stop_with_discard();
        send_own_gameend(ADJUDICATION_GOES_ON);
        return;
    }
    if (r.match == DXP_MOVE_BY_SQUARES)
        notice(IDS_DXP_CAPTURED_DIFFER,
               "the captured pieces differ from the one legal move of these squares; that move is played");
    current_position = r.after;
    set_side_to_move(side_to_move ^ 1);
    addto_game_history(current_position, side_to_move, 0);
    update_game_window();
    ui_highlight_squares(0, 0);
    ui_redraw_board();
    answer_opponents_move();
}

// The initiator goes on with the next game, or ends the match after the last.
static void next_match_game() {
    if (select_match_start_position() != 0) {
        end_led_match();
        dxp_terminate();
        set_gui_mode(NORMAL_MODE);
        game_clock_control(CLOCK_STOP);
        ui_redraw_board();
        ui_dxp_menu_changed();
        return;
    }
    dxp_send_gamereq();
    ui_redraw_board();
}

static void handle_gameend(const DxpMessage& m, const char* line) {
    char format[128], text[192];
    load_text(IDS_DXP_GAMEEND_RECEIVED, "DXP_GAMEEND received, reason %d, stop code %d", format, sizeof format);
    snprintf(text, sizeof text, format, (int)m.gameend.reason, (int)m.gameend.stop_code);
    ui_status_text(text);
    ui_dxp_pane_trim();
    show_received(line);
    if (dxp_game_phase != DXP_GAME_PLAYING && dxp_game_phase != DXP_GAME_ENDED_BY_US) {
        notice(IDS_DXP_GAMEEND_NO_GAME, "a game end with no game in progress is ignored");
        return;
    }
    stop_with_discard();
    if (dxp_game_phase == DXP_GAME_PLAYING) {
        // The peer ended the game first: recorded here and answered.
        DxpGameRecord r = dxp_received_gameend(m.gameend.reason, game_clock.engine_side.load());
        count(r.counter);
        write_game(r.result);
        send_gameend(GAMEEND_UNKNOWN);
        status_string(IDS_DXP_GAMEEND_ACKNOWLEDGED, "DXP_GAMEEND received and acknowledged.");
        write_match_stats();
    }
    ui_title_changed();
    ++match_stats.games_played;
    dxp_game_phase = DXP_GAME_FINISHED;
    if (leading_a_match()) next_match_game();
}

static void handle_backreq(const DxpMessage& m, const char* line) {
    show_received(line);
    u32 entry = 0;
    i16 code = DXP_REFUSED_OTHER;
    if (gui_mode == DXP_MODE && dxp_game_phase == DXP_GAME_PLAYING)
        code = dxp_backreq_entry(m.backreq.move_number, m.backreq.side, game_history[0].side, game_history_length,
                                 &entry);
    if (code != DXP_ACCEPTED) {
        notice(IDS_DXP_BACKREQ_REFUSED, "take-back to move %d refused: no such move in the game",
               (int)m.backreq.move_number);
        send_backacc(code);
        return;
    }
    stop_with_discard();
    move_in_game_history(entry);
    cut_game_history_after_current();
    const u32 current = game_history_current;
    set_clock_moves_played(game_clock.engine_side.load() == BLACK ? (current - 1) / 2 : current / 2);
    update_game_window();
    ui_redraw_board();
    if (engine_to_move()) engine_searches();
    send_backacc(DXP_ACCEPTED);
}

static void handle_connection_lost(u32 generation) {
    const u32 reason = dxp_lost_reason(generation);
    set_gui_mode(NORMAL_MODE);
    match_stats.follower = 1;
    end_led_match();
    count_unanswered_gameend();
    dxp_game_phase = DXP_NO_GAME;
    ui_status_text("DXP_CONNECTIONLOST");
    pane_string(IDS_DXP_CONNECTION_LOST, "Connection lost");
    if (reason == DXP_LOST_TOO_LONG)
        notice(IDS_DXP_LINE_TOO_LONG, "protocol error: more than 132 characters without a NUL");
    if (reason == DXP_LOST_BAD_HEADER)
        notice(IDS_DXP_BAD_HEADER, "protocol error: an empty message or one of no known kind");
    if (reason == DXP_LOST_SEND_FAILED) notice(IDS_DXP_SEND_FAILED, "a send failed or did not finish in time");
    dxp_close();
    // Server mode listens again straight away: passing through idle would
    // close the listening socket it keeps, and reset a peer that has
    // connected again meanwhile.
    if (dxp_server_mode)
        dxp_start_listening();
    else
        dxp_connection_state.store(CONNECTION_IDLE);
    ui_dxp_menu_changed();
}

// A new connection accepted by listening: a running score is kept only when
// the statistics file still records it, or when it waits to be written.
static void handle_connected() {
    char text[128];
    load_text(IDS_DXP_CONNECTION_ESTABLISHED, "Connection established", text, sizeof text);
    pane_line(text);
    char with_end[140];
    snprintf(with_end, sizeof with_end, "%s\n", text);
    ui_status_text(with_end);
    ui_dxp_menu_changed();
    u32 w, l, d, u;
    if (match_stats.games_played >= 1 && read_dxpstats_file(&w, &l, &d, &u) == 0 && !match_record_unwritten()) {
        match_stats.games_played = match_stats.wins = match_stats.draws = match_stats.losses =
            match_stats.unknowns = 0;
    }
}

// Takes the oldest message out of the ring and carries it out; false when
// none waits.
static bool handle_next_message() {
    DxpMessage m;
    char line[DXP_MAX_LINE + 1];
    if (dxp_parse_message(&m, line) < 0) return false;
    switch (m.kind) {
    case DXP_NONE: break;
    case DXP_GAMEREQ:
    case DXP_GAMEREQ_FISCHER: handle_gamereq(m, line); break;
    case DXP_GAMEACC: handle_gameacc(m, line); break;
    case DXP_MOVE: handle_move(m, line); break;
    case DXP_GAMEEND: handle_gameend(m, line); break;
    case DXP_BACKREQ: handle_backreq(m, line); break;
    default: show_received(line); break;
    }
    return true;
}

void dxp_handle_event(i32 kind, u32 generation) {
    if (!dxp_event_is_current(kind, generation)) return;
    switch (kind) {
    case DXP_EVENT_LISTENING:
        pane_string(IDS_DXP_LISTENING, "Listening for Dxp connections");
        ui_dxp_menu_changed();
        return;
    case DXP_EVENT_CONNECTED: handle_connected(); return;
    case DXP_EVENT_LISTEN_ENDED:
        pane_string(IDS_DXP_LISTENING_TERMINATED, "Listening terminated");
        ui_dxp_menu_changed();
        return;
    case DXP_EVENT_STATE_CHANGED: ui_dxp_menu_changed(); return;
    case DXP_EVENT_LISTEN_FAILED: {
        char format[128], text[160];
        load_text(IDS_DXP_CANNOT_LISTEN, "Cannot listen for Dxp connections on port %d", format, sizeof format);
        snprintf(text, sizeof text, format, (int)dxp_port);
        pane_line(text);
        ui_status_text(text);
        ui_dxp_menu_changed();
        return;
    }
    case DXP_CONNECTIONLOST:
        // The messages that came before the end still count; the ring holds
        // a few hundred at most and gets no more.
        while (handle_next_message()) {
        }
        if (dxp_event_is_current(kind, generation)) handle_connection_lost(generation);
        return;
    default: break;
    }
    if (kind < DXP_GAMEREQ || kind > DXP_GAMEREQ_FISCHER) return;
    // Whatever waits is taken, not only the message of this event: a burst
    // costs one event, and the events of messages already taken find none.
    for (int n = 0; n < DXP_MESSAGES_PER_EVENT && handle_next_message(); ++n) {
    }
}

int dxp_send_move_or_gameend(u64 from, u64 to, const CapturePath* paths, int captured, int capture_index) {
    if (dxp_game_phase != DXP_GAME_PLAYING) return 1;
    if (from == 0) {
        send_own_gameend(engine_result);
        return 1;
    }
    const bool incremental = settings2.match_incremental_time != 0;
    if (engine_result == ADJUDICATION_GOES_ON &&
        dxp_move_limit_ahead(game_clock.clock_moves_played, incremental, settings.control_moves)) {
        DxpMessage m;
        const CapturePath* path = captured > 0 && paths ? &paths[capture_index] : nullptr;
        dxp_move_message(from, to, path, captured, last_search().search_root_side, &m);
        send(m);
        if (adjudication_draw_count >= 1) {
            char text[64];
            snprintf(text, sizeof text, "draws: %u", adjudication_draw_count);
            pane_line(text);
        }
        return 0;
    }
    send_own_gameend(engine_result);
    return 1;
}

void dxp_send_search_info(int periodic) {
    if (gui_mode != DXP_MODE || !dxp_server_mode) return;
    if (periodic && engine_seconds_since_search_start(ui_now_ms()) < 0.3) return;
    char text[GETMOVE_TEXT_SIZE];
    // Periodically the line of the latest finished iteration, whatever
    // language its words are in; at the end the search's last line.
    if (periodic)
        read_iteration_text(text, sizeof text);
    else
        read_search_info_text(text, sizeof text);
    text[DXP_CHAT_CHARS] = 0;
    if (!text[0]) return;
    if (strcmp(text, last_search_info) == 0) {
        if (periodic) return;
    } else {
        memcpy(last_search_info, text, strlen(text) + 1);
    }
    DxpMessage m = message_of(DXP_CHAT);
    memcpy(m.chat.text, text, strlen(text) + 1);
    send(m);
}

void dxp_send_gamereq() {
    ui_pause_ms(50);
    const bool engine_black = match_stats.games_played % 2 == 1;
    game_clock.engine_side.store(engine_black ? BLACK : WHITE);
    DxpMessage m = message_of(settings2.match_incremental_time ? DXP_GAMEREQ_FISCHER : DXP_GAMEREQ);
    DxpGameReq& r = m.gamereq;
    r.version = 1;
    snprintf(r.name, sizeof r.name, "%s", engine_name);
    r.follower_color = engine_black ? 'W' : 'Z';
    r.start_side = side_to_move == WHITE ? 'W' : 'Z';
    if (settings2.match_incremental_time) {
        r.think_time = settings2.initial_seconds;
        r.increment = settings2.increment_seconds;
    } else {
        r.think_time = settings.control_minutes;
        r.num_moves = (i16)settings.control_moves;
    }
    for (int i = 0; i < DXP_SQUARE_CHARS; ++i) {
        u64 sq = square_mask(i + 1);
        const bool king = (current_position.kings & sq) != 0;
        r.squares[i] = (current_position.black & sq) ? (king ? 'Z' : 'z')
                       : (current_position.white & sq) ? (king ? 'W' : 'w')
                                                       : 'e';
    }
    dxp_game_phase = DXP_GAME_REQUESTED;
    send(m);
    ui_status_text(settings2.match_incremental_time ? "DXP_GAMEREQ_FISCHER sent." : "DXP_GAMEREQ sent.");
}

int create_connection_thread() {
    int r = dxp_start_listen_thread();
    if (r != 0) ui_message_box("Cannot create connection thread", "Error", MESSAGE_ERROR);
    ui_dxp_menu_changed();
    return r;
}

// A connect that listening or a connection in use refuses at once: no
// attempt is made, so none is announced, and the game, whose pane the line
// joins, goes on as it was.
static int refuse_connect() {
    if (dxp_connection_state.load() == CONNECTION_LISTENING)
        notice(IDS_DXP_CONNECT_WHILE_LISTENING,
               "No connection to %s is attempted: this side is listening for a connection; terminate it first",
               settings.dxp_host);
    else
        notice(IDS_DXP_CONNECT_WHILE_CONNECTED,
               "No connection to %s is attempted: a connection is in use; terminate it first", settings.dxp_host);
    return DXP_CONNECT_REFUSED;
}

int connect_to_dxp_host() {
    if (dxp_connection_state.load() != CONNECTION_IDLE || dxp_connected()) return refuse_connect();
    char word[128], line[256];
    load_text(IDS_DXP_ATTEMPTING_CONNECTION, "Attempting connection to", word, sizeof word);
    snprintf(line, sizeof line, "%s %s", word, settings.dxp_host);
    pane_line(line);
    const int r = dxp_connect(settings.dxp_host);
    if (r == 0) {
        dxp_connection_state.store(CONNECTION_ESTABLISHED);
        pane_string(IDS_DXP_CONNECTED, "Connected");
        // Whatever the status bar said of an earlier connection holds no more.
        status_string(IDS_DXP_CONNECTED, "Connected");
        ui_dxp_menu_changed();
        return 0;
    }
    // Listening began, or a peer came, while the attempt was announced.
    if (r == DXP_CONNECT_REFUSED) return refuse_connect();
    pane_string(IDS_DXP_CONNECTION_ATTEMPT_FAILED, "Connection attempt failed");
    set_gui_mode(NORMAL_MODE);
    char text[128], caption[64];
    load_text(IDS_DXP_CANNOT_CONNECT, "Cannot connect to remote host", text, sizeof text);
    load_text(IDS_DXP_UNSUCCESSFUL, "Unsuccessful", caption, sizeof caption);
    ui_message_box(text, caption, MESSAGE_PLAIN);
    return 1;
}

void wait_for_dxp_connection_command() {
    if (dxp_connection_state.load() != CONNECTION_IDLE) return;
    dxp_start_listening();
    ui_dxp_menu_changed();
}

void terminate_connection_command() {
    dxp_terminate();
    end_led_match();
    count_unanswered_gameend();
    // No connection is left for the status bar to speak of.
    ui_status_text("");
    dxp_game_phase = DXP_NO_GAME;
    set_gui_mode(NORMAL_MODE);
    ui_dxp_menu_changed();
}
