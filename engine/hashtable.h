// Transposition table: 8-byte slots in buckets of three, shared by all search
// threads without locks (each slot carries its own check word), aged before
// every search, its size in use steered by how long that ageing takes.
#pragma once
#include <cstddef>

#include "base/board.h"

enum HashBound { HASH_EXACT = 0, HASH_UPPER = 1, HASH_LOWER = 2 };

struct HashEntry {
    u32 lock;  // key high half XOR data; 0 marks an empty slot
    u32 data;
};

struct HashKey {
    u32 low;   // chooses the bucket
    u32 high;  // check value
};

constexpr u32 HASH_PV_FLAG = 1u << 22;
constexpr u32 HASH_DEPTH_MASK = 0x1ffu << 13;
constexpr int HASH_MB_MIN = 1;
constexpr int HASH_MB_MAX = 512;

// The table and its sizes, written by the allocation, the size adaptation
// and the ageing pass while no search runs, read by every search thread.
struct HashtableState {
    HashEntry* hashtable;  // hash_slots slots, or null before the first search
    u32 hashtable_mb_used;
    u32 hashtable_mb_allocated;  // the size reached by the allocation; bounds the size in use
    u32 hash_entries;
    u32 hash_mask;
    u32 hash_slots;
    u32 hash_pass_ms[16];  // the latest ageing passes, a ring
    u32 hash_pass_count;
    size_t allocated_bytes;
};
extern HashtableState hashtable_state;
inline bool hashtable_allocated() { return hashtable_state.hashtable != nullptr; }
extern const double thread_speedup[9];

inline int hash_entry_value(u32 data) { return (i32)(data << 19) >> 19; }
inline int hash_entry_depth(u32 data) { return (data >> 13) & 0x1ff; }
inline bool hash_entry_pv(u32 data) { return (data & HASH_PV_FLAG) != 0; }
inline int hash_entry_move(u32 data) { return (data >> 23) & 0x7f; }
inline int hash_entry_bound(u32 data) { return data >> 30; }

HashKey hash_key(const Position& pos, Color side);
u64 hash_key64(const Position& pos, Color side);

// The slot holding the position, or null; `copy` receives the slot's 8 bytes
// as read (callers use the copy, another thread may rewrite the slot).
HashEntry* hashtable_probe(const Position& pos, Color side, HashEntry& copy, HashKey& key);
HashEntry* hashtable_probe_key(HashKey key, HashEntry& copy);

void hash_store(HashKey key, int value, int depth_field, int bound, int best_move);
void hash_store_entry(HashKey key, HashEntry saved);

void hash_new_search_pass();

// Allocates `size_mb` clamped to 1..512 (hashtable_mb_allocated tells what
// it reached); when the memory is not there, halves the size down to 1 MB.
// 0 on success.
int alloc_hashtable(u32 size_mb);
void free_hashtable();
// Empties every slot of the part in use in place: the memory stays mapped.
void clear_hashtable();
void set_hashtable_size_used(u32 mb);
void adapt_hashtable_size(double seconds, int threads);

// Atomic 8-byte slot access: every store is one aligned write.
inline HashEntry hash_slot_read(const HashEntry* slot) {
    u64 v = __atomic_load_n((const u64*)slot, __ATOMIC_RELAXED);
    return HashEntry{(u32)v, (u32)(v >> 32)};
}
inline void hash_slot_write(HashEntry* slot, HashEntry e) {
    __atomic_store_n((u64*)slot, (u64)e.lock | ((u64)e.data << 32), __ATOMIC_RELAXED);
}

// Principal variations kept in the table: marking (so later searches go
// deeper there) and the text of the line.
constexpr int PV_TEXT_SIZE = 1024;  // prefix, first move and 10 more, 80 characters each at most

// Follows the best moves stored in the table from `start` (the other side
// than `root_side` to move) through at most `plies` slots (63 at most): each
// slot found with a depth is passed to `visit` with its copy, its key, its
// position and the position its move leads to (null when its move is not
// legal there, which ends the walk). The walk ends too at a slot met before,
// or when `visit` returns false.
typedef bool (*HashPvVisit)(void* context, HashEntry* slot, const HashEntry& copy, HashKey key, const Position& pos,
                            const Position* next);
void walk_hash_pv(Color root_side, const Position& start, int plies, HashPvVisit visit, void* context);

void hashtable_mark_pv(Color root_side, const Position& after_best, int plies);
// `text` must hold PV_TEXT_SIZE characters.
void format_pv(Color root_side, const Position& root, const Position& after_first, char* text, int exact_only,
               int plies, const char* prefix);
