/*
 * Turns a position and side into a 64-bit key whose low half picks three adjacent slots and whose
 * high half is checked against lock ^ data. Probes and stores walk those slots in the same order
 * and end at the first empty one. The ageing pass times itself, and adapt_hashtable_size uses
 * those times to double or halve the part in use inside the allocated block. Ageing, allocation
 * and resizing touch shared state without atomics, so no search may run meanwhile.
 */
#include "engine/hashtable.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "base/log.h"
#include "os/clock.h"
#include "os/memory.h"

HashtableState hashtable_state;
// Indexed by thread count, 0 to 8; callers must clamp to that range.
const double thread_speedup[9] = {1.0, 1.0, 1.97, 2.88, 3.73, 4.55, 5.26, 5.91, 6.39};

// Folds one word into the running hash. The order of calls matters, so exchanging the black and
// white boards generally gives another key.
static u64 mix_word(u64 h, u64 word) {
    h += word * 0x1ffffffULL;
    h ^= h >> 23;
    h *= 0x11;
    h ^= h >> 6;
    h *= 0x101;
    h ^= h >> 10;
    h *= 0x4000001ULL;
    h ^= h >> 31;
    return h;
}

u64 hash_key64(const Position& pos, Color side) {
    u64 h = side == WHITE ? 0xd2d84a61ULL : 0;
    h = mix_word(h, pos.black);
    h = mix_word(h, pos.white);
    h = mix_word(h, pos.kings);
    return h;
}

HashKey hash_key(const Position& pos, Color side) {
    u64 h = hash_key64(pos, side);
    return HashKey{(u32)h, (u32)(h >> 32)};
}

HashEntry* hashtable_probe_key(HashKey key, HashEntry& copy) {
    if (!hashtable_state.hashtable) return nullptr;
    // A bucket may begin at any slot, so neighbours overlap: index 5 covers slots 5 to 7, index 6
    // covers 6 to 8. The spare slots after hash_entries keep the last buckets inside the table.
    HashEntry* bucket = hashtable_state.hashtable + (key.low & hashtable_state.hash_mask);
    for (int i = 0; i < 3; ++i) {
        HashEntry e = hash_slot_read(bucket + i);
        // hash_store fills the first empty slot and ageing keeps used slots used, so the key
        // cannot lie further on.
        if (e.lock == 0) return nullptr;
        if ((e.lock ^ e.data) == key.high) {
            copy = e;
            return bucket + i;
        }
    }
    return nullptr;
}

HashEntry* hashtable_probe(const Position& pos, Color side, HashEntry& copy, HashKey& key) {
    key = hash_key(pos, side);
    return hashtable_probe_key(key, copy);
}

void hash_store(HashKey key, int value, int depth_field, int bound, int best_move) {
    if (!hashtable_state.hashtable) return;
    // Bits 0-12 hold the value, 13-21 the depth, 22 the PV mark, 23-29 the move and 30-31 the
    // bound. The value is two's complement in 13 bits, -4096 to 4095: -1 is stored as 0x1fff and
    // sign-extended when read.
    u32 data = ((u32)value & 0x1fff) | (((u32)depth_field & 0x1ff) << 13) | (((u32)best_move & 0x7f) << 23) |
               ((u32)bound << 30);
    HashEntry* bucket = hashtable_state.hashtable + (key.low & hashtable_state.hash_mask);
    HashEntry* candidate = bucket;
    HashEntry cand = hash_slot_read(bucket);
    for (int i = 0; i < 3; ++i) {
        HashEntry e = hash_slot_read(bucket + i);
        if (e.lock == 0) {
            hash_slot_write(bucket + i, HashEntry{key.high ^ data, data});
            return;
        }
        if ((e.lock ^ e.data) == key.high) {
            // A new result for the same position keeps the PV mark, whatever the depth of the old
            // one.
            data |= e.data & HASH_PV_FLAG;
            hash_slot_write(bucket + i, HashEntry{key.high ^ data, data});
            return;
        }
        // The first slot is the default victim; a later one replaces it only if unmarked and
        // either shallower or the current choice is marked. With depths 9 (marked), 12 and 5, the
        // choice moves to the second slot, then to the third. If all three are marked, the first
        // is overwritten.
        if (i > 0 && !hash_entry_pv(e.data) &&
            (hash_entry_depth(e.data) < hash_entry_depth(cand.data) || hash_entry_pv(cand.data))) {
            candidate = bucket + i;
            cand = e;
        }
    }
    hash_slot_write(candidate, HashEntry{key.high ^ data, data});
}

// Writes the saved slot unchanged, so its lock must already belong to this key. Unlike hash_store,
// it picks the shallowest slot without regard to PV marks; the starting depth 0x200 lies above any
// 9-bit depth.
void hash_store_entry(HashKey key, HashEntry saved) {
    if (!hashtable_state.hashtable) return;
    HashEntry* bucket = hashtable_state.hashtable + (key.low & hashtable_state.hash_mask);
    HashEntry* candidate = bucket;
    int candidate_depth = 0x200;
    for (int i = 0; i < 3; ++i) {
        HashEntry e = hash_slot_read(bucket + i);
        if (e.lock == 0 || (e.lock ^ e.data) == key.high) {
            candidate = bucket + i;
            break;
        }
        if (hash_entry_depth(e.data) < candidate_depth) {
            candidate = bucket + i;
            candidate_depth = hash_entry_depth(e.data);
        }
    }
    hash_slot_write(candidate, saved);
}

