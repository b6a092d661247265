/*
 * Checks reading through the os_file functions: positioned reads, sizes, refusals to open, and one
 * handle shared by threads. TempFile fills a file with bytes that pattern computes from their
 * offsets, so a test can check data from anywhere in it without keeping a copy. Reader carries the
 * shared handle into read_scattered and brings the mismatch count back, to be read after the join.
 * The pipe and the sparse file past 4 GiB are made by their own tests.
 */
#include "os/file.h"

#include "os/thread.h"
#include "tests/support/pipe_guard.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace fs = std::filesystem;

namespace {

// The second term changes the value from one 256-byte stretch to the next, where i * 7 alone would
// repeat: pattern(0) is 0 and pattern(256) is 13. A read that lands a block off therefore shows.
unsigned char pattern(uint64_t i) {
    return (unsigned char)(i * 7 + (i >> 8) * 13);
}

// A temporary file of the pattern's first `size` bytes, removed at the end.
struct TempFile {
    // Declared before path, whose initialiser calls folder.file().
    TemporaryFolder folder{"velmora_os_file"};
    std::string path;
    explicit TempFile(const char* name, size_t size) : path(folder.file(name)) {
        // The stream closes as the constructor ends, so the bytes are flushed before a test opens
        // the file.
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        for (size_t i = 0; i < size; ++i) out.put((char)pattern(i));
    }
};

// One per thread, so mismatches needs no atomic: its thread alone writes it, and the test reads it
// after joining.
struct Reader {
    const OsFile* file;
    uint64_t size;
    int seed;
    int mismatches;
};

// Reads scattered 512-byte pieces and checks each against the pattern.
void read_scattered(void* arg) {
    Reader* r = (Reader*)arg;
    unsigned char buf[512];
    uint64_t at = (uint64_t)r->seed * 7919;
    for (int i = 0; i < 2000; ++i) {
        // The multiplication wraps modulo 2^64 by design. Each seed gives a repeatable sequence of
        // its own.
        at = (at * 6364136223846793005ull + 1442695040888963407ull);
        // The shift drops the low bits, the least random of such a generator. The remainder keeps
        // the whole piece inside the file, and size must exceed 512: with 262144 the largest
        // offset is 261631, whose piece ends at byte 262142.
        uint64_t offset = (at >> 20) % (r->size - sizeof buf);
        if (os_file_read_at(r->file, offset, buf, sizeof buf) != (int64_t)sizeof buf) {
            // A failed or short read counts once and is not compared, as buf may still hold the
            // previous piece.
            ++r->mismatches;
            continue;
        }
        for (size_t k = 0; k < sizeof buf; ++k) r->mismatches += buf[k] != pattern(offset + k);
    }
}

}  // namespace

TEST(File, ReadsAtOffsetsAndStopsAtTheEnd) {
    // 12388 bytes: three whole 4096-byte blocks and a part of a fourth, so the last read can run
    // short.
    constexpr size_t SIZE = 3 * 4096 + 100;
    TempFile tf("velmora_os_file_offsets.bin", SIZE);
    OsFile f;
    ASSERT_EQ(os_file_open_read(tf.path.c_str(), &f), OS_FILE_OK);
    ASSERT_TRUE(os_file_is_open(&f));
    uint64_t size = 0;
    ASSERT_EQ(os_file_size(&f, &size), OS_FILE_OK);
    EXPECT_EQ(size, SIZE);

    struct Case {
        uint64_t offset;
        size_t count;
        int64_t expect;
    } cases[] = {
        {0, 16, 16},                 // start
        {4096, 4096, 4096},          // one whole block
        {4000, 200, 200},            // across a block boundary
        {SIZE - 1, 1, 1},            // last byte
        {SIZE - 50, 4096, 50},       // runs past the end: short
        {SIZE, 10, 0},               // at the end
        {SIZE + 12345, 10, 0},       // beyond the end
        {100, 0, 0},                 // nothing asked
    };
    for (const Case& c : cases) {
        // One byte more than asked for, as a guard that must still be 0xEE after the read. It also
        // gives the zero-count case a real buffer.
        std::vector<unsigned char> buf(c.count + 1, 0xEE);
        int64_t n = os_file_read_at(&f, c.offset, buf.data(), c.count);
        EXPECT_EQ(n, c.expect) << c.offset;
        for (int64_t i = 0; i < n; ++i)
            ASSERT_EQ(buf[i], pattern(c.offset + i)) << c.offset << "+" << i;
        EXPECT_EQ(buf[c.count], 0xEE) << "wrote past the count at " << c.offset;
    }
    os_file_close(&f);
    EXPECT_FALSE(os_file_is_open(&f));
}

