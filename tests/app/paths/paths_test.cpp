/*
 * Checks how the program finds its folders, names its titles and logs, and numbers its running
 * copies. The early tests give single functions a table of inputs; the later ones run the start-up
 * steps in this process and in separate probe processes. Many results land in globals such as
 * program_data_path, instance_number and log_file_name, so tests set what they depend on. An
 * instance number stays taken until the process holding it ends, so outside Windows the tests that
 * take numbers use a private TMPDIR.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "app/paths/paths.h"
#include "os/shell.h"
#include "tests/support/temporary_folder.h"

namespace fs = std::filesystem;

// A string rather than a character, so that it can be joined to a literal, as in "." + SEP.
static const std::string SEP(1, PATH_SEPARATOR);

#ifndef _WIN32
// Sets an environment variable for one test and puts the old value back.
struct ScopedEnv {
    std::string name, old;
    // Tells a variable that was not set from one that was empty, so that the destructor removes
    // the first and restores the second.
    bool had;
    ScopedEnv(const char* n, const std::string& value) : name(n) {
        const char* v = getenv(n);
        had = v != nullptr;
        // Copied before setenv runs, because that call may change the text getenv points to.
        if (had) old = v;
        setenv(n, value.c_str(), 1);
    }
    ~ScopedEnv() {
        if (had)
            setenv(name.c_str(), old.c_str(), 1);
        else
            unsetenv(name.c_str());
    }
};
#endif

// Both kinds of slash count on every platform, and the later of them ends the folder. A name
// without a separator gives 1 and an empty folder.
TEST(Paths, SplitDirectoryKeepsUpToLastSeparator) {
    struct Case {
        const char* path;
        int result;
        const char* folder;
    } cases[] = {
        {"C:\\Games\\velmora.exe", 0, "C:\\Games\\"},
        {"/opt/velmora/velmora", 0, "/opt/velmora/"},
        {"C:\\a/b\\c/velmora.exe", 0, "C:\\a/b\\c/"},
        {"C:/a/b\\velmora.exe", 0, "C:/a/b\\"},
        {"/", 0, "/"},
        {"velmora.exe", 1, ""},
        {"", 1, ""},
    };
    for (const Case& c : cases) {
        // The old content shows that the output is overwritten in the failing cases too.
        char out[PATH_SIZE] = "junk";
        EXPECT_EQ(split_directory(c.path, out, sizeof out), c.result) << c.path;
        EXPECT_STREQ(out, c.folder) << c.path;
    }
    char small[4];
    // The folder "/abc/" needs six bytes with its terminating zero. A buffer of four gives an
    // error and an empty string, not a shortened path.
    EXPECT_EQ(split_directory("/abc/d", small, sizeof small), 1);
    EXPECT_STREQ(small, "");
}

// "." marks the developer-build answer: the current folder, left unchanged.
TEST(Paths, ProgramFolderRuleMatchesWholeFolderNames) {
    // A folder named exactly Debug or Release, at any depth and in that letter case, marks a
    // developer build. DebugTools, MyReleases and release do not match, nor does a program file
    // that is itself called Release. A bare file name gives an empty folder and no change.
    struct Case {
        const char* file;
        const char* folder;
        bool change;
    } cases[] = {
        {"C:\\Games\\Velmora\\velmora.exe", "C:\\Games\\Velmora\\", true},
        {"C:\\src\\x64\\Release\\velmora.exe", ".", false},
        {"C:\\src\\x64\\Debug\\velmora.exe", ".", false},
        {"/home/ann/build/Release/velmora", ".", false},
        {"Debug\\velmora.exe", ".", false},
        {"C:\\Release/sub\\velmora.exe", ".", false},
        {"C:\\Users\\ann\\DebugTools\\velmora.exe", "C:\\Users\\ann\\DebugTools\\", true},
        {"D:\\MyReleases\\velmora.exe", "D:\\MyReleases\\", true},
        {"/home/ann/release/velmora", "/home/ann/release/", true},
        {"C:\\tools\\Release", "C:\\tools\\", true},
        {"C:\\mixed/seps\\velmora.exe", "C:\\mixed/seps\\", true},
        {"velmora.exe", "", false},
    };
    for (const Case& c : cases) {
        char folder[PATH_SIZE] = "junk";
        // Starts as the opposite of the expected answer, so the row fails if the rule does not
        // write it.
        bool change = !c.change;
        program_folder_rule(c.file, folder, &change);
        std::string expected = std::string(c.folder) == "." ? "." + SEP : c.folder;
        EXPECT_EQ(folder, expected) << c.file;
        EXPECT_EQ(change, c.change) << c.file;
    }
}

// The text "-s" counts wherever it stands, even inside "foo-sbar", and only in lower case. A null
// command line means no server.
TEST(Paths, ServerSwitchIsAnySubstring) {
    struct Case {
        const char* command_line;
        bool server;
    } cases[] = {
        {"-s", true}, {"-server", true}, {"foo-sbar", true}, {"/x -s /y", true},
        {"", false},  {nullptr, false},  {"-S", false},      {"s-", false},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(command_line_has_server_switch(c.command_line), c.server) << (c.command_line ? c.command_line : "null");
        // Cleared so that the 1 of an earlier row cannot pass for this row's result.
        dxp_server_mode = 0;
        init_dxp_server_mode(c.command_line);
        EXPECT_EQ(dxp_server_mode, c.server ? 1u : 0u);
    }
}

// Instance 0 has no suffix. Other numbers appear in brackets before the version in the titles and
// before the extension in the log names, as in egdb[1].log.
TEST(Paths, TitlesAndNamesCarryTheInstanceSuffix) {
    struct Case {
        u32 instance;
        const char* suffix;
        const char* title;
        const char* engine;
        const char* log;
        const char* egdb;
    } cases[] = {
        {0, "", "Velmora International(x64) 1.60b", "Velmora 1.60b", "Velmora.log", "egdb.log"},
        {1, "[1]", "Velmora International(x64)[1] 1.60b", "Velmora[1] 1.60b", "Velmora[1].log", "egdb[1].log"},
        {99, "[99]", "Velmora International(x64)[99] 1.60b", "Velmora[99] 1.60b", "Velmora[99].log",
         "egdb[99].log"},
    };
    // With an empty data folder the log names have no path in front.
    for (const char* data : {"", "D:\\Docs\\Brevanco\\Velmora International\\"}) {
        for (const Case& c : cases) {
            snprintf(program_data_path, sizeof program_data_path, "%s", data);
            instance_number = c.instance;
            build_instance_names();
            EXPECT_STREQ(instance_suffix, c.suffix);
            EXPECT_STREQ(app_title, c.title);
            EXPECT_STREQ(engine_name, c.engine);
            EXPECT_EQ(std::string(log_file_name), std::string(data) + c.log);
            EXPECT_EQ(std::string(egdb_log_name), std::string(data) + c.egdb);
        }
    }
    // The longest data folder still leaves room for the longest log name.
    std::string longest(PATH_SIZE - 1, 'd');
    // The longest path that PATH_SIZE holds with its terminating zero. "Velmora[99].log" adds 15
    // characters, so the buffer for the log name has to be larger than PATH_SIZE.
    snprintf(program_data_path, sizeof program_data_path, "%s", longest.c_str());
    instance_number = 99;
    build_instance_names();
    EXPECT_EQ(std::string(log_file_name), longest + "Velmora[99].log");
    program_data_path[0] = 0;
    instance_number = 0;
}

// Both folder levels are made in one call, and the path comes back with a separator at its end, so
// that a file name can be added directly. An empty documents folder gives 1 and an empty path.
TEST(Paths, DataFolderIsCreatedInsideDocuments) {
    TemporaryFolder docs_folder{"velmora_paths_data_folder"};
    const fs::path docs = docs_folder.path;
    char out[PATH_SIZE];
    ASSERT_EQ(make_data_folder(docs.string().c_str(), out), 0);
    std::string expected = docs.string() + SEP + "Brevanco" + SEP + "Velmora International" + SEP;
    EXPECT_EQ(out, expected);
    EXPECT_TRUE(fs::is_directory(docs / "Brevanco" / "Velmora International"));
    // Existing folders are no error the second time.
    ASSERT_EQ(make_data_folder(docs.string().c_str(), out), 0);
    EXPECT_EQ(out, expected);
    EXPECT_EQ(make_data_folder("", out), 1);
    EXPECT_STREQ(out, "");
}

TEST(Paths, DataFolderTooLongForItsBufferIsLeftEmpty) {
    TemporaryFolder docs_folder{"velmora_paths_long_data"};
    const fs::path docs = docs_folder.path;
    // The joined name needs documents + 32 characters; find the edge.
    const size_t added = 1 + 8 + 1 + 21 + 1;
    std::string base = docs.string() + SEP;
    // Leaves exactly 32 characters for what is added: the joined name is PATH_SIZE - 1 long and
    // its terminating zero fills the last byte. One more x no longer fits.
    std::string fits = base + std::string(PATH_SIZE - 1 - added - base.size(), 'x');
    std::string too_long = fits + "x";
    char out[PATH_SIZE] = "junk";
    EXPECT_EQ(make_data_folder(too_long.c_str(), out), 1);
    EXPECT_STREQ(out, "");
    // The length must be checked before anything is created, or folders would be left behind for a
    // path that is then refused.
    EXPECT_FALSE(fs::exists(too_long));
    // The name one character shorter is built (creation may fail on the
    // platform's own limits; the name is what matters here).
    EXPECT_EQ(make_data_folder(fits.c_str(), out), 0);
    EXPECT_EQ(strlen(out), PATH_SIZE - 1);
}

TEST(Paths, FileAndPathTests) {
    TemporaryFolder dir_folder{"velmora_paths_exists"};
    const fs::path dir = dir_folder.path;
    // The unnamed stream is destroyed at the end of the statement, so the file is written and
    // closed before it is looked for.
    std::ofstream(dir / "velmora.ini") << "x";
    std::string file = (dir / "velmora.ini").string();
    std::string missing = (dir / "none.txt").string();
    EXPECT_TRUE(file_exists(file.c_str()));
    // A folder is a path but not a file; this is where the two functions differ.
    EXPECT_FALSE(file_exists(dir.string().c_str()));
    EXPECT_FALSE(file_exists(missing.c_str()));
    EXPECT_TRUE(path_exists(file.c_str()));
    EXPECT_TRUE(path_exists(dir.string().c_str()));
    EXPECT_FALSE(path_exists(missing.c_str()));

    // The ini file is looked for in program_data_path, which needs its separator at the end.
    snprintf(program_data_path, sizeof program_data_path, "%s", (dir.string() + SEP).c_str());
    EXPECT_TRUE(ini_file_exists());
    fs::remove(dir / "velmora.ini");
    EXPECT_FALSE(ini_file_exists());
    program_data_path[0] = 0;
}

// Only one level is made, so a missing parent is an error. An existing name is accepted only if it
// is a folder: a file of that name has to fail.
TEST(Paths, CreateFolderAcceptsExistingFolderOnly) {
    TemporaryFolder dir_folder{"velmora_paths_create"};
    const fs::path dir = dir_folder.path;
    std::string sub = (dir / "sub").string();
    EXPECT_EQ(os_create_folder(sub.c_str()), 0);
    EXPECT_TRUE(fs::is_directory(sub));
    EXPECT_EQ(os_create_folder(sub.c_str()), 0);
    EXPECT_NE(os_create_folder((dir / "no" / "such").string().c_str()), 0);
    std::ofstream(dir / "file") << "x";
    EXPECT_NE(os_create_folder((dir / "file").string().c_str()), 0);
}

TEST(Paths, DocumentsFolderIsKnown) {
#ifndef _WIN32
    // A new home has no Documents folder yet, so the first call falls back on the home itself;
    // once Documents exists, the second call gives that.
    TemporaryFolder home_folder{"velmora_paths_documents"};
    const fs::path home = home_folder.path;
    ScopedEnv set_home("HOME", home.string());
#endif
    char docs[PATH_SIZE];
    ASSERT_EQ(os_documents_folder(docs, sizeof docs), 0);
    EXPECT_GT(strlen(docs), 0u);
    EXPECT_TRUE(path_exists(docs));
#ifndef _WIN32
    EXPECT_EQ(std::string(docs), home.string());
    fs::create_directory(home / "Documents");
    ASSERT_EQ(os_documents_folder(docs, sizeof docs), 0);
    EXPECT_EQ(std::string(docs), (home / "Documents").string());
    // Without HOME there is no answer and the call returns 1. set_home still restores the old
    // value at the end of the test.
    unsetenv("HOME");
    EXPECT_EQ(os_documents_folder(docs, sizeof docs), 1);
#endif
}

TEST(Paths, ProgramFileIsThisTest) {
    char file[PATH_SIZE];
    ASSERT_EQ(os_program_file_name(file, sizeof file), 0);
    EXPECT_TRUE(file_exists(file));
    // Holds the name of the test program, so renaming that program means changing this line.
    EXPECT_NE(std::string(file).find("app_tests"), std::string::npos);
    // A path that does not fit is an error and is not cut short.
    char tiny[4];
    EXPECT_EQ(os_program_file_name(tiny, sizeof tiny), 1);
}

// The test programs lie in an ordinary build folder, so start-up's first step
// makes that folder current.
TEST(Paths, StartUpMakesTheProgramFolderCurrent) {
    fs::path before = fs::current_path();
    // Starts from another folder, so that the change made by init_program_path can be seen.
    fs::current_path(fs::temp_directory_path());
    char program_file[PATH_SIZE];
    init_program_path(program_file);
    char folder[PATH_SIZE];
    ASSERT_EQ(split_directory(program_file, folder, sizeof folder), 0);
    EXPECT_STREQ(program_path, folder);
    // parent_path drops the trailing separator.
    EXPECT_EQ(fs::current_path().string(), fs::path(folder).parent_path().string());
    // The current folder belongs to the whole process; later tests would otherwise run in the
    // program's folder.
    fs::current_path(before);
    program_path[0] = 0;
}

#ifndef _WIN32
// Natively the documents folder comes from $HOME and the instance locks live
// in $TMPDIR, so a private folder isolates this test from other copies.
TEST(Paths, InitBuildsDataFolderAndNames) {
    TemporaryFolder home_folder{"velmora_paths_init"};
    const fs::path home = home_folder.path;
    ScopedEnv set_home("HOME", home.string());
    ScopedEnv set_tmp("TMPDIR", home.string());
    init_paths_and_titles();
    // The private home has no Documents folder, so the data folder lies directly in the home.
    std::string data = (home / "Brevanco" / "Velmora International").string() + "/";
    EXPECT_EQ(std::string(program_data_path), data);
    EXPECT_EQ(instance_number, 0u);
    EXPECT_EQ(std::string(log_file_name), data + "Velmora.log");
    EXPECT_EQ(std::string(egdb_log_name), data + "egdb.log");
    EXPECT_STREQ(app_title, "Velmora International(x64) 1.60b");

    // A home too deep for the data folder's buffer: no data folder, and the
    // logs go to the current folder.
    std::string deep = home.string() + "/" + std::string(240, 'h');
    // A plain setenv is enough, because set_home remembers the value from before the test and puts
    // that back.
    setenv("HOME", deep.c_str(), 1);
    init_paths_and_titles();
    EXPECT_STREQ(program_data_path, "");
    EXPECT_EQ(instance_number, 1u);  // this process still holds instance 0
    EXPECT_STREQ(log_file_name, "Velmora[1].log");
}

// Each flock'ed open counts as one running copy, even within one process.
TEST(Paths, HundredRunningCopiesLeaveTheNextAsInstanceZero) {
    TemporaryFolder dir_folder{"velmora_paths_hundred"};
    const fs::path dir = dir_folder.path;
    ScopedEnv set_home("HOME", dir.string());
    ScopedEnv set_tmp("TMPDIR", dir.string());
    for (u32 n = 0; n < MAX_INSTANCES; ++n) {
        // Each call takes one more lock and keeps it, so the numbers rise from 0 to MAX_INSTANCES
        // - 1 within this one process.
        init_paths_and_titles();
        ASSERT_EQ(instance_number, n);
    }
    // With all numbers taken, the next copy runs as instance 0 and uses the same names as the
    // first.
    init_paths_and_titles();
    EXPECT_EQ(instance_number, 0u);
    EXPECT_STREQ(instance_suffix, "");
    EXPECT_STREQ(engine_name, "Velmora 1.60b");

    // Locks that cannot be made at all also leave instance 0.
    ScopedEnv no_tmp("TMPDIR", (dir / "missing").string());
    init_paths_and_titles();
    EXPECT_EQ(instance_number, 0u);
}
#endif

// Runs instance_probe (built beside this test) with its stdin on a pipe that
// the test holds; closing the pipe ends the probe and frees its instance.
struct Probe {
    // The writing end of the probe's stdin; null when there is no probe to stop.
    FILE* pipe = nullptr;
    std::string report_file;
};

// Gives an empty string when the test's own folder is not found; the check that the probe exists
// then fails before anything is started.
static std::string probe_program() {
    char self[PATH_SIZE], folder[PATH_SIZE];
    if (os_program_file_name(self, sizeof self) != 0 || split_directory(self, folder, sizeof folder) != 0) return "";
#ifdef _WIN32
    return std::string(folder) + "instance_probe.exe";
#else
    return std::string(folder) + "instance_probe";
#endif
}

#ifdef _WIN32
// The Microsoft runtime has these functions under names with an underscore.
#define popen _popen
#define pclose _pclose
#endif

static bool start_probe(Probe& probe, const fs::path& report) {
    probe.report_file = report.string();
#ifdef _WIN32
    std::string command = probe_program() + " " + probe.report_file;
#else
    std::string command = probe_program();
    // Puts both paths in single quotes, so that the shell does not split them at a blank.
    command.insert(command.begin(), '\'');
    command += "' '";
    command += probe.report_file;
    command += "'";
#endif
    // Success means only that the command was launched. Whether the probe runs is known when its
    // report arrives, which probe_instance waits for.
    probe.pipe = popen(command.c_str(), "w");
    return probe.pipe != nullptr;
}

// The probe's report: its instance number and log file name; -1 when none
// came within two minutes (a program's start under Wine on a loaded machine
// may take many seconds).
static int probe_instance(const Probe& probe, std::string& log_name) {
    for (auto start = std::chrono::steady_clock::now(); std::chrono::steady_clock::now() - start < std::chrono::minutes(2);) {
        // Opened anew in each round, because the probe may not have made the file yet.
        std::ifstream in(probe.report_file);
        std::string word;
        int instance = -1;
        if (in >> word >> instance && word == "instance") {
            in >> word;
            // Takes the rest of the line, because the log path may contain blanks, as in the data
            // folder's name. The blank that separates it from the word before is removed below.
            std::getline(in, log_name);
            if (!log_name.empty() && log_name[0] == ' ') log_name.erase(0, 1);
            return instance;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return -1;
}

// pclose closes the pipe, which ends the probe, and waits until it has gone. Setting the pointer
// to null lets a second call do nothing.
static void stop_probe(Probe& probe) {
    if (probe.pipe) pclose(probe.pipe);
    probe.pipe = nullptr;
}

// The length is compared first, since the subtraction of unsigned sizes would wrap for a text
// shorter than the tail.
static bool ends_with(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

TEST(Paths, RunningCopiesTakeSuccessiveInstances) {
    TemporaryFolder dir_folder{"velmora_paths_instances"};
    const fs::path dir = dir_folder.path;
#ifndef _WIN32
    // The probes inherit these variables, so they count only each other and not other copies on
    // the machine.
    ScopedEnv set_home("HOME", dir.string());
    ScopedEnv set_tmp("TMPDIR", dir.string());
#endif
    ASSERT_TRUE(fs::exists(probe_program())) << probe_program();
    Probe first, second, third;
    std::string log_name;
    ASSERT_TRUE(start_probe(first, dir / "first.txt"));
    // Waiting for the report makes sure that the first probe holds its number before the second
    // one starts.
    EXPECT_EQ(probe_instance(first, log_name), 0);
    EXPECT_TRUE(ends_with(log_name, SEP + "Velmora.log")) << log_name;

    ASSERT_TRUE(start_probe(second, dir / "second.txt"));
    EXPECT_EQ(probe_instance(second, log_name), 1);
    EXPECT_TRUE(ends_with(log_name, SEP + "Velmora[1].log")) << log_name;

    // The first copy's end frees instance 0 for the next one. Under Wine the
    // server closes a dead process's handles a moment after the process has
    // gone (on a loaded machine, seconds after), so a copy started at once
    // may still find 0 taken: try again, for two minutes at most.
    stop_probe(first);
    // Any value but 0 will do here, so that the loop runs at least once.
    int third_instance = -1;
    const auto first_gone = std::chrono::steady_clock::now();
    for (int attempt = 0; third_instance != 0 && std::chrono::steady_clock::now() - first_gone < std::chrono::minutes(2);
         ++attempt) {
        if (attempt > 0) {
            // An attempt that got another number would hold on to it, so it is ended before the
            // next one starts.
            stop_probe(third);
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        // Each attempt has its own report file; the old one would be read at once and give the
        // earlier answer again.
        ASSERT_TRUE(start_probe(third, dir / ("third" + std::to_string(attempt) + ".txt")));
        third_instance = probe_instance(third, log_name);
    }
    // The second probe still holds 1, so this shows that the lowest free number is taken and not
    // the next higher one.
    EXPECT_EQ(third_instance, 0);
    EXPECT_TRUE(ends_with(log_name, SEP + "Velmora.log")) << log_name;
    stop_probe(second);
    stop_probe(third);
}
