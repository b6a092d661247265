/*
 * Passes bytes from a writing to a reading thread through a ring whose indexes are published with
 * release stores and read by the other side with acquire loads. A NUL ends a message: storing it
 * yields the kind, and taking scans for it again.
 */
#include "dxp/framer.h"

#include "dxp/message.h"

static u32 next_index(u32 i) { return (i + 1) % DXP_RING_SIZE; }

void dxp_framer_reset(DxpFramer* f) {
    f->ring_read.store(0, std::memory_order_relaxed);
    f->ring_write.store(0, std::memory_order_relaxed);
    f->message_length = 0;
    f->header = 0;
}

int dxp_framer_store(DxpFramer* f, u8 byte) {
    const u32 w = f->ring_write.load(std::memory_order_relaxed);
    const u32 r = f->ring_read.load(std::memory_order_acquire);
    // One slot stays empty, so equal indexes can only mean an empty ring.
    if (next_index(w) == r) return DXP_FRAME_FULL;
    int result = DXP_FRAME_PARTIAL;
    if (byte != 0) {
        if (f->message_length >= (u32)DXP_MAX_LINE) return DXP_FRAME_TOO_LONG;
        if (f->message_length == 0) f->header = (char)byte;
        ++f->message_length;
    } else {
        result = f->message_length == 0 ? DXP_NONE : dxp_kind_of_header(f->header);
        if (result == DXP_NONE) return DXP_FRAME_BAD_HEADER;
        f->message_length = 0;
    }
    f->ring[w] = byte;
    // Published after the byte is in place, or the reader could load a stale one.
    f->ring_write.store(next_index(w), std::memory_order_release);
    return result;
}

// The length of the oldest message when its NUL is in the ring, else -1.
static int complete_length(const DxpFramer* f) {
    u32 r = f->ring_read.load(std::memory_order_relaxed);
    const u32 w = f->ring_write.load(std::memory_order_acquire);
    for (int n = 0; r != w && n <= DXP_MAX_LINE; ++n, r = next_index(r))
        if (f->ring[r] == 0) return n;
    return -1;
}

bool dxp_framer_has_message(const DxpFramer* f) { return complete_length(f) >= 0; }

int dxp_framer_take(DxpFramer* f, char* line) {
    const int n = complete_length(f);
    line[0] = 0;
    if (n < 0) return -1;
    u32 r = f->ring_read.load(std::memory_order_relaxed);
    for (int i = 0; i < n; ++i, r = next_index(r)) line[i] = (char)f->ring[r];
    line[n] = 0;
    // Steps past the NUL as well, and only after the copy: the writer may reuse these slots from
    // here on.
    f->ring_read.store(next_index(r), std::memory_order_release);
    return n;
}
