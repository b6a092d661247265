#include <gtest/gtest.h>

#include "egdb/egdb_rle.h"
#include "tests/egdb/egdb_folder.h"
#include "tests/egdb/egdb_messages.h"

namespace {

// A run-length folder of db2 to db4 whose db2.idx has the CRC of the fixed table.
struct VerifyFolder {
    TempFolder dir;
    std::vector<KnownCrc> own;
    std::vector<std::string> names;
    VerifyFolder() {
        std::vector<u8> db2 = {'#', '\n'};
        forge_crc(db2, 0xa833eebf);
        write_bytes(dir.file("db2.idx"), db2);
        write_text(dir.file("db3.idx"), "");
        write_text(dir.file("db4.idx"), "BASE0,1,1,1,0,b:=\n");
        for (const char* n : {"db2", "db3", "db4"}) write_bytes(dir.file(std::string(n) + ".cpr"), {1, 2, 3});
        for (const char* n : {"db2.idx", "db2.cpr", "db3.idx", "db3.cpr", "db4.idx", "db4.cpr"}) names.push_back(n);
        for (const std::string& n : names) {
            u32 crc;
            EXPECT_EQ(file_crc_by_name(dir.file(n).c_str(), &crc), 0);
            own.push_back(KnownCrc{n.c_str(), crc, 0});
        }
    }
};

class RleVerify : public ::testing::Test {
protected:
    void SetUp() override {
        init_popcount();
        egdb_test_messages().clear();
    }
    void TearDown() override {
        if (driver) driver->egdb_close(driver);
    }
    int verify(VerifyFolder& f, EgdbKnownCrcs crcs, int abort_flag = 0) {
        driver = rle_open(4, -1, 10, f.dir.path.c_str(), collect_message, crcs);
        EXPECT_NE(driver, nullptr);
        egdb_test_messages().clear();
        return driver->egdb_verify(driver, nullptr, &abort_flag, nullptr);
    }
    EgdbDriver* driver = nullptr;
};

TEST_F(RleVerify, TheFixedTableKnowsOnlyIndexFiles) {
    VerifyFolder f;
    u32 db4;
    ASSERT_EQ(file_crc_by_name(f.dir.file("db4.idx").c_str(), &db4), 0);
    char got[16];
    snprintf(got, sizeof got, "%08x", db4);
    EXPECT_EQ(verify(f, EgdbKnownCrcs{rle_crc_table, 5}), 1);
    EXPECT_EQ(egdb_test_messages(), f.dir.path + "db2.idx\nNo crc value known for file db2.cpr\n" +
                                        f.dir.path + "db3.idx\nfile " + f.dir.path + "db3.idx" +
                                        " failed crc check, expected 82f1a44e, got 00000000\n" + f.dir.path +
                                        "db4.idx\nfile " + f.dir.path + "db4.idx failed crc check, expected " +
                                        "c5f47d67, got " + got + "\n");
}

TEST_F(RleVerify, OurTableConfirmsEveryFileAndAChangedByteFails) {
    VerifyFolder f;
    EXPECT_EQ(verify(f, EgdbKnownCrcs{f.own.data(), (int)f.own.size()}), 0);
    for (const std::string& n : f.names) EXPECT_TRUE(messages_have(f.dir.path + n + "\n")) << n;
    driver->egdb_close(driver);
    driver = nullptr;
    write_bytes(f.dir.file("db3.cpr"), {1, 2, 4});
    EXPECT_EQ(verify(f, EgdbKnownCrcs{f.own.data(), (int)f.own.size()}), 1);
    EXPECT_TRUE(messages_have("file " + f.dir.path + "db3.cpr failed crc check")) << egdb_test_messages();
    EXPECT_TRUE(messages_have(f.dir.path + "db4.cpr\n"));  // the rest is still checked
}

TEST_F(RleVerify, AnAbortMakesEveryLaterFileFail) {
    VerifyFolder f;
    EXPECT_EQ(verify(f, EgdbKnownCrcs{f.own.data(), (int)f.own.size()}, 1), 1);
    EXPECT_TRUE(messages_have("db2.idx failed crc check, expected")) << egdb_test_messages();
    EXPECT_TRUE(messages_have("got 00000000\n"));
}

}  // namespace
