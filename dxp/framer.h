// The receive side's cutting of the byte stream into messages: a ring with
// one writer (the receive thread) and one reader (the GUI thread), no lock. The writer stores bytes and learns when a message ends and of what
// kind, or that the peer broke the protocol; it never stores over a byte the
// reader has not taken. The reader takes the oldest complete message.
#pragma once
#include <atomic>

#include "base/board.h"

// Room for some hundreds of messages: the reader takes what waits in one go,
// and a ring that fills after a few messages would make the two threads wake
// each other for every few (a flood of chat crawled through 1,024 bytes).
constexpr u32 DXP_RING_SIZE = 16384;

// What storing one byte gave, besides a message kind 1 to 8.
constexpr int DXP_FRAME_PARTIAL = 0;      // stored; the message goes on
constexpr int DXP_FRAME_FULL = -1;        // not stored: the ring holds no room until the reader takes a message
constexpr int DXP_FRAME_TOO_LONG = -2;    // not stored: a 133rd character before a NUL
constexpr int DXP_FRAME_BAD_HEADER = -3;  // a NUL ended an empty message or one of no kind

struct DxpFramer {
    std::atomic<u32> ring_read;   // the reader's: the oldest byte not taken
    std::atomic<u32> ring_write;  // the writer's: where the next byte goes
    u8 ring[DXP_RING_SIZE];
    // The writer's own: the message being stored.
    u32 message_length;  // characters since the last NUL
    char header;         // its first character
};

// Empties the ring; only while neither side uses it.
void dxp_framer_reset(DxpFramer* f);

// Writer: one byte. A message kind is returned once its NUL is stored, so the
// reader finds the whole message when it is told of it.
int dxp_framer_store(DxpFramer* f, u8 byte);

// Reader: copies the oldest complete message, without its NUL, into line
// (room for DXP_MAX_LINE + 1 characters) and takes it out of the ring.
// Returns its length, or -1 (line empty) when no complete message is there.
int dxp_framer_take(DxpFramer* f, char* line);
// Whether a complete message waits to be taken.
bool dxp_framer_has_message(const DxpFramer* f);