void hash_new_search_pass() {
    u32 start = os_tick_ms();
    if (hashtable_state.hashtable) {
        for (u32 i = 0; i < hashtable_state.hash_slots; ++i) {
            HashEntry e = hashtable_state.hashtable[i];
            if (e.lock == 0) continue;
            // Depth 0 makes old entries the first to be replaced, while value, bound and move
            // stay. The lock depends on the data, so it is rebuilt from the recovered key half;
            // otherwise the entry would no longer match.
            u32 data = e.data & ~(HASH_DEPTH_MASK | HASH_PV_FLAG);
            hashtable_state.hashtable[i] = HashEntry{(e.lock ^ e.data) ^ data, data};
        }
    }
    hashtable_state.hash_pass_ms[hashtable_state.hash_pass_count & 15] = os_tick_ms() - start;
    ++hashtable_state.hash_pass_count;
}

// Rounds down to a power of two, which hash_mask needs. One MB is 2^17 slots of 8 bytes; for 100
// MB the loop stops at log2 = 6, giving 2^23 slots or 64 MB.
static u32 entries_for_mb(u32 mb) {
    u32 log2 = 0;
    while ((2u << log2) <= mb) ++log2;
    return 1u << (log2 + 17);
}

void set_hashtable_size_used(u32 mb) {
    hashtable_state.hashtable_mb_used = mb;
    hashtable_state.hash_entries = entries_for_mb(mb);
    hashtable_state.hash_mask = hashtable_state.hash_entries - 1;
    hashtable_state.hash_slots = hashtable_state.hash_entries + 3;
}

void free_hashtable() {
    // The size in use may have shrunk since, so the block is released with its allocated size.
    if (hashtable_state.hashtable) os_free_pages(hashtable_state.hashtable, hashtable_state.allocated_bytes);
    hashtable_state.hashtable = nullptr;
    hashtable_state.allocated_bytes = 0;
}

void clear_hashtable() {
    if (hashtable_state.hashtable)
        memset(hashtable_state.hashtable, 0, (size_t)hashtable_state.hash_slots * sizeof(HashEntry));
}

int alloc_hashtable(u32 size_mb) {
    if (size_mb < HASH_MB_MIN) size_mb = HASH_MB_MIN;
    if (size_mb > HASH_MB_MAX) size_mb = HASH_MB_MAX;
    free_hashtable();
    // A search must never run without a table: when the memory is not there,
    // settle for the largest halved size that is.
    for (u32 mb = size_mb; mb >= HASH_MB_MIN; mb /= 2) {
        size_t bytes = ((size_t)entries_for_mb(mb) + 3) * sizeof(HashEntry);
        void* block = os_alloc_pages(bytes);
        if (block) {
            hashtable_state.hashtable = (HashEntry*)block;
            hashtable_state.allocated_bytes = bytes;
            hashtable_state.hashtable_mb_allocated = mb;
            set_hashtable_size_used(mb);
            return 0;
        }
        log_printf("Cannot allocate hashtable\n");
        char line[100];
        snprintf(line, sizeof line, "There are %lld kbytes of ram available.\n",
                 (long long)(os_available_physical_memory() / 1000));
        log_string(line);
    }
    // Without a table the sizes still hold valid values, and probes and stores return early on the
    // null pointer.
    hashtable_state.hashtable_mb_allocated = 0;
    set_hashtable_size_used(HASH_MB_MIN);
    return 1;
}

static long round_half_away(double x) { return std::lround(x); }

// Compares the mean ageing time p with a target x that grows with search time and thread speedup,
// and resizes only when they clearly differ.
void adapt_hashtable_size(double seconds, int threads) {
    u32 n = hashtable_state.hash_pass_count < 16 ? hashtable_state.hash_pass_count : 16;
    if (n == 0) return;
    double sum = 0;
    for (u32 i = 0; i < n; ++i) sum += hashtable_state.hash_pass_ms[i];
    double p = sum / (n * 1000.0);
    // Passes too quick to measure say nothing about the size.
    if (p <= 0) return;
    if (threads < 0) threads = 0;
    if (threads > 8) threads = 8;
    double x = seconds * thread_speedup[threads] / 450;
    u32 bound = hashtable_state.hashtable_mb_allocated ? hashtable_state.hashtable_mb_allocated : HASH_MB_MIN;
    u32 k = 1;
    bool grew = false;
    // With 90 seconds on one thread x is 0.2; if p is 0.05, the ratios 3.84 and 1.92 round above 1
    // and 0.96 does not, so the size doubles twice, if the allocation allows.
    if (round_half_away(0.96 * x / p) > 1 && hashtable_state.hashtable_mb_used < bound) {
        while (round_half_away(0.96 * x / (k * p)) > 1 && 2 * hashtable_state.hashtable_mb_used <= bound) {
            hashtable_state.hashtable_mb_used *= 2;
            k *= 2;
        }
        grew = true;
    } else if (round_half_away(1.04 * x / p) < 1 && hashtable_state.hashtable_mb_used > 8) {
        while (round_half_away(1.04 * x * k / p) < 1 && hashtable_state.hashtable_mb_used > 8) {
            hashtable_state.hashtable_mb_used /= 2;
            k *= 2;
        }
    }
    if (k == 1) return;
    // Scales the recorded times to the new size; otherwise the next call would judge it by passes
    // over the old one and resize again.
    for (u32 i = 0; i < n; ++i)
        hashtable_state.hash_pass_ms[i] = (u32)round_half_away(grew ? hashtable_state.hash_pass_ms[i] * (double)k
                                                                    : hashtable_state.hash_pass_ms[i] / (double)k);
    set_hashtable_size_used(hashtable_state.hashtable_mb_used);
}
