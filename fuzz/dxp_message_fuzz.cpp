// One received DamExchange line: decoding never fails, what it decodes
// encodes within its buffer, and the game flow's decisions on it (a game
// request's position, a move's match, a take-back's entry) stay sound.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dxp/flow_rules.h"
#include "dxp/message.h"
#include "dxp/peer_text.h"

// A broken expectation traps, which the fuzzer reports as a crash; returning 0 means the line was
// handled.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char line[DXP_MAX_LINE + 1];
    // Longer input is cut so the terminator fits; a zero byte inside ends the line early.
    size_t n = size < (size_t)DXP_MAX_LINE ? size : (size_t)DXP_MAX_LINE;
    memcpy(line, data, n);
    line[n] = 0;
    // The static initializer runs once, ahead of the popcount64 calls below.
    static bool ready = (init_popcount(), true);
    (void)ready;
    DxpMessage m;
    dxp_decode_message(line, &m);
    if (m.kind == DXP_NONE) return 0;
    char text[DXP_TEXT_SIZE + 16];
    // Nonzero filler, so an encoder that omits the terminator is caught.
    memset(text, 0x55, sizeof text);
    int length = dxp_encode_message(&m, text);
    if (length < 1 || length >= DXP_TEXT_SIZE || text[length] != 0 || (int)strlen(text) != length) __builtin_trap();
    DxpMessage again;
    dxp_decode_message(text, &again);
    if (again.kind != m.kind) __builtin_trap();
    switch (m.kind) {
    case DXP_GAMEREQ:
    case DXP_GAMEREQ_FISCHER: {
        DxpGameSetup s;
        // An accepted setup must be playable: at most 20 pieces a side, no shared square and a
        // legal move.
        if (dxp_game_setup(m, &s) == DXP_ACCEPTED) {
            if (popcount64(s.position.white) > 20 || popcount64(s.position.black) > 20) __builtin_trap();
            if (s.position.white & s.position.black) __builtin_trap();
            MoveList moves;
            if (gen_legal_moves(s.position, moves, s.side_to_move) == 0) __builtin_trap();
        }
        char name[DXP_NAME_CHARS + 1];
        memcpy(name, m.gamereq.name, sizeof name);
        dxp_clean_name(name);
        if (strchr(name, ':') || strchr(name, '"')) __builtin_trap();
        break;
    }
    case DXP_MOVE: {
        DxpReceivedMove r = dxp_match_received_move(start_position(), WHITE, m.move);
        // White's first move cannot capture, so a matched move must leave Black's pieces
        // unchanged.
        if (r.match != DXP_MOVE_UNMATCHED && !(r.after.black == start_position().black)) __builtin_trap();
        break;
    }
    case DXP_BACKREQ: {
        // Zero lies outside 1..40, so accepting without setting an entry traps.
        u32 entry = 0;
        if (dxp_backreq_entry(m.backreq.move_number, m.backreq.side, WHITE, 40, &entry) == DXP_ACCEPTED &&
            (entry < 1 || entry > 40))
            __builtin_trap();
        break;
    }
    default: break;
    }
    return 0;
}
