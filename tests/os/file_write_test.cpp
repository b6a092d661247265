#include "os/file_write.h"

#include "tests/support/full_disk.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#endif

#include <filesystem>
#include <fstream>
#include <string>

namespace fs = std::filesystem;

namespace {

void put(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

#ifdef VELMORA_FULL_DISK_TESTS
// A disk that fills while a file is written: it keeps what it held, and the
// failure names the file and the system's reason.
TEST(FileWrite, AWriteThatFillsTheDiskLeavesTheFileAsItWas) {
    TemporaryFolder folder;
    const std::string old_text(100, 'o'), text(5000, 'n');
    struct Case {
        const char* name;
        bool existed;
        bool rewrite;
    } cases[] = {
        {"append to a file", true, false},
        {"append to a new file", false, false},
        {"write a file anew", true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string file = folder.file("f.txt");
        fs::remove(file);
        if (c.existed) put(file, old_text);
        OsWriteFailure why{};
        int rc;
        {
            FullDisk full(4096);
            int wait = 0;
            rc = c.rewrite ? os_file_write_whole(file.c_str(), text.data(), text.size(), &wait, &why)
                           : os_file_append_whole(file.c_str(), text.data(), text.size(), &why);
        }
        EXPECT_EQ(rc, 1);
        EXPECT_EQ(fs::exists(file), c.existed);
        if (c.existed) {
            EXPECT_EQ(read_file(file), old_text);
        }
        EXPECT_EQ(std::string(why.file), file);
        EXPECT_EQ(std::string(why.reason), "File too large");
        EXPECT_FALSE(fs::exists(file + ".tmp"));
    }
}
#endif

TEST(FileWrite, AppendAndRewriteWriteTheWholeText) {
    TemporaryFolder folder;
    const std::string file = folder.file("f.txt");
    OsWriteFailure why{};
    ASSERT_EQ(os_file_append_whole(file.c_str(), "a\n", 2, &why), 0);
    ASSERT_EQ(os_file_append_whole(file.c_str(), "b\n", 2, &why), 0);
    EXPECT_EQ(read_text_file(file), "a\nb\n");
    int wait = 0;
    ASSERT_EQ(os_file_write_whole(file.c_str(), "c\n", 2, &wait, &why), 0);
    EXPECT_EQ(read_text_file(file), "c\n");
    EXPECT_FALSE(fs::exists(file + ".tmp"));
}

TEST(FileWrite, AFileThatCannotBeOpenedIsNamed) {
    TemporaryFolder folder;
    const std::string file = folder.file("missing/f.txt");
    OsWriteFailure why{};
    EXPECT_EQ(os_file_append_whole(file.c_str(), "a", 1, &why), OS_WRITE_NOT_OPENED);
    EXPECT_EQ(std::string(why.file), file);
    EXPECT_NE(std::string(why.reason), "");
}

// Two pairs of files move as one: when the second cannot move (a folder
// stands where it goes), the first is back where it was and the files the
// moves were to replace are as they were.
TEST(FileWrite, MovesAreAllOrNone) {
    TemporaryFolder folder;
    const std::string a = folder.file("a"), b = folder.file("b"), a2 = folder.file("a2"), b2 = folder.file("b2");
    put(a, "A");
    put(b, "B");
    put(a2, "old A2");
    fs::create_directory(b2);
    put(b2 + "/inside", "x");
    const OsFileMove moves[] = {{a.c_str(), a2.c_str()}, {b.c_str(), b2.c_str()}};
    OsWriteFailure why{};
    int wait = 0;
    EXPECT_EQ(os_file_move_all(moves, 2, &wait, &why), 1);
    EXPECT_EQ(read_file(a), "A");
    EXPECT_EQ(read_file(b), "B");
    EXPECT_EQ(read_file(a2), "old A2");
    EXPECT_FALSE(fs::exists(a2 + ".old"));
    EXPECT_EQ(std::string(why.file), b);
    EXPECT_EQ(std::string(why.target), b2);
    EXPECT_NE(std::string(why.reason), "");

    fs::remove_all(b2);
    ASSERT_EQ(os_file_move_all(moves, 2, &wait, &why), 0);
    EXPECT_EQ(read_file(a2), "A");
    EXPECT_EQ(read_file(b2), "B");
    EXPECT_FALSE(fs::exists(a));
    EXPECT_FALSE(fs::exists(a2 + ".old"));
}

#ifdef _WIN32
// A reader that holds the second file open (sharing it for reading only)
// keeps it from moving; the first comes back, and the wait is used up.
TEST(FileWrite, AFileHeldByAReaderMovesNothing) {
    TemporaryFolder folder;
    const std::string a = folder.file("a"), b = folder.file("b"), a2 = folder.file("a2"), b2 = folder.file("b2");
    put(a, "A");
    put(b, "B");
    put(a2, "old A2");
    HANDLE held = CreateFileA(b.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(held, INVALID_HANDLE_VALUE);
    const OsFileMove moves[] = {{a.c_str(), a2.c_str()}, {b.c_str(), b2.c_str()}};
    OsWriteFailure why{};
    int wait = 200;
    EXPECT_EQ(os_file_move_all(moves, 2, &wait, &why), 1);
    CloseHandle(held);
    EXPECT_EQ(wait, 0);
    EXPECT_EQ(read_file(a), "A");
    EXPECT_EQ(read_file(b), "B");
    EXPECT_EQ(read_file(a2), "old A2");
    EXPECT_FALSE(fs::exists(b2));
    EXPECT_EQ(std::string(why.file), b);
    EXPECT_NE(std::string(why.reason), "");
}
#endif

// A file the moved set lacks takes away the old file of its new name: the
// set that arrives is whole, with nothing of another beside it.
TEST(FileWrite, AMissingFileTakesAwayTheFileItWouldReplace) {
    TemporaryFolder folder;
    const std::string a = folder.file("a"), b = folder.file("b"), a2 = folder.file("a2"), b2 = folder.file("b2");
    put(a, "A");
    put(b2, "stale");
    const OsFileMove moves[] = {{a.c_str(), a2.c_str()}, {b.c_str(), b2.c_str()}};
    OsWriteFailure why{};
    int wait = 0;
    ASSERT_EQ(os_file_move_all(moves, 2, &wait, &why), 0);
    EXPECT_EQ(read_file(a2), "A");
    EXPECT_FALSE(fs::exists(b2));
    EXPECT_FALSE(fs::exists(b2 + ".old"));
}

}  // namespace
