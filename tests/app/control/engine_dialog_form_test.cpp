/*
 * Checks the logic behind the engine options dialog without a window: settings become combo
 * entries and back, a filled form is stored and handed to the engine, database folders are judged,
 * and the file verification reports its result. Settings given to the engine outlive a test, so
 * the tests that open a driver end by switching WLD off and updating once more. They share one
 * order: choose the options, let egdb_update_state open the driver, start the verification, stop
 * it, and only then read the log or the report.
 */
#include "app/control/engine_dialog_form.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <filesystem>

#include "engine/egdb_state.h"
#include "engine/options.h"
#include "tests/engine/egdb_folders.h"

namespace {

// The combos list their values by rule, and -1 stands for a value that is in no list. Hashtable
// sizes double from 16 at entry 0, so 512 is entry 5. Threads run downwards from 8 at entry 0, so
// 1 thread is entry 7. For pieces and kings entry 0 is "No limit" and the numbers fall after it: 6
// pieces is 10 - 6 = entry 4, and 0 kings is 5 - 0 = entry 5.
TEST(EngineDialogForm, ComboEntriesForSettings) {
    struct Case {
        const char* what;
        int entry, want;
    } cases[] = {
        {"hashtable 32", hash_size_entry(32), 1},      {"hashtable 16", hash_size_entry(16), 0},
        {"hashtable 512", hash_size_entry(512), 5},    {"hashtable 48 is in no list", hash_size_entry(48), -1},
        {"no piece limit", maxpieces_entry(-1), 0},    {"6 pieces", maxpieces_entry(6), 4},
        {"10 pieces", maxpieces_entry(10), -1},        {"no king limit", maxkings_entry(-1), 0},
        {"0 kings", maxkings_entry(0), 5},             {"8 threads", threads_entry(8), 0},
        {"1 thread", threads_entry(1), 7},             {"12 threads", threads_entry(12), -1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.entry, c.want) << c.what;
    char text[64];
    // The way back from entry to text has to follow the same rule as the table above, or the
    // dialog would show one limit and store another.
    maxpieces_entry_text(0, text, sizeof text);
    EXPECT_STREQ(text, "No limit");
    maxpieces_entry_text(1, text, sizeof text);
    EXPECT_STREQ(text, "9");
    maxkings_entry_text(5, text, sizeof text);
    EXPECT_STREQ(text, "0");
}

TEST(EngineDialogForm, OkStoresTheEntriesAndKeepsWhatIsNotSelected) {
    Settings s{};
    // In no list, so the combo can show no selection for it; the form's hash_entry of -1 below
    // must leave it at 48.
    s.hashtable_mb = 48;
    s.wld_maxpieces = -1;
    s.wld_maxkings_8pcs = 2;
    s.search_threads = 1;
    EgdbOptionsForm f{};
    f.maxpieces_entry = maxpieces_entry(6);
    // Nothing selected: the stored limit of 2 kings has to survive.
    f.maxkings_entry = -1;
    f.init_entry = 1;
    f.hash_entry = -1;
    f.wld_enable = true;
    strcpy(f.wld_dir, "C:\\db\\wld");
    // The number is read past the leading blank and up to the first character that does not belong
    // to it, which gives -12; the check below casts the stored value to i32 to see the sign.
    strcpy(f.cache_text, " -12x");
    f.mtc_enable = false;
    // A folder is stored even while its database is switched off, so the user's entry is not lost.
    strcpy(f.mtc_dir, "C:\\db\\mtc");
    store_egdb_options(f, s);
    EXPECT_EQ(s.hashtable_mb, 48u);
    EXPECT_EQ(s.wld_maxpieces, 6);
    EXPECT_EQ(s.wld_maxkings_8pcs, 2);
    EXPECT_EQ(s.wld_parallel_init, 1u);
    EXPECT_EQ(s.wld_enable, 1u);
    EXPECT_STREQ(s.wld_dir, "C:\\db\\wld");
    EXPECT_EQ((i32)s.wld_cache_mb, -12);
    EXPECT_STREQ(s.mtc_dir, "C:\\db\\mtc");
    // handed to the engine
    EngineOptions o = take_engine_options();
    EXPECT_EQ(o.wld_max_pieces, 6);
    EXPECT_EQ(o.wld_parallel_init, 1u);
    EXPECT_STREQ(o.wld_directory, "C:\\db\\wld");
    EXPECT_EQ(o.hashtable_mb, 48u);
    // The entry for 4 threads goes back to 4 and reaches the engine at once; the -1 after it must
    // change nothing.
    store_search_threads(threads_entry(4), s);
    EXPECT_EQ(s.search_threads, 4u);
    EXPECT_EQ(take_engine_options().search_threads, 4u);
    store_search_threads(-1, s);
    EXPECT_EQ(s.search_threads, 4u);
}

TEST(EngineDialogForm, FolderChecksTellTheKindApart) {
    // The folder "none" gets no files, so it stands for a folder without a database.
    TempFolder wld, mtc, none, released_cpr1, released_vmap;
    empty_wld_folder(wld);
    empty_mtc_folder(mtc);
    // Folders of the released catalog-coded and value-mapped rows, whose
    // blocks the open cannot decode: no database to use.
    write_bytes(released_cpr1.file("db2.idx1"), forged_text(0x07a9f0f3));
    write_bytes(released_vmap.file("db2.idx"), forged_text(0x1b731f71));
    // Starts with the quote that closes the folder's path in the texts below.
    const std::string unusable = "' cannot be used: its blocks were written with tables this program does not have.";
    struct Case {
        const std::string* folder;
        bool mtc;
        // False both for a folder without a database and for one that cannot be used; only the
        // text tells these two apart.
        bool found;
        std::string text;
    } cases[] = {
        {&wld.path, false, true, "WLD database found with 4 pieces."},
        {&mtc.path, false, false, "No WLD database found in '" + mtc.path + "'"},
        {&mtc.path, true, true, "MTC database found with 4 pieces."},
        {&wld.path, true, false, "No MTC database found in '" + wld.path + "'"},
        {&none.path, false, false, "No WLD database found in '" + none.path + "'"},
        {&released_cpr1.path, false, false, "The WLD database in '" + released_cpr1.path + unusable},
        {&released_vmap.path, false, false, "The WLD database in '" + released_vmap.path + unusable},
        {&released_vmap.path, true, false, "No MTC database found in '" + released_vmap.path + "'"},
    };
    for (const Case& c : cases) {
        char text[600], caption[100];
        // Each kind of folder is also given to the other kind's check, which must not take it for
        // its own.
        bool found = c.mtc ? check_mtc_folder(c.folder->c_str(), text, sizeof text, caption, sizeof caption)
                           : check_wld_folder(c.folder->c_str(), text, sizeof text, caption, sizeof caption);
        EXPECT_EQ(found, c.found) << c.text;
        EXPECT_EQ(std::string(text), c.text);
        EXPECT_STREQ(caption, c.mtc ? "MTC Endgame Database Check" : "WLD Endgame Database Check");
    }
}

TEST(EngineDialogForm, VerifyTextGetsWindowsLineEnds) {
    char out[600];
    verify_text_for_window("db block array index outside block bounds: 64\nFile db2\n", out, sizeof out);
    EXPECT_STREQ(out, "db block array index outside block bounds: 64\r\nFile db2\r\n");
    // The result is cut at 511 characters although the buffer has room for 599, so the limit is
    // the function's own and not the buffer's.
    std::string long_text(700, 'x');
    verify_text_for_window(long_text.c_str(), out, sizeof out);
    EXPECT_EQ(strlen(out), 511u);
}

// The verification runs on its own thread against the opened WLD driver; a
// Cancel right after the start is not lost, and Verify Files is refused while
// it runs and while no driver is open.
TEST(EngineDialogForm, VerificationStartsClearedAndStopsOnCancel) {
    init_popcount();
    TempFolder wld, log;
    empty_wld_folder(wld);
    set_egdb_log_file(log.file("egdb.log").c_str());
    char text[2000];
    // With WLD off, the requested update leaves no driver open, the state in which a start must be
    // refused.
    set_wld_enable(0);
    request_egdb_reinit();
    egdb_update_state(take_engine_options(), text);
    EXPECT_FALSE(verify_files_allowed());
    EXPECT_FALSE(verify_db_start(nullptr, nullptr));
    set_wld_parallel_init(0);
    set_wld_enable(1);
    set_wld_directory(wld.path.c_str());
    set_mtc_enable(0);
    egdb_update_state(take_engine_options(), text);
    ASSERT_NE(get_wld_driver(), nullptr);
    EXPECT_TRUE(verify_files_allowed());
    verify_abort = 1;  // left from an earlier Cancel
    std::atomic<int> done{0};
    ASSERT_TRUE(verify_db_start([](void* d) { ((std::atomic<int>*)d)->store(1); }, &done));
    // The checks that follow do not wait, so the stop may return only after the thread has called
    // the done function and ended.
    verify_db_stop();
    EXPECT_EQ(done.load(), 1);
    EXPECT_FALSE(verify_db_running());
    std::string l = read_file(log.file("egdb.log"));
    // The empty db2.idx never has its known CRC: with the Cancel first its
    // CRC reads as 0.
    EXPECT_NE(l.find(wld.path + "db2.idx failed crc check, expected a833eebf"), std::string::npos) << l;
    // The second run is left to end by itself. It gets as far as the 4-piece files only if the
    // start forgets the Cancel that stopped the first run.
    ASSERT_TRUE(verify_db_start(nullptr, nullptr));
    while (verify_db_running()) {
    }
    verify_db_stop();
    l = read_file(log.file("egdb.log"));
    EXPECT_NE(l.find(wld.path + "db4.idx"), std::string::npos) << l;
    EXPECT_NE(l.find("No crc value known for file db4.cpr"), std::string::npos) << l;
    // Closes the driver on the temporary folder, so that no later test finds it open.
    set_wld_enable(0);
    request_egdb_reinit();
    egdb_update_state(take_engine_options(), text);
    set_egdb_log_file(nullptr);
}

// The report comes with Windows line ends for the dialog's text box, whose
// hook hears of every piece of it, from the drivers that report to their
// caller and from those that also keep the database log: the catalog-coded
// and the run-length databases of 2 to 4 pieces that plain native builds make.
void expect_report_in_window(const char* name) {
    const std::string folder = std::string(VELMORA_BINARY_DIR) + "/egdb_small/" + name;
    const bool cpr1 = std::string(name) == "cpr1_database";
    // The skip returns from this function only, which is enough because the tests below do nothing
    // but call it.
    if (!std::filesystem::exists(folder + (cpr1 ? "/db4.idx1" : "/db4.idx")))
        GTEST_SKIP() << "this build makes no small databases";
    init_popcount();
    TempFolder log;
    set_egdb_log_file(log.file("egdb.log").c_str());
    char text[2000];
    set_wld_parallel_init(0);
    set_wld_enable(1);
    set_wld_directory(folder.c_str());
    set_mtc_enable(0);
    request_egdb_reinit();
    egdb_update_state(take_engine_options(), text);
    ASSERT_NE(get_wld_driver(), nullptr);
    // Counted on the verification's thread and read here, hence atomic.
    std::atomic<int> pieces{0};
    ASSERT_TRUE(verify_db_start(nullptr, &pieces, [](void* n) { ++*(std::atomic<int>*)n; }));
    while (verify_db_running()) {
    }
    verify_db_stop();
    // Taken after the stop, when no more pieces can be added.
    const std::string report = verify_report_take();
    const std::string at = folder + EGDB_PATH_SEPARATOR;  // as the drivers join their files
    EXPECT_NE(report.find(at + (cpr1 ? "db4.cpr1  OK\r\n" : "db4.cpr  OK\r\n")), std::string::npos) << report;
    // "No errors" has 9 characters and the line end 2, so the last 11 must be exactly this line.
    EXPECT_EQ(report.substr(report.size() - 11), "No errors\r\n") << report;
    EXPECT_EQ(pieces.load(), 13);  // six paths, six verdicts, the last line
    // Taking the report empties it, so a second take finds nothing.
    EXPECT_EQ(verify_report_take(), "");
    // Only the driver that keeps the database log is held to have written the path there as well.
    if (!cpr1) {
        const std::string l = read_file(log.file("egdb.log"));
        EXPECT_NE(l.find(at + "db4.cpr\n"), std::string::npos) << l;
    }
    set_wld_enable(0);
    request_egdb_reinit();
    egdb_update_state(take_engine_options(), text);
    set_egdb_log_file(nullptr);
}

TEST(EngineDialogForm, TheCallersReportGoesToTheWindow) { expect_report_in_window("cpr1_database"); }

TEST(EngineDialogForm, TheReportOfADriverWithALogGoesToTheWindowToo) { expect_report_in_window("wld_database"); }

}  // namespace