TEST(File, ReadsDoNotDependOnEachOthersPosition) {
    TempFile tf("velmora_os_file_order.bin", 10000);
    OsFile f;
    ASSERT_EQ(os_file_open_read(tf.path.c_str(), &f), OS_FILE_OK);
    unsigned char a[8], b[8];
    ASSERT_EQ(os_file_read_at(&f, 9000, a, 8), 8);
    ASSERT_EQ(os_file_read_at(&f, 10, b, 8), 8);
    // Going back to 9000 overwrites a, so the check below judges the read made after the jump to
    // 10.
    ASSERT_EQ(os_file_read_at(&f, 9000, a, 8), 8);
    EXPECT_EQ(a[0], pattern(9000));
    EXPECT_EQ(b[0], pattern(10));
    os_file_close(&f);
}

TEST(File, ThreadsShareOneHandleWithoutDisturbingEachOther) {
    constexpr size_t SIZE = 256 * 1024;
    TempFile tf("velmora_os_file_threads.bin", SIZE);
    OsFile f;
    ASSERT_EQ(os_file_open_read(tf.path.c_str(), &f), OS_FILE_OK);
    constexpr int N = 4;
    Reader readers[N];
    OsThread threads[N];
    for (int i = 0; i < N; ++i) {
        readers[i] = {&f, SIZE, i + 1, 0};
        ASSERT_EQ(os_thread_create(&threads[i], read_scattered, &readers[i], 0), OS_THREAD_OK);
    }
    // Every thread must end before the counts are read and before the handle they share is closed.
    for (OsThread& t : threads) os_thread_join(&t);
    for (int i = 0; i < N; ++i) EXPECT_EQ(readers[i].mismatches, 0) << "reader " << i;
    os_file_close(&f);
}

TEST(File, TwoReadersMayHoldTheFileAtOnce) {
    TempFile tf("velmora_os_file_shared.bin", 64);
    OsFile f1, f2;
    ASSERT_EQ(os_file_open_read(tf.path.c_str(), &f1), OS_FILE_OK);
    ASSERT_EQ(os_file_open_read(tf.path.c_str(), &f2), OS_FILE_OK);
    unsigned char c = 0;
    EXPECT_EQ(os_file_read_at(&f2, 63, &c, 1), 1);
    // pattern(63) is 185, so the zero c started with cannot pass for the byte read.
    EXPECT_EQ(c, pattern(63));
    os_file_close(&f1);
    os_file_close(&f2);
}

TEST(File, MissingFilesAndFoldersDoNotOpen) {
    std::string missing = (fs::temp_directory_path() / "velmora_os_no_such_file.bin").string();
    std::string folder = fs::temp_directory_path().string();
    for (const std::string& path : {missing, folder}) {
        // Left uninitialised on purpose of the check below: a failed open must itself put the
        // handle into the closed state.
        OsFile f;
        EXPECT_EQ(os_file_open_read(path.c_str(), &f), OS_FILE_NOT_FOUND) << path;
        EXPECT_FALSE(os_file_is_open(&f));
    }
}

