// dxp_peer SCRIPT: a scripted DamExchange peer for testing the program over
// loopback. It runs the script's commands in order and ends with exit code 0,
// or with 1 at the first expectation that fails (saying which). It follows
// the board of the game it plays, so that it can answer with legal moves.
//
//   listen [PORT [full]]           waits up to 60 s for the program to connect;
//                                  full: a listener whose queue is kept full, so
//                                  that a connect to it is never answered
//   connect [PORT [small]]         connects to the program, trying for 60 s (small:
//                                  with a 4 KB receive buffer)
//   refused [PORT]                 a connect to the program is refused: nothing listens
//   send TEXT                      a message: TEXT and its NUL (\0 \\ \xHH escapes)
//   raw TEXT                       bytes without an added NUL
//   repeat N send|raw TEXT         the same N times
//   random N SEED                  N random bytes
//   expect REGEX [MS]              the next message but chat matches REGEX (the rest
//                                  of the line, blanks too) whole
//   expect_chat REGEX [MS]         the next chat message matches REGEX
//   skip_to REGEX [MS]             messages up to one that matches REGEX
//   expect_closed [MS]             the program closes the connection
//   expect_quiet MS                nothing but chat comes for MS
//   game start|position SIDE SQUARES  the board the next moves are played on
//   move [INDEX] [reversed]        sends legal move INDEX of the board (captures
//                                  with their squares in reverse order)
//   read_move [MS]                 the program's next move, played on the board
//   no_read                        stops reading: the program's sends pile up
//   wait_file PATH [MS]            waits until the file is there (another program's sign)
//   sleep MS                       close                  say TEXT
//   mark                           elapsed TEXT           (prints TEXT and the ms since
//                                                         the last mark)
// Each received M line is played on the board as it is read, and each
// received request sets the board to its position.
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "dxp/flow_rules.h"
#include "dxp/message.h"
#include "engine/capture_path.h"
#include "os/clock.h"
#include "os/socket.h"
#include "tests/dxp/scripted_peer.h"

