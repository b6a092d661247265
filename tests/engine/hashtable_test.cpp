/*
 * Checks the transposition table through its own calls and through the global hashtable_state that
 * those calls share. The tests build slots by hand or store through hash_store, then probe and
 * unpack the packed data word. Since the table is global, the fixtures allocate it afresh before a
 * test, and tests that change its size put it back to 1 MB. Sizing is covered from three sides:
 * clamping of the request, fallback when memory is short, and resizing from measured pass times.
 */
#include "engine/hashtable.h"

#include <gtest/gtest.h>


#if !defined(_WIN32) && !defined(__SANITIZE_ADDRESS__)
#include <sys/resource.h>

#include <cstdio>
#include <cstdlib>
// AddressSanitizer reserves a huge range of address space for itself, so a limit on address space
// cannot be used in such a build.
#define HAS_ADDRESS_SPACE_LIMIT 1
#endif

namespace {

class Hashtable : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(alloc_hashtable(1), 0);
    }
    // Packs a slot by hand: value in the low 13 bits, depth from bit 13, move from bit 23. A value
    // of -17 is held as 8175 and needs sign extension when read. The lock is the high key half
    // XORed with the data, so lock ^ data gives the key half back, and changing data without the
    // lock makes the entry unfindable.
    static HashEntry make_entry(u32 high, int value, int depth, int move, bool pv) {
        u32 data = ((u32)value & 0x1fff) | ((u32)depth << 13) | ((u32)move << 23) | (pv ? HASH_PV_FLAG : 0);
        return HashEntry{high ^ data, data};
    }
};

TEST(HashKey, StartPositionKeys) {
    EXPECT_EQ(hash_key64(start_position(), WHITE), 0x7bf6b69ce917fb23ULL);
    EXPECT_EQ(hash_key64(start_position(), BLACK), 0x3ea9116295c17c8ULL);
    HashKey k = hash_key(start_position(), WHITE);
    EXPECT_EQ(k.low, 0xe917fb23u);
    EXPECT_EQ(k.high, 0x7bf6b69cu);
}

// A slot takes 8 bytes, so 1 MB holds 131072. The slot count drops to a power of two while the
// megabyte figures keep the clamped request: 100 MB reports 100 but has 64 * 131072 = 8388608
// slots. The three spare slots serve keys whose masked index lies at the top, as their bucket runs
// on past it.
TEST(HashAlloc, SizeIsClampedAndRoundedDownToAPowerOfTwo) {
    struct Case {
        u32 mb, clamped, entries;
    } cases[] = {{0, 1, 131072}, {1000, 512, 67108864}, {100, 100, 8388608}, {3, 3, 262144}};
    for (const Case& c : cases) {
        ASSERT_EQ(alloc_hashtable(c.mb), 0);
        EXPECT_EQ(hashtable_state.hashtable_mb_allocated, c.clamped);
        EXPECT_EQ(hashtable_state.hashtable_mb_used, c.clamped);
        EXPECT_EQ(hashtable_state.hash_entries, c.entries);
        EXPECT_EQ(hashtable_state.hash_slots, c.entries + 3);
        EXPECT_EQ(hashtable_state.hashtable[hashtable_state.hash_slots - 1].lock,
                  0u);  // the spare slots are there and empty
    }
    alloc_hashtable(1);
}

#ifdef HAS_ADDRESS_SPACE_LIMIT
// Runs in a child process whose address space leaves room for about 150 MB more.
void allocate_under_a_tight_address_space() {
    long pages = 0;
    FILE* f = fopen("/proc/self/statm", "r");
    if (!f || fscanf(f, "%ld", &pages) != 1) exit(2);
    fclose(f);
    // The first field of statm is the process size in pages. With 150 MB of headroom a 512 MB or
    // 256 MB table cannot fit, while 128 MB can.
    rlimit limit{(rlim_t)pages * 4096 + (150u << 20), RLIM_INFINITY};
    if (setrlimit(RLIMIT_AS, &limit) != 0) exit(2);
    int rc = alloc_hashtable(512);
    bool halved = hashtable_state.hashtable && hashtable_state.hashtable_mb_allocated >= 1 &&
                  hashtable_state.hashtable_mb_allocated < 512 &&
                  hashtable_state.hashtable_mb_used == hashtable_state.hashtable_mb_allocated;
    // Exit code 2 marks a failed set-up and 1 a wrong result, so the parent accepts just a real
    // success. The limit dies with the child and does not touch later tests.
    exit(rc == 0 && halved ? 0 : 1);
}

TEST(HashAllocDeathTest, FailedAllocationSettlesForAHalvedSize) {
    EXPECT_EXIT(allocate_under_a_tight_address_space(), ::testing::ExitedWithCode(0), "");
}
#endif

TEST_F(Hashtable, StoredFieldsReadBack) {
    HashKey key = hash_key(start_position(), WHITE);
    // -4000 tests the sign of the 13-bit value, and 600 overflows the 9-bit depth field, so it
    // reads back as 600 - 512 = 88.
    hash_store(key, -4000, 600, HASH_LOWER, 77);
    HashEntry copy;
    HashKey k2;
    ASSERT_NE(hashtable_probe(start_position(), WHITE, copy, k2), nullptr);
    EXPECT_EQ(hash_entry_value(copy.data), -4000);
    EXPECT_EQ(hash_entry_depth(copy.data), 600 & 0x1ff);
    EXPECT_EQ(hash_entry_bound(copy.data), HASH_LOWER);
    EXPECT_EQ(hash_entry_move(copy.data), 77);
    EXPECT_FALSE(hash_entry_pv(copy.data));
    EXPECT_EQ(hashtable_probe(start_position(), BLACK, copy, k2), nullptr);
}