TEST(File, StreamsOpenOnlyRegularFiles) {
    TempFile tf("velmora_os_stream.bin", 10);
    FILE* f = os_file_open_stream(tf.path.c_str(), "rb");
    ASSERT_NE(f, nullptr);
    // pattern(0) is 0, which fgetc keeps distinct from EOF.
    EXPECT_EQ(fgetc(f), pattern(0));
    fclose(f);
    std::string missing = (fs::temp_directory_path() / "velmora_os_no_such_file.bin").string();
    // The folder matters here because a plain fopen of a directory for reading succeeds on Linux.
    for (const std::string& path : {missing, fs::temp_directory_path().string()})
        EXPECT_EQ(os_file_open_stream(path.c_str(), "r"), nullptr) << path;
}

#ifndef _WIN32
// A named pipe is refused at once, as a handle and as a stream: a plain open
// would wait for a writer for ever. Should an open wait, a writer is opened
// after two minutes to let it go, and the test fails.
TEST(File, APipeIsRefusedWithoutWaiting) {
    std::string pipe = (fs::temp_directory_path() / ("velmora_os_pipe" + std::to_string(getpid()))).string();
    ASSERT_EQ(mkfifo(pipe.c_str(), 0600), 0);
    int handle_result = -1;
    FILE* stream = nullptr;
    // The lambda runs on another thread and writes these locals by reference. That holds because
    // the guard joins the thread before it returns.
    const bool waited = !returns_without_waiting(pipe, [&] {
        OsFile f;
        handle_result = os_file_open_read(pipe.c_str(), &f);
        // Runs after a refused open too, so closing a handle that is not open must do no harm.
        os_file_close(&f);
        stream = os_file_open_stream(pipe.c_str(), "r");
    });
    remove(pipe.c_str());
    EXPECT_FALSE(waited);
    EXPECT_EQ(handle_result, OS_FILE_NOT_FOUND);
    EXPECT_EQ(stream, nullptr);
    if (stream) fclose(stream);
}
#endif

TEST(File, ClosedHandleRefusesWork) {
    OsFile f = {-1};
    // Starts at 1 so that the zero expected below proves the failing call wrote it.
    uint64_t size = 1;
    unsigned char c;
    EXPECT_EQ(os_file_size(&f, &size), OS_FILE_NOT_OPEN);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(os_file_read_at(&f, 0, &c, 1), -1);
    os_file_close(&f);
}

TEST(File, ReadsBeyondFourGibibytes) {
    // A sparse file: a few bytes written past 5 GiB cost no disk space where
    // the file system supports holes.
    const uint64_t far = (5ull << 30) + 12345;
    TemporaryFolder temp{"velmora_os_file"};
    const std::string path = temp.file("sparse.bin");
    {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.seekp((std::streamoff)far);
        out.write("WXYZ", 4);
        if (!out) GTEST_SKIP() << "cannot write a file beyond 4 GiB here";
    }
    std::error_code ec;
    // On an error file_size returns the largest uintmax_t, which also differs from far + 4, so ec
    // needs no check.
    if (fs::file_size(path, ec) != far + 4) GTEST_SKIP() << "file system did not extend the file";
    OsFile f;
    ASSERT_EQ(os_file_open_read(path.c_str(), &f), OS_FILE_OK);
    uint64_t size = 0;
    EXPECT_EQ(os_file_size(&f, &size), OS_FILE_OK);
    EXPECT_EQ(size, far + 4);
    char buf[8] = {};
    // Starts two bytes inside the hole: two zeros, the four letters, then the end, so 6 of the 8
    // bytes asked for arrive.
    EXPECT_EQ(os_file_read_at(&f, far - 2, buf, 8), 6);
    EXPECT_EQ(memcmp(buf, "\0\0WXYZ", 6), 0);
    // The low 32 bits of the offset alone would land here; the data differ.
    char low = 1;
    // far is 5368721465 and its low 32 bits are 1073754169, inside the hole. low starts at 1, so a
    // 0 shows that the byte was read.
    EXPECT_EQ(os_file_read_at(&f, far & 0xFFFFFFFFu, &low, 1), 1);
    EXPECT_EQ(low, 0);
    os_file_close(&f);
}
