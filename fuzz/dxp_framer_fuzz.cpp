// Bytes from a DamExchange peer: the ring must cut them into whole messages
// of known kinds, at most 132 characters each, never lose or overwrite one,
// and stop at the first protocol error.
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "dxp/framer.h"
#include "dxp/message.h"

static DxpFramer framer;

static void check_taken(const char* line, int n, int kind) {
    if (n < 0 || n > DXP_MAX_LINE || (int)strlen(line) != n) __builtin_trap();
    if (dxp_kind_of_header(line[0]) != kind) __builtin_trap();
    DxpMessage m;
    dxp_decode_message(line, &m);
    if (m.kind != kind) __builtin_trap();
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    dxp_framer_reset(&framer);
    // The kinds told to the reader, in order, not yet taken.
    static int pending[DXP_RING_SIZE];
    size_t head = 0, tail = 0;
    char line[DXP_MAX_LINE + 1];
    for (size_t i = 0; i < size;) {
        int r = dxp_framer_store(&framer, data[i]);
        if (r == DXP_FRAME_FULL) {
            // Full only while told messages wait; taking one makes room.
            if (head == tail) __builtin_trap();
            int n = dxp_framer_take(&framer, line);
            check_taken(line, n, pending[head++ % DXP_RING_SIZE]);
            continue;
        }
        if (r == DXP_FRAME_TOO_LONG || r == DXP_FRAME_BAD_HEADER) break;
        if (r > 0) pending[tail++ % DXP_RING_SIZE] = r;
        ++i;
        // Now and then the reader keeps up.
        if ((data[i - 1] & 7) == 0 && head != tail) {
            int n = dxp_framer_take(&framer, line);
            check_taken(line, n, pending[head++ % DXP_RING_SIZE]);
        }
    }
    while (head != tail) {
        int n = dxp_framer_take(&framer, line);
        check_taken(line, n, pending[head++ % DXP_RING_SIZE]);
    }
    if (dxp_framer_take(&framer, line) != -1) __builtin_trap();
    return 0;
}
