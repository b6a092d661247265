// The asset generator (tools/make_assets) run into private folders: the files
// have the formats the resource compiler and GDI take, and two runs agree.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/paths/paths.h"
#include "os/shell.h"
#include "tests/support/read_file.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

using Bytes = std::vector<unsigned char>;

static uint32_t le16(const Bytes& b, size_t at) { return b[at] | b[at + 1] << 8; }
static uint32_t le32(const Bytes& b, size_t at) { return le16(b, at) | le16(b, at + 2) << 16; }

// The generator is built into tools/ beside this test's tests/ folder.
static std::string generator() {
    char self[PATH_SIZE], folder[PATH_SIZE];
    if (os_program_file_name(self, sizeof self) != 0 || split_directory(self, folder, sizeof folder) != 0) return "";
#ifdef _WIN32
    return std::string(folder) + "..\\tools\\make_assets.exe";
#else
    return std::string(folder) + "../tools/make_assets";
#endif
}

class Assets : public ::testing::Test {
protected:
    TemporaryFolder temp{"velmora_assets"};
    fs::path dir = temp.path;
    void SetUp() override {
        fs::create_directories(dir / "a");
        fs::create_directories(dir / "b");
    }
    int run(const fs::path& out) {
        std::string command;
#ifdef _WIN32
        command += '"';  // cmd.exe strips one pair of quotes around the whole line
#endif
        command += '"';
        command += generator();
        command += "\" \"";
        command += out.string();
        command += '"';
#ifdef _WIN32
        command += " >NUL\"";
#else
        command += " >/dev/null";
#endif
        return std::system(command.c_str());
    }
};

static const char* const FILES[] = {"Bcheck.bmp", "Bking.bmp", "Wcheck.bmp", "Wking.bmp", "Bsquare.bmp",
                                    "Wsquare.bmp", "toolbar.bmp", "velmora.ico", "start.wav"};

// Width, height and bits per pixel of a BITMAPINFOHEADER at `at`; the
// height must be positive (bottom-up) and the compression BI_RGB.
static void expect_info_header(const Bytes& b, size_t at, uint32_t w, uint32_t h, uint32_t bits) {
    ASSERT_GE(b.size(), at + 40);
    EXPECT_EQ(le32(b, at), 40u);
    EXPECT_EQ(le32(b, at + 4), w);
    EXPECT_EQ(le32(b, at + 8), h);
    EXPECT_EQ(le16(b, at + 12), 1u);
    EXPECT_EQ(le16(b, at + 14), bits);
    EXPECT_EQ(le32(b, at + 16), 0u);
}

static void expect_bitmap(const Bytes& b, uint32_t w, uint32_t h, uint32_t bits) {
    ASSERT_GE(b.size(), 54u);
    EXPECT_EQ(b[0], 'B');
    EXPECT_EQ(b[1], 'M');
    EXPECT_EQ(le32(b, 2), b.size());
    expect_info_header(b, 14, w, h, bits);
    uint32_t stride = (w * bits / 8 + 3) & ~3u;
    EXPECT_EQ(le32(b, 10) + stride * h, b.size());
}

TEST_F(Assets, FilesHaveTheFormatsTheResourcesNeed) {
    ASSERT_EQ(run(dir / "a"), 0);
    for (const char* name : {"Bcheck.bmp", "Bking.bmp", "Wcheck.bmp", "Wking.bmp", "Bsquare.bmp", "Wsquare.bmp"}) {
        SCOPED_TRACE(name);
        expect_bitmap(read_file_bytes(dir / "a" / name), 64, 64, 24);
    }
    {
        SCOPED_TRACE("toolbar");
        Bytes b = read_file_bytes(dir / "a" / "toolbar.bmp");
        expect_bitmap(b, 16 * 10, 17, 8);
        // The grey key that the toolbar maps to the button face is in the table.
        bool has_key = false;
        for (size_t at = 54; at < 54 + 1024; at += 4) has_key |= b[at] == 192 && b[at + 1] == 192 && b[at + 2] == 192;
        EXPECT_TRUE(has_key);
    }
    {
        SCOPED_TRACE("icon");
        Bytes b = read_file_bytes(dir / "a" / "velmora.ico");
        ASSERT_GE(b.size(), 6u + 3 * 16);
        EXPECT_EQ(le16(b, 0), 0u);
        EXPECT_EQ(le16(b, 2), 1u);
        ASSERT_EQ(le16(b, 4), 3u);
        const uint32_t sizes[] = {16, 32, 48};
        for (int i = 0; i < 3; ++i) {
            size_t entry = 6 + 16 * i;
            uint32_t size = sizes[i];
            EXPECT_EQ(b[entry], size);
            EXPECT_EQ(b[entry + 1], size);
            EXPECT_EQ(le16(b, entry + 6), 32u);
            uint32_t bytes = le32(b, entry + 8), offset = le32(b, entry + 12);
            uint32_t mask_stride = (size + 31) / 32 * 4;
            EXPECT_EQ(bytes, 40 + size * size * 4 + mask_stride * size);
            ASSERT_LE(offset + bytes, b.size());
            expect_info_header(b, offset, size, 2 * size, 32);
        }
    }
    {
        SCOPED_TRACE("sound");
        Bytes b = read_file_bytes(dir / "a" / "start.wav");
        ASSERT_GE(b.size(), 44u);
        EXPECT_EQ(std::string(b.begin(), b.begin() + 4), "RIFF");
        EXPECT_EQ(le32(b, 4) + 8, b.size());
        EXPECT_EQ(std::string(b.begin() + 8, b.begin() + 16), "WAVEfmt ");
        EXPECT_EQ(le16(b, 20), 1u);  // PCM
        EXPECT_EQ(le16(b, 22), 1u);  // mono
        EXPECT_EQ(le16(b, 34), 16u);
        uint32_t rate = le32(b, 24), data = le32(b, 40);
        EXPECT_EQ(data + 44, b.size());
        double seconds = data / 2.0 / rate;
        EXPECT_GT(seconds, 0.2);
        EXPECT_LT(seconds, 0.5);
    }
}

TEST_F(Assets, TwoRunsWriteTheSameBytes) {
    ASSERT_EQ(run(dir / "a"), 0);
    ASSERT_EQ(run(dir / "b"), 0);
    for (const char* name : FILES) {
        SCOPED_TRACE(name);
        Bytes a = read_file_bytes(dir / "a" / name);
        EXPECT_FALSE(a.empty());
        EXPECT_TRUE(a == read_file_bytes(dir / "b" / name));
    }
}

// The build's own copies come from the build machine's compiler (in a cross
// build a different one from this test's): the drawing must not depend on it.
TEST_F(Assets, BuildMachineDrawsTheSameBytes) {
    fs::path built = fs::path(VELMORA_BINARY_DIR) / "assets";
    if (!fs::exists(built / "start.wav")) GTEST_SKIP() << "assets target not built";
    ASSERT_EQ(run(dir / "a"), 0);
    for (const char* name : FILES) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(read_file_bytes(dir / "a" / name) == read_file_bytes(built / name));
    }
}

TEST_F(Assets, UnwritableFolderFails) { EXPECT_NE(run(dir / "missing" / "folder"), 0); }