TEST_F(Hashtable, ReplacementSparesPvSlotsThenPrefersShallowOnes) {
    const HashKey k{0x1230, 0};
    struct Case {
        const char* name;
        bool pv[3];
        int depth[3];
        int replaced;
    } cases[] = {
        {"all pv: first", {true, true, true}, {5, 1, 1}, 0},
        {"one free of the flag, whatever its depth", {true, false, true}, {1, 90, 1}, 1},
        {"shallowest", {false, false, false}, {9, 3, 4}, 1},
        {"equal depths keep the earlier slot", {false, false, false}, {4, 4, 4}, 0},
    };
    for (const Case& c : cases) {
        HashEntry* bucket = hashtable_state.hashtable + (k.low & hashtable_state.hash_mask);
        for (int i = 0; i < 3; ++i) bucket[i] = make_entry(100 + i, 10 * i, c.depth[i], i, c.pv[i]);
        // The key half 999 matches none of the prepared halves 100 to 102, so the store has to
        // evict a slot. In the second case the slot of depth 90 goes, because its neighbours carry
        // the PV flag.
        hash_store(HashKey{k.low, 999}, 42, 7, HASH_EXACT, 5);
        for (int i = 0; i < 3; ++i) {
            bool holds_new = (bucket[i].lock ^ bucket[i].data) == 999u;
            EXPECT_EQ(holds_new, i == c.replaced) << c.name << " slot " << i;
        }
    }
}

TEST_F(Hashtable, StoreOverTheSameKeyKeepsThePvFlag) {
    const HashKey k{0x4440, 555};
    HashEntry* bucket = hashtable_state.hashtable + (k.low & hashtable_state.hash_mask);
    // Slot 0 has no PV flag and would be the one to evict, so the test shows that a matching key
    // in slot 1 is preferred to it.
    bucket[0] = make_entry(1, 0, 3, 0, false);
    bucket[1] = make_entry(555, 0, 3, 0, true);
    hash_store(k, 12, 20, HASH_EXACT, 9);
    HashEntry copy;
    ASSERT_EQ(hashtable_probe_key(k, copy), bucket + 1);
    EXPECT_TRUE(hash_entry_pv(copy.data));
    EXPECT_EQ(hash_entry_value(copy.data), 12);
}

TEST_F(Hashtable, SearchPassKeepsEntriesButDropsDepthAndPv) {
    const HashKey k{0x8880, 4242};
    HashEntry* bucket = hashtable_state.hashtable + (k.low & hashtable_state.hash_mask);
    bucket[0] = make_entry(4242, -17, 40, 11, true);
    u32 count = hashtable_state.hash_pass_count;
    hash_new_search_pass();
    EXPECT_EQ(hashtable_state.hash_pass_count, count + 1);
    HashEntry copy;
    // The probe still finds the entry, which requires the pass to have rewritten the lock together
    // with the data.
    ASSERT_NE(hashtable_probe_key(k, copy), nullptr);
    EXPECT_EQ(hash_entry_depth(copy.data), 0);
    EXPECT_FALSE(hash_entry_pv(copy.data));
    EXPECT_EQ(hash_entry_move(copy.data), 11);
    EXPECT_EQ(hash_entry_value(copy.data), -17);
    EXPECT_EQ(bucket[1].lock, 0u);
}

// Starts from 100 MB, which is not a power of two, so that halving loses remainders and doubling
// cannot return to the exact start.
class HashAdapt : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(alloc_hashtable(100), 0);
    }
    void TearDown() override {
        alloc_hashtable(1);
    }
    static void set_samples(u32 count, u32 ms) {
        hashtable_state.hash_pass_count = count;
        // Filling all samples alike makes the measured time the same whichever of them are read.
        for (u32& s : hashtable_state.hash_pass_ms) s = ms;
    }
};

TEST_F(HashAdapt, NoSamplesOrZeroTimesChangeNothing) {
    set_samples(0, 0);
    adapt_hashtable_size(0.001, 1);
    EXPECT_EQ(hashtable_state.hashtable_mb_used, 100u);
    set_samples(5, 0);
    adapt_hashtable_size(0.001, 1);
    adapt_hashtable_size(1000, 1);
    EXPECT_EQ(hashtable_state.hashtable_mb_used, 100u);
}

TEST_F(HashAdapt, ShrinksByHalvingAndGrowsBackWithinTheAllocation) {
    set_samples(16, 1000);
    // Four halvings give 100, 50, 25, 12, 6, and the 6 MB in use hold a table of 4 MB.
    adapt_hashtable_size(0.45, 1);  // a pass far too slow for the move
    EXPECT_EQ(hashtable_state.hashtable_mb_used, 6u);
    EXPECT_EQ(hashtable_state.hash_pass_ms[0], 63u);  // 1000 / 16, rounded
    EXPECT_EQ(hashtable_state.hash_entries, 4u << 17);
    // Doubling goes 6, 12, 24, 48, 96 and stops there, since 192 would exceed the 100 MB
    // allocated. The sample times are scaled by the same factor of 16.
    adapt_hashtable_size(1000, 8);  // plenty of time
    EXPECT_EQ(hashtable_state.hashtable_mb_used, 96u);
    EXPECT_EQ(hashtable_state.hash_pass_ms[0], 63u * 16);
    EXPECT_EQ(hashtable_state.hash_entries, 64u << 17);
}

}  // namespace
