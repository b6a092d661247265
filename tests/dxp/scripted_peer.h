// A DamExchange peer for tests: it listens for the program or connects to
// it over loopback, sends messages (or any bytes) and reads the program's
// messages back one at a time with a time limit.
#pragma once
#include <cstring>
#include <string>

#include "dxp/flow_rules.h"
#include "os/clock.h"
#include "os/socket.h"

struct ScriptedPeer {
    OsSocket listener = OS_NO_SOCKET;
    OsSocket sock = OS_NO_SOCKET;
    std::string pending;  // received bytes not yet cut into messages
    bool ended = false;   // the program closed its side
};

// Listens on a free port (or `port`) and returns the port, 0 on failure.
inline uint16_t peer_listen(ScriptedPeer& p, uint16_t port = 0) {
    if (os_tcp_listen(port, &p.listener) != OS_SOCKET_OK) return 0;
    return os_socket_local_port(&p.listener);
}

inline bool peer_accept(ScriptedPeer& p, uint32_t timeout_ms) {
    return os_tcp_accept(&p.listener, timeout_ms, &p.sock) == OS_SOCKET_OK;
}

// Tries again until the program listens or the time is up.
inline bool peer_connect(ScriptedPeer& p, uint16_t port, uint32_t timeout_ms, int receive_buffer = 0) {
    uint32_t start = os_tick_ms();
    while (os_tick_ms() - start < timeout_ms) {
        if (os_tcp_connect("127.0.0.1", port, 1000, &p.sock, receive_buffer) == OS_SOCKET_OK) return true;
        os_sleep_ms(20);
    }
    return false;
}

inline bool peer_send_bytes(ScriptedPeer& p, const void* data, size_t count) {
    const char* c = (const char*)data;
    while (count > 0) {
        int64_t n = os_socket_send(&p.sock, c, count);
        if (n <= 0) return false;
        c += n;
        count -= (size_t)n;
    }
    return true;
}

// The message text and its NUL.
inline bool peer_send(ScriptedPeer& p, const std::string& text) {
    std::string bytes = text;
    bytes.push_back('\0');
    return peer_send_bytes(p, bytes.data(), bytes.size());
}

// The next message without its NUL; false when none came in time or the
// program closed the connection (then `ended` is set).
inline bool peer_receive(ScriptedPeer& p, std::string* line, uint32_t timeout_ms) {
    uint32_t start = os_tick_ms();
    for (;;) {
        size_t nul = p.pending.find('\0');
        if (nul != std::string::npos) {
            *line = p.pending.substr(0, nul);
            p.pending.erase(0, nul + 1);
            return true;
        }
        if (p.ended) return false;
        uint32_t waited = os_tick_ms() - start;
        uint32_t left = waited >= timeout_ms ? 0 : timeout_ms - waited;
        int ready = os_socket_wait_readable(&p.sock, left);
        if (ready < 0) p.ended = true;
        if (ready < 0) continue;
        if (ready == 0) {
            if (left == 0) return false;
            continue;
        }
        char chunk[512];
        int64_t n = os_socket_recv(&p.sock, chunk, sizeof chunk);
        if (n <= 0) {
            p.ended = true;
            continue;
        }
        p.pending.append(chunk, (size_t)n);
    }
}

// The next message whose header letter is `letter`, skipping chat lines the
// program may send between; the line in *line.
inline bool peer_expect(ScriptedPeer& p, char letter, std::string* line, uint32_t timeout_ms) {
    uint32_t start = os_tick_ms();
    std::string got;
    for (;;) {
        uint32_t waited = os_tick_ms() - start;
        if (waited >= timeout_ms || !peer_receive(p, &got, timeout_ms - waited)) return false;
        if (!got.empty() && got[0] == letter) {
            if (line) *line = got;
            return true;
        }
        if (got.empty() || got[0] != 'C') {
            if (line) *line = got;
            return false;
        }
    }
}

// True when the program closes the connection within the time.
inline bool peer_sees_close(ScriptedPeer& p, uint32_t timeout_ms) {
    std::string ignored;
    uint32_t start = os_tick_ms();
    while (!p.ended && os_tick_ms() - start < timeout_ms) peer_receive(p, &ignored, 50);
    return p.ended;
}

// The move message of legal move `index` of `side` in `board` (a capture's
// squares in reverse order when asked), and the position after it; empty
// when there is no such move.
inline std::string legal_move_text(const Position& board, Color side, int index, bool reversed, Position* after) {
    MoveList list;
    CapturePath paths[MAX_MOVES];
    int n = gen_captures_with_paths(board, list, side, paths);
    int jumps = n ? paths[0].steps : 0;
    if (!n) n = gen_noncaptures(board, list, side);
    if (index < 0 || index >= n) return "";
    u64 from, to;
    move_from_to_bits(jumps, index, side, board, list, paths, from, to);
    DxpMessage m;
    dxp_move_message(from, to, jumps ? &paths[index] : nullptr, jumps, side, &m);
    if (reversed)
        for (int i = 0; i < jumps / 2; ++i) std::swap(m.move.captured[i], m.move.captured[jumps - 1 - i]);
    char text[DXP_TEXT_SIZE];
    dxp_encode_message(&m, text);
    if (after) *after = list.moves[index];
    return text;
}

inline void peer_close(ScriptedPeer& p) {
    os_socket_close(&p.sock);
    os_socket_close(&p.listener);
    p.pending.clear();
    p.ended = false;
}
