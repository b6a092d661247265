/*
 * Checks the page allocator and the memory figures of the system. Blocks must arrive zeroed and
 * page-aligned, be writable through their last page, and be freed with the size they were asked
 * for; sizes that cannot be met give null.
 */
#include "os/memory.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

TEST(Memory, PageSizeIsAPowerOfTwo) {
    size_t page = os_page_size();
    EXPECT_GE(page, 4096u);
    EXPECT_EQ(page & (page - 1), 0u);
}

TEST(Memory, BlocksAreZeroedPageAlignedAndWritableToTheLastByte) {
    size_t page = os_page_size();
    // Sizes around page boundaries and the hashtable's "megabytes plus three
    // slots" shape.
    const size_t sizes[] = {1, page - 1, page, page + 1, (1u << 20) + 24, 64u << 20};
    for (size_t bytes : sizes) {
        unsigned char* p = (unsigned char*)os_alloc_pages(bytes);
        ASSERT_NE(p, nullptr) << bytes;
        EXPECT_EQ((uintptr_t)p % page, 0u) << bytes;
        // Rounds up to whole pages: with 4096-byte pages, 4097 bytes become 8192. The block is
        // checked and filled over this full range, past the bytes asked for.
        size_t whole = (bytes + page - 1) / page * page;
        size_t nonzero = 0;
        // Samples one byte in 64 to stay quick at 64 MiB; the last byte asked for is checked on
        // its own.
        for (size_t i = 0; i < whole; i += 64) nonzero += p[i] != 0;
        EXPECT_EQ(p[bytes - 1], 0);
        EXPECT_EQ(nonzero, 0u) << bytes;
        memset(p, 0xA5, whole);
        os_free_pages(p, bytes);
    }
}

TEST(Memory, FreshBlockAfterReleaseIsZeroAgain) {
    // The hashtable relies on a new allocation being empty even when the
    // system hands back pages it just took away.
    size_t bytes = 4u << 20;
    for (int round = 0; round < 3; ++round) {
        unsigned char* p = (unsigned char*)os_alloc_pages(bytes);
        ASSERT_NE(p, nullptr);
        size_t nonzero = 0;
        for (size_t i = 0; i < bytes; i += 512) nonzero += p[i] != 0;
        EXPECT_EQ(nonzero, 0u) << round;
        // Dirties every page before the release, so a recycled page that was not cleared would
        // show in the next round.
        memset(p, 0xFF, bytes);
        os_free_pages(p, bytes);
    }
}

TEST(Memory, ImpossibleSizesGiveNull) {
    EXPECT_EQ(os_alloc_pages(0), nullptr);
    EXPECT_EQ(os_alloc_pages(SIZE_MAX), nullptr);
    // The smallest size whose rounding up wraps: adding page - 1 gives SIZE_MAX + 1, which is 0.
    EXPECT_EQ(os_alloc_pages(SIZE_MAX - os_page_size() + 2), nullptr);
    os_free_pages(nullptr, 4096);
}

TEST(Memory, StatusFiguresAreConsistent) {
    OsMemoryStatus s;
    ASSERT_EQ(os_memory_status(&s), 0);
    EXPECT_GT(s.total_physical, 64ull << 20);
    EXPECT_LE(s.free_physical, s.total_physical);
    EXPECT_LE(s.percent_in_use, 100u);
    EXPECT_LE(s.free_paging, s.total_paging);
    EXPECT_GT(s.total_virtual, 0u);
    EXPECT_LE(s.free_virtual, s.total_virtual);
    EXPECT_EQ(os_total_physical_memory(), s.total_physical);
    EXPECT_GT(os_available_physical_memory(), 0u);
    // Compared with the total and not with s.free_physical, since free memory may change between
    // the two calls.
    EXPECT_LE(os_available_physical_memory(), s.total_physical);
}