namespace {

ScriptedPeer peer;
Position board = start_position();
Color to_move = WHITE;
std::string why;
u16 port = 27531;
std::vector<OsSocket> fillers;  // connections that keep a listener's queue full
u32 mark_ms = 0;

bool fail(const std::string& text) {
    why = text;
    return false;
}

std::string unescape(const std::string& t) {
    std::string out;
    for (size_t i = 0; i < t.size(); ++i) {
        if (t[i] != '\\' || i + 1 >= t.size()) {
            out += t[i];
            continue;
        }
        char c = t[++i];
        if (c == '0') out += '\0';
        else if (c == 'x' && i + 2 < t.size() + 1) {
            out += (char)strtol(t.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else out += c;
    }
    return out;
}

void play_received(const std::string& line) {
    if (line.empty()) return;
    DxpMessage m;
    dxp_decode_message(line.c_str(), &m);
    if (m.kind == DXP_GAMEREQ || m.kind == DXP_GAMEREQ_FISCHER) {
        DxpGameSetup s;
        if (dxp_game_setup(m, &s) == DXP_ACCEPTED) {
            board = s.position;
            to_move = s.side_to_move;
        }
        return;
    }
    if (m.kind != DXP_MOVE) return;
    DxpReceivedMove r = dxp_match_received_move(board, to_move, m.move);
    if (r.match == DXP_MOVE_UNMATCHED) {
        printf("  (the program's move %s fits no legal move of the peer's board)\n", line.c_str());
        return;
    }
    board = r.after;
    to_move ^= 1;
}

// The next message; chat is passed over unless wanted.
bool next_message(std::string* line, u32 ms, bool chat) {
    u32 start = os_tick_ms();
    for (;;) {
        u32 waited = os_tick_ms() - start;
        if (waited >= ms || !peer_receive(peer, line, ms - waited)) return false;
        printf("  < %s\n", line->c_str());
        play_received(*line);
        if (chat == (!line->empty() && (*line)[0] == 'C')) return true;
    }
}

u32 ms_arg(const std::vector<std::string>& w, size_t i, u32 fallback = 30000) {
    return w.size() > i ? (u32)atoi(w[i].c_str()) : fallback;
}

bool send_move(int index, bool reversed) {
    std::string text = legal_move_text(board, to_move, index, reversed, &board);
    if (text.empty()) return fail("no legal move " + std::to_string(index));
    printf("  > %s\n", text.c_str());
    to_move ^= 1;
    return peer_send(peer, text) || fail("send failed");
}

bool run(const std::vector<std::string>& w, const std::string& rest) {
    const std::string& c = w[0];
    if (c == "listen") {
        if (w.size() > 1) port = (u16)atoi(w[1].c_str());
        if (w.size() > 2) {
            if (os_tcp_listen(port, &peer.listener, 1) != OS_SOCKET_OK) return fail("cannot listen");
            for (int i = 0; i < 4; ++i) {
                OsSocket filler;
                if (os_tcp_connect("127.0.0.1", port, 300, &filler) == OS_SOCKET_OK) fillers.push_back(filler);
            }
            return true;
        }
        if (!peer_listen(peer, port)) return fail("cannot listen on " + std::to_string(port));
        return peer_accept(peer, 60000) || fail("the program did not connect");
    }
    if (c == "connect") {
        if (w.size() > 1) port = (u16)atoi(w[1].c_str());
        const int buffer = w.size() > 2 && w[2] == "small" ? 4096 : 0;
        return peer_connect(peer, port, 60000, buffer) || fail("cannot connect");
    }
    if (c == "refused") {
        if (w.size() > 1) port = (u16)atoi(w[1].c_str());
        OsSocket s;
        if (os_tcp_connect("127.0.0.1", port, 1000, &s) != OS_SOCKET_OK) return true;
        os_socket_close(&s);
        return fail("a connect to port " + std::to_string(port) + " succeeded");
    }
    if (c == "send") return peer_send(peer, unescape(rest)) || fail("send failed");
    if (c == "raw") {
        std::string b = unescape(rest);
        return peer_send_bytes(peer, b.data(), b.size()) || fail("send failed");
    }
    if (c == "repeat" && w.size() > 2) {
        std::string what = rest.substr(rest.find(w[2]) + w[2].size());
        if (!what.empty() && what[0] == ' ') what.erase(0, 1);
        std::string b = unescape(what);
        if (w[2] == "send") b.push_back('\0');
        std::string all;
        for (int i = 0; i < atoi(w[1].c_str()); ++i) all += b;
        return peer_send_bytes(peer, all.data(), all.size()) || fail("send failed");
    }
    if (c == "random" && w.size() > 2) {
        std::mt19937 g((unsigned)atoi(w[2].c_str()));
        std::string b;
        for (int i = 0; i < atoi(w[1].c_str()); ++i) b += (char)(g() & 0xff);
        return peer_send_bytes(peer, b.data(), b.size()) || fail("send failed");
    }
    if (c == "expect" || c == "expect_chat" || c == "skip_to") {
        if (w.size() < 2) return fail("no pattern");
        // The pattern is the rest of the line, blanks and all, but for a
        // time limit at its end.
        std::string text = rest;
        u32 ms = 30000;
        size_t last = text.find_last_of(' ');
        if (last != std::string::npos && text.find_first_not_of("0123456789", last + 1) == std::string::npos &&
            last + 1 < text.size()) {
            ms = (u32)atoi(text.c_str() + last + 1);
            text.erase(last);
        }
        std::regex pattern(text);
        std::string line;
        u32 start = os_tick_ms();
        for (;;) {
            u32 waited = os_tick_ms() - start;
            if (waited >= ms || !next_message(&line, ms - waited, c == "expect_chat"))
                return fail("nothing matching " + text + " came");
            if (std::regex_match(line, pattern)) return true;
            if (c != "skip_to") return fail("got \"" + line + "\", not " + text);
        }
    }
    if (c == "expect_closed") return peer_sees_close(peer, ms_arg(w, 1)) || fail("the connection stays open");
    if (c == "expect_quiet") {
        std::string line;
        return !next_message(&line, ms_arg(w, 1), false) || fail("got \"" + line + "\"");
    }
    if (c == "game") {
        if (w.size() > 1 && w[1] == "start") {
            board = start_position();
            to_move = WHITE;
            return true;
        }
        if (w.size() < 4) return fail("game position SIDE SQUARES");
        DxpMessage m;
        dxp_clear_message(&m);
        m.kind = DXP_GAMEREQ;
        m.gamereq.start_side = w[2][0];
        snprintf(m.gamereq.squares, sizeof m.gamereq.squares, "%s", w[3].c_str());
        DxpGameSetup s;
        if (dxp_game_setup(m, &s) != DXP_ACCEPTED) return fail("not a position");
        board = s.position;
        to_move = s.side_to_move;
        return true;
    }
    if (c == "move") return send_move(w.size() > 1 ? atoi(w[1].c_str()) : 0, w.size() > 2 && w[2] == "reversed");
    if (c == "read_move") {
        std::string line;
        return (next_message(&line, ms_arg(w, 1), false) && !line.empty() && line[0] == 'M') ||
               fail("no move came: " + line);
    }
    if (c == "no_read") return true;
    if (c == "sleep") {
        os_sleep_ms(ms_arg(w, 1, 0));
        return true;
    }
    if (c == "wait_file" && w.size() > 1) {
        for (u32 start = os_tick_ms(); !std::ifstream(w[1]).good(); os_sleep_ms(20))
            if (os_tick_ms() - start >= ms_arg(w, 2)) return fail("no file " + w[1]);
        return true;
    }
    if (c == "close") {
        peer_close(peer);
        return true;
    }
    if (c == "mark") {
        mark_ms = os_tick_ms();
        return true;
    }
    if (c == "elapsed") {
        printf("%s %u ms\n", rest.c_str(), (unsigned)(os_tick_ms() - mark_ms));
        return true;
    }
    if (c == "say") {
        printf("%s\n", rest.c_str());
        return true;
    }
    return fail("unknown command " + c);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: dxp_peer SCRIPT\n");
        return 2;
    }
    init_popcount();
    std::ifstream script(argv[1]);
    if (!script) {
        fprintf(stderr, "dxp_peer: cannot read %s\n", argv[1]);
        return 2;
    }
    std::string line;
    int number = 0;
    while (std::getline(script, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty() || line[0] == '#') continue;
        std::istringstream in(line);
        std::vector<std::string> words;
        for (std::string word; in >> word;) words.push_back(word);
        std::string rest;
        size_t space = line.find(' ');
        if (space != std::string::npos) rest = line.substr(space + 1);
        printf("%d: %s\n", number, line.c_str());
        fflush(stdout);
        if (!run(words, rest)) {
            printf("dxp_peer: line %d failed: %s\n", number, why.c_str());
            fflush(stdout);
            return 1;
        }
        fflush(stdout);
    }
    printf("dxp_peer: script done\n");
    return 0;
}
