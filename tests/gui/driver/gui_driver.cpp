// Drives a Windows program from outside for the gui tests: runs a script of
// commands, one per line, printing what it does and what it reads; the first
// expectation that fails ends the run with exit code 1. Usage:
//     gui_driver SCRIPT
// Words are split as script_words.h says; MS is a time-out in milliseconds
// (default 120000: a wait ends when what it waits for holds, and a loaded
// machine may take a minute for what an idle one does at once); CHILD is a
// path of class names and control ids separated by '/', each found among the
// descendants of the one before, starting at the current window (the main
// window, or the dialog or message box last found).
// A PATH starting with %DATA% is in the program's data folder, one starting
// with %TOOLS% or %SOURCE% among the build's tools or in the sources; start
// expands its words so too.
//
//   start NAME EXE [ARG...]            expect_exit NAME CODE [MS]      kill NAME
//   processors N                       (the programs started after it may run on N of the
//                                      processors the driver may, as under taskset)
//   window TITLE [MS]                  (main and current window; the first after a start
//                                      reports the time to the window and to its first answer)
//   expect_title TEXT [MS]             close       command ID         back
//   expect_gone TITLE [MS]             text CHILD
//   expect_text CHILD TEXT [MS]        expect_text_prefix CHILD TEXT [MS]
//   expect_text_contains CHILD TEXT [MS]  expect_text_matches CHILD REGEX [MS]  (ECMAScript, searched)
//   expect_menu_text ID TEXT [MS]      expect_menu_checked ID 0|1 [MS]
//   expect_menu_enabled ID 0|1 [MS]    expect_menu_missing ID [MS]
//   click BOARD SQUARE [right]         expect_board BOARD PIECES [MS]   (b B w W -, 50 squares)
//   click_move BOARD CHILD REGEX [MS]  (clicks the from and to squares of the move "a-b" or "axb"
//                                      that REGEX's first group finds in CHILD's text, once there)
//   resize CHILD WIDTH HEIGHT          expect_client_size CHILD WIDTH HEIGHT [MS]
//   expect_lines_fit CHILD [MS]        (every line of CHILD's text, in the system's message
//                                      font, is no wider than CHILD's client area: a message box)
//   expect_lines_shown CHILD N [MS]    (a rich edit control's first N lines, N >= 2, as it wraps
//                                      them, lie whole within its client area; N "all": every
//                                      line of its text, two or more, the empty line after a last
//                                      line end aside, and says how many)
//   expect_on_screen CHILD [MS]        (CHILD, or the current window itself for "", lies whole
//                                      on the work area of its monitor)
//   expect_msgbox CAPTION TEXT [MS]    dialog CAPTION [MS]
//   set_text CHILD TEXT                press BUTTON           (text without '&', or id)
//                                      (a TEXT starting with %DATA% is expanded as a PATH)
//   select CHILD INDEX                 (the entry of a list box or combo box, -1 none)
//   check CHILD 0|1                    (a check box set, and its dialog told as by a click)
//   reg_delete                         expect_reg_size VALUE BYTES     expect_reg_checksum VALUE
//   reg_poke VALUE OFFSET HEXBYTES [checksum]                 expect_reg_u32 VALUE OFFSET N
//   delete_file PATH                   print_file PATH         write_file PATH TEXT
//   resize_file PATH BYTES             (created when missing; zero bytes beyond the old end)
//   xor_file PATH OFFSET HEXBYTES      (bytes of an existing file changed in place by an
//                                      exclusive or with these: twice gives them back)
//   expect_file_contains PATH TEXT [MS]                       expect_file_order PATH PREFIX...
//   expect_file_copies PATH LINE N W [MS]  (the copies of the line LINE add up to N: lines that
//                                      are LINE, and "(K more times) LINE" lines each counting K;
//                                      W of them at most are written as they are)
//   expect_file_matches PATH REGEX     (lines: ^ and $ at line ends)
//   expect_file_lacks PATH REGEX       (no match there, as expect_file_matches reads it; at once)
//   set_clipboard TEXT                 expect_clipboard TEXT [MS]
//   expect_clipboard_matches REGEX [MS]                       (ECMAScript, searched)
//   keep_clipboard NAME                expect_clipboard_kept NAME [MS]  (the text kept under NAME)
//   list_windows                       (prints the visible top-level windows' titles and classes)
//   quick_shot NAME                    (the screen copied at once, for what shows only briefly)
//   expect_busy [MS]                   (the main window's thread stops answering for 100 ms: a pause)
//   expect_busy_threads NAME N [MS]    (once a thread of the program works, until its busiest
//                                      thread has used MS ms of processor time (default 2000) or
//                                      the work ends, N threads besides the window's used 2 ms of
//                                      it or more; N is capped at the processors the program may
//                                      run on)
//   expect_enabled CHILD 0|1 [MS]
//   expect_ink CHILD TOP BOTTOM MIN [MS]  (the rows TOP% to BOTTOM% of CHILD's client area, as
//                                      the screen shows them, hold MIN pixels or more that are
//                                      not their background: text that is drawn)
//   redraw CHILD                       (CHILD is drawn again at once, as when uncovered)
//   expect_listening PORT [MS]         (a program listens on the TCP port; nothing connects)
//   hold_port PORT                     release_port   (the driver itself listens on the port)
//   hold_file PATH                     release_file   (the driver holds the file open, sharing
//                                      it for reading only, as a viewer or a scanner may)
//   sleep MS      shot NAME      setenv NAME VALUE      assets FOLDER
// A command that took 100 ms or more says how long, so that what a loaded
// machine slows down shows in the output, not in the verdict.
#include <winsock2.h>
#include <windows.h>
// After windows.h, which they need.
#include <iphlpapi.h>
#include <tlhelp32.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "app/paths/paths.h"
#include "app/settings/settings.h"
#include "os/shell.h"
#include "os/socket.h"
#include "tests/gui/driver/board_probe.h"
#include "tests/gui/driver/screen_ink.h"
#include "tests/gui/driver/script_words.h"
#include "tests/gui/probe/menu_probe.h"

namespace {

const char* const REGISTRY_KEY = "Software\\Brevanco\\Velmora International";
const unsigned INVERT_BOARD_COMMAND = 40042;
const int DEFAULT_TIMEOUT = 120000;
const int POLL_MS = 50;

struct Program {
    PROCESS_INFORMATION info;
    ULONGLONG started;
};

std::map<std::string, Program> programs;
ULONGLONG last_start = 0;
HWND main_window = nullptr;
HWND current_window = nullptr;
std::string failure;
std::string asset_folder;

bool fail(const std::string& why) {
    failure = why;
    return false;
}

void say(const std::string& text) {
    fputs(text.c_str(), stdout);
    fputc('\n', stdout);
    fflush(stdout);
}

int number(const std::string& word) { return (int)strtol(word.c_str(), nullptr, 0); }

int timeout_arg(const std::vector<std::string>& w, size_t index) {
    return w.size() > index ? number(w[index]) : DEFAULT_TIMEOUT;
}

// Polls test every POLL_MS until it holds or ms pass; tests once at least.
template <class Test>
bool wait_for(int ms, Test test) {
    ULONGLONG end = GetTickCount64() + (ULONGLONG)ms;
    for (;;) {
        if (test()) return true;
        if (GetTickCount64() >= end) return false;
        Sleep(POLL_MS);
    }
}

std::string window_text(HWND w) {
    DWORD_PTR length = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXTLENGTH, 0, 0, SMTO_ABORTIFHUNG, 5000, &length)) return "";
    std::string text(length + 1, '\0');
    DWORD_PTR got = 0;
    if (!SendMessageTimeoutA(w, WM_GETTEXT, length + 1, (LPARAM)text.data(), SMTO_ABORTIFHUNG, 5000, &got)) return "";
    text.resize(got);
    return text;
}

std::string class_name(HWND w) {
    char name[256] = "";
    GetClassNameA(w, name, sizeof name);
    return name;
}

// %TOOLS% and %SOURCE%: the build's tools and the sources, as the runner
// names them (Unix folders, seen through Wine's drive Z:).
std::string expand_folder(const std::string& word, const char* mark, const char* variable) {
    const char* folder = getenv(variable);
    if (word.rfind(mark, 0) != 0 || !folder) return word;
    return std::string("Z:") + folder + word.substr(strlen(mark));
}

std::string expand_path(const std::string& path) {
    if (path.rfind("%TOOLS%", 0) == 0) return expand_folder(path, "%TOOLS%", "GUI_TOOLS");
    if (path.rfind("%SOURCE%", 0) == 0) return expand_folder(path, "%SOURCE%", "GUI_SOURCE");
    if (path.rfind("%DATA%", 0) != 0) return path;
    char documents[PATH_SIZE] = "";
    char data[PATH_SIZE] = "";
    if (os_documents_folder(documents, sizeof documents) == 0) make_data_folder(documents, data);
    return std::string(data) + path.substr(6);
}

// --- windows -----------------------------------------------------------------

struct TopSearch {
    const char* title;
    const char* klass;  // null: any class
    HWND found;
};

BOOL CALLBACK match_top(HWND w, LPARAM param) {
    TopSearch* s = (TopSearch*)param;
    if (!IsWindowVisible(w)) return TRUE;
    if (s->klass && _stricmp(class_name(w).c_str(), s->klass) != 0) return TRUE;
    char title[512] = "";
    GetWindowTextA(w, title, sizeof title);
    if (strcmp(title, s->title) != 0) return TRUE;
    s->found = w;
    return FALSE;
}

HWND find_top(const std::string& title, const char* klass) {
    TopSearch s = {title.c_str(), klass, nullptr};
    EnumWindows(match_top, (LPARAM)&s);
    return s.found;
}

struct TopList {
    const char* title;
    const char* klass;
    std::vector<HWND> found;
};

BOOL CALLBACK list_top(HWND w, LPARAM param) {
    TopList* l = (TopList*)param;
    TopSearch s = {l->title, l->klass, nullptr};
    if (!match_top(w, (LPARAM)&s)) l->found.push_back(w);
    return TRUE;
}

// Every visible top-level window of the title (and class): a box that is
// closing may still be there beside the next one of the same caption.
std::vector<HWND> find_tops(const std::string& title, const char* klass) {
    TopList l = {title.c_str(), klass, {}};
    EnumWindows(list_top, (LPARAM)&l);
    return l.found;
}

BOOL CALLBACK print_top(HWND w, LPARAM) {
    if (!IsWindowVisible(w)) return TRUE;
    char title[512] = "";
    GetWindowTextA(w, title, sizeof title);
    say("window \"" + escape_text(title) + "\" class " + class_name(w));
    return TRUE;
}

struct ChildSearch {
    std::string part;
    HWND found;
};

BOOL CALLBACK match_child(HWND w, LPARAM param) {
    ChildSearch* s = (ChildSearch*)param;
    bool by_id = !s->part.empty() && strspn(s->part.c_str(), "0123456789") == s->part.size();
    bool hit = by_id ? GetDlgCtrlID(w) == number(s->part) : _stricmp(class_name(w).c_str(), s->part.c_str()) == 0;
    if (!hit) return TRUE;
    s->found = w;
    return FALSE;
}

HWND find_child(const std::string& path) {
    HWND w = current_window;
    std::stringstream parts(path);
    std::string part;
    while (w && std::getline(parts, part, '/')) {
        ChildSearch s = {part, nullptr};
        EnumChildWindows(w, match_child, (LPARAM)&s);
        w = s.found;
    }
    return w;
}

bool need_main() { return main_window && IsWindow(main_window) ? true : fail("no main window (use window TITLE)"); }

bool child_or_fail(const std::string& path, HWND* w) {
    if (!current_window) return fail("no current window");
    *w = find_child(path);
    return *w ? true : fail("no child " + path);
}

bool expect_child_text(const std::vector<std::string>& w, int how) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    std::string got;
    bool ok = wait_for(timeout_arg(w, 3), [&] {
        got = window_text(child);
        if (how == 0) return got == w[2];
        if (how == 1) return got.rfind(w[2], 0) == 0;
        if (how == 3) return std::regex_search(got, std::regex(w[2], std::regex::ECMAScript));
        return got.find(w[2]) != std::string::npos;
    });
    if (!ok) return fail("text of " + w[1] + " is \"" + escape_text(got) + "\"");
    return true;
}

// --- menus -------------------------------------------------------------------

// The hook library lies beside the driver; it is installed once per main
// window, on the thread that owns it.
bool ask_menu(unsigned id, MenuProbeRecord* answer) {
    if (!need_main()) return false;
    static HWND hooked = nullptr;
    static HHOOK hook = nullptr;
    static HANDLE mapping = nullptr;
    static MenuProbeRecord* record = nullptr;
    static UINT message = RegisterWindowMessageA(MENU_PROBE_MESSAGE);
    if (!record) {
        mapping = CreateFileMappingA(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, sizeof(MenuProbeRecord), MENU_PROBE_MAPPING);
        if (mapping) record = (MenuProbeRecord*)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(MenuProbeRecord));
        if (!record) return fail("cannot share the menu probe record");
    }
    if (hooked != main_window) {
        if (hook) UnhookWindowsHookEx(hook);
        HMODULE library = LoadLibraryA("gui_probe.dll");
        HOOKPROC proc = library ? (HOOKPROC)(void*)GetProcAddress(library, "menu_probe_hook") : nullptr;
        if (!proc) return fail("cannot load gui_probe.dll");
        hook = SetWindowsHookExA(WH_CALLWNDPROC, proc, library, GetWindowThreadProcessId(main_window, nullptr));
        if (!hook) return fail("cannot hook the main window");
        hooked = main_window;
    }
    record->id = id;
    record->answered = 0;
    // A program that is busy for seconds (a flood, the start of a search on
    // a loaded machine) answers late: it is asked again until it answers.
    DWORD_PTR unused;
    wait_for(DEFAULT_TIMEOUT, [&] {
        SendMessageTimeoutA(main_window, message, 0, 0, SMTO_ABORTIFHUNG, 10000, &unused);
        return record->answered != 0;
    });
    if (!record->answered) return fail("the menu probe did not answer");
    *answer = *record;
    return true;
}

bool menu_state(unsigned id, UINT* state) {
    MenuProbeRecord answer;
    if (!ask_menu(id, &answer)) return false;
    *state = answer.state;
    return true;
}

bool board_inverted() {
    UINT state;
    return menu_state(INVERT_BOARD_COMMAND, &state) && state != (UINT)-1 && (state & MF_CHECKED);
}

// --- board -------------------------------------------------------------------

int square_size_of(HWND board) {
    RECT r;
    GetClientRect(board, &r);
    return r.right / 10;
}

// The view is asked once, before the pixels are polled: the program's thread
// may be busy (a pause with the last move framed) while its board is on screen.
std::string read_board(HWND board, bool inverted) {
    int s = square_size_of(board);
    std::string pieces;
    // Another process's window DC shows nothing under Wine: the pixels are
    // read from the screen, where the board's client area lies at origin.
    POINT origin = {0, 0};
    ClientToScreen(board, &origin);
    HDC dc = GetDC(nullptr);
    for (int sq = 1; sq <= 50; ++sq) pieces += read_square(dc, origin.x, origin.y, sq, s, inverted);
    ReleaseDC(nullptr, dc);
    return pieces;
}

std::string board_pattern(const std::string& text) {
    std::string out;
    for (char c : text)
        if (strchr("bBwW-", c)) out += c;
    return out;
}

// --- registry ----------------------------------------------------------------

bool read_value(const std::string& name, std::vector<unsigned char>& data) {
    HKEY key;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, REGISTRY_KEY, 0, KEY_READ, &key) != ERROR_SUCCESS) return fail("no registry key");
    DWORD size = 0, type = 0;
    LONG rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, nullptr, &size);
    data.assign(size, 0);
    if (rc == ERROR_SUCCESS && size) rc = RegQueryValueExA(key, name.c_str(), nullptr, &type, data.data(), &size);
    RegCloseKey(key);
    if (rc != ERROR_SUCCESS) return fail("no registry value " + name);
    if (type != REG_BINARY) return fail("registry value " + name + " is not binary");
    return true;
}

bool write_value(const std::string& name, const std::vector<unsigned char>& data) {
    HKEY key;
    if (RegCreateKeyExA(HKEY_CURRENT_USER, REGISTRY_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) != ERROR_SUCCESS)
        return fail("cannot create the registry key");
    LONG rc = RegSetValueExA(key, name.c_str(), 0, REG_BINARY, data.data(), (DWORD)data.size());
    RegCloseKey(key);
    return rc == ERROR_SUCCESS ? true : fail("cannot write " + name);
}

// --- files -------------------------------------------------------------------

bool read_file(const std::string& path, std::string& text) {
    std::ifstream in(expand_path(path), std::ios::binary);
    if (!in) return false;
    std::stringstream s;
    s << in.rdbuf();
    text = s.str();
    return true;
}

std::string windows_path_of_unix(const std::string& unix_path) {
    std::string out = "Z:";
    for (char c : unix_path) out += c == '/' ? '\\' : c;
    return out;
}

// The screenshot comes from the X server the program draws on, with
// imagemagick's import; Wine starts the Unix program but cannot wait for it,
// so the picture is written under a temporary name and then renamed.
// The screen copied into a bitmap file at once, without waiting for another
// process to start: for what the program shows only for a moment.
bool write_screen_bitmap(const std::string& path) {
    int w = GetSystemMetrics(SM_CXSCREEN), h = GetSystemMetrics(SM_CYSCREEN);
    HDC screen = GetDC(nullptr);
    HDC memory = CreateCompatibleDC(screen);
    BITMAPINFO info = {};
    info.bmiHeader.biSize = sizeof info.bmiHeader;
    info.bmiHeader.biWidth = w;
    info.bmiHeader.biHeight = h;
    info.bmiHeader.biPlanes = 1;
    info.bmiHeader.biBitCount = 24;
    info.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    HBITMAP bitmap = CreateDIBSection(screen, &info, DIB_RGB_COLORS, &bits, nullptr, 0);
    bool ok = false;
    if (bitmap) {
        HGDIOBJ old = SelectObject(memory, bitmap);
        ok = BitBlt(memory, 0, 0, w, h, screen, 0, 0, SRCCOPY) != 0;
        GdiFlush();
        DWORD size = (DWORD)(((w * 3 + 3) & ~3) * h);
        BITMAPFILEHEADER file = {};
        file.bfType = 0x4D42;
        file.bfOffBits = sizeof file + sizeof info.bmiHeader;
        file.bfSize = file.bfOffBits + size;
        std::ofstream out(path, std::ios::binary);
        out.write((const char*)&file, sizeof file);
        out.write((const char*)&info.bmiHeader, sizeof info.bmiHeader);
        out.write((const char*)bits, size);
        ok = ok && out.good();
        SelectObject(memory, old);
        DeleteObject(bitmap);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return ok;
}

bool run_unix_and_wait_for(const std::string& command, const std::string& windows_file) {
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return fail("cannot start " + command);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return wait_for(DEFAULT_TIMEOUT, [&] { return GetFileAttributesA(windows_file.c_str()) != INVALID_FILE_ATTRIBUTES; })
               ? true
               : fail("no file " + windows_file);
}

bool quick_screenshot(const std::string& name) {
    const char* folder = getenv("GUI_ARTIFACTS");
    const char* prefix = getenv("GUI_TEST_NAME");
    if (!folder || !*folder) {
        say("quick_shot " + name + " skipped (GUI_ARTIFACTS not set)");
        return true;
    }
    std::string file = std::string(folder) + "/" + (prefix ? std::string(prefix) + "-" : "") + name;
    DeleteFileA(windows_path_of_unix(file + ".png").c_str());
    if (!write_screen_bitmap(windows_path_of_unix(file + ".bmp"))) return fail("cannot copy the screen");
    if (!run_unix_and_wait_for("/bin/sh -c \"convert 'bmp:" + file + ".bmp' 'png:" + file + ".png.part' && mv '" + file +
                                   ".png.part' '" + file + ".png' && rm '" + file + ".bmp'\"",
                               windows_path_of_unix(file + ".png")))
        return false;
    say("shot " + file + ".png");
    return true;
}

bool screenshot(const std::string& name) {
    const char* folder = getenv("GUI_ARTIFACTS");
    const char* prefix = getenv("GUI_TEST_NAME");
    if (!folder || !*folder) {
        say("shot " + name + " skipped (GUI_ARTIFACTS not set)");
        return true;
    }
    std::string file = std::string(folder) + "/" + (prefix ? std::string(prefix) + "-" : "") + name + ".png";
    std::string final_path = windows_path_of_unix(file);
    DeleteFileA(final_path.c_str());
    std::string command = "/bin/sh -c \"import -window root 'png:" + file + ".part' && mv '" + file + ".part' '" + file + "'\"";
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi;
    std::vector<char> line(command.begin(), command.end());
    line.push_back('\0');
    if (!CreateProcessA(nullptr, line.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &pi))
        return fail("cannot start import");
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    if (!wait_for(DEFAULT_TIMEOUT, [&] { return GetFileAttributesA(final_path.c_str()) != INVALID_FILE_ATTRIBUTES; }))
        return fail("no screenshot " + file);
    say("shot " + file);
    return true;
}

// --- clipboard ---------------------------------------------------------------

// The program may hold the clipboard open for a moment (on a loaded machine
// seconds): opening is tried again for half a minute before it counts as
// failed.
bool open_clipboard() {
    return wait_for(30000, [] { return OpenClipboard(nullptr) != 0; });
}

bool read_clipboard(std::string& text) {
    text.clear();
    if (!open_clipboard()) return false;
    HANDLE data = GetClipboardData(CF_TEXT);
    const char* p = data ? (const char*)GlobalLock(data) : nullptr;
    if (p) {
        text = p;
        GlobalUnlock(data);
    }
    CloseClipboard();
    return p != nullptr;
}

bool cmd_set_clipboard(const std::vector<std::string>& w) {
    if (!open_clipboard()) return fail("cannot open the clipboard");
    EmptyClipboard();
    HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, w[1].size() + 1);
    bool ok = false;
    if (memory) {
        memcpy(GlobalLock(memory), w[1].c_str(), w[1].size() + 1);
        GlobalUnlock(memory);
        ok = SetClipboardData(CF_TEXT, memory) != nullptr;
        if (!ok) GlobalFree(memory);
    }
    CloseClipboard();
    return ok ? true : fail("cannot put the text on the clipboard");
}

std::map<std::string, std::string> kept_texts;

// how: 0 equal, 1 regex searched.
bool expect_clipboard(const std::string& want, int how, int ms) {
    std::string got;
    bool ok = wait_for(ms, [&] {
        if (!read_clipboard(got)) return false;
        return how == 0 ? got == want : std::regex_search(got, std::regex(want, std::regex::ECMAScript));
    });
    return ok ? true : fail("the clipboard holds \"" + escape_text(got) + "\"");
}

// --- commands ----------------------------------------------------------------

bool cmd_start(const std::vector<std::string>& w) {
    std::string line;
    for (size_t i = 2; i < w.size(); ++i) line += (i > 2 ? " \"" : "\"") + expand_path(w[i]) + "\"";
    std::vector<char> buffer(line.begin(), line.end());
    buffer.push_back('\0');
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    Program p = {};
    const std::string exe = expand_path(w[2]);
    if (!CreateProcessA(exe.c_str(), buffer.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &si, &p.info))
        return fail("cannot start " + w[2] + " (error " + std::to_string(GetLastError()) + ")");
    p.started = last_start = GetTickCount64();
    programs[w[1]] = p;
    return true;
}

// A started program inherits the driver's affinity, so narrowing the driver's
// narrows every program it starts after.
bool cmd_processors(const std::vector<std::string>& w) {
    DWORD_PTR process = 0, system = 0;
    if (!GetProcessAffinityMask(GetCurrentProcess(), &process, &system)) return fail("no affinity mask");
    const int want = number(w[1]);
    DWORD_PTR mask = 0;
    int n = 0;
    for (DWORD_PTR rest = process; rest && n < want; rest &= rest - 1, ++n) mask |= rest & (~rest + 1);
    if (n < want) return fail("only " + std::to_string(n) + " processors to run on");
    if (!SetProcessAffinityMask(GetCurrentProcess(), mask))
        return fail("cannot narrow the affinity (error " + std::to_string(GetLastError()) + ")");
    return true;
}

bool cmd_expect_exit(const std::vector<std::string>& w) {
    auto it = programs.find(w[1]);
    if (it == programs.end()) return fail("no program " + w[1]);
    if (WaitForSingleObject(it->second.info.hProcess, (DWORD)timeout_arg(w, 3)) != WAIT_OBJECT_0)
        return fail(w[1] + " still runs");
    DWORD code = 0;
    GetExitCodeProcess(it->second.info.hProcess, &code);
    if ((int)code != number(w[2])) return fail(w[1] + " ended with " + std::to_string(code));
    say(w[1] + " ended after " + std::to_string(GetTickCount64() - it->second.started) + " ms");
    return true;
}

bool cmd_window(const std::vector<std::string>& w) {
    HWND found = nullptr;
    if (!wait_for(timeout_arg(w, 2), [&] { return (found = find_top(w[1], nullptr)) != nullptr; }))
        return fail("no window \"" + w[1] + "\"");
    ULONGLONG seen = GetTickCount64();
    DWORD_PTR unused;
    // A program still starting (reading its weights on a loaded machine) may
    // not look at its messages for seconds, which SMTO_ABORTIFHUNG takes for
    // hung at once: it is asked again until the default time-out is up.
    if (!wait_for(DEFAULT_TIMEOUT, [&] { return SendMessageTimeoutA(found, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 1000, &unused) != 0; }))
        return fail("window does not answer");
    ULONGLONG answered = GetTickCount64();
    main_window = current_window = found;
    if (last_start) {
        char times[128];
        snprintf(times, sizeof times, "window found %llu ms, responsive %llu ms after the last start",
                 seen - last_start, answered - last_start);
        say(times);
        last_start = 0;
    }
    return true;
}

bool cmd_expect_title(const std::vector<std::string>& w) {
    if (!need_main()) return false;
    std::string got;
    // Without a time-out the title is read once, as before.
    const int ms = w.size() > 2 ? timeout_arg(w, 2) : 0;
    return wait_for(ms, [&] { return (got = window_text(main_window)) == w[1]; })
               ? true
               : fail("title is \"" + escape_text(got) + "\"");
}

bool cmd_expect_gone(const std::vector<std::string>& w) {
    return wait_for(timeout_arg(w, 2), [&] { return find_top(w[1], nullptr) == nullptr; })
               ? true
               : fail("window \"" + w[1] + "\" is still there");
}

bool cmd_command(const std::vector<std::string>& w) {
    if (!need_main()) return false;
    PostMessageA(main_window, WM_COMMAND, MAKEWPARAM(number(w[1]), 0), 0);
    return true;
}

bool cmd_close(const std::vector<std::string>&) {
    if (!need_main()) return false;
    PostMessageA(main_window, WM_CLOSE, 0, 0);
    return true;
}

bool cmd_text(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    say("text " + w[1] + " \"" + escape_text(window_text(child)) + "\"");
    return true;
}

// Menu expectations wait too: a posted command may not have been handled when
// the probe's sent message arrives.
bool cmd_expect_menu_text(const std::vector<std::string>& w) {
    MenuProbeRecord answer = {};
    bool asked = true;
    bool ok = wait_for(timeout_arg(w, 3), [&] {
        asked = ask_menu(number(w[1]), &answer);
        return !asked || (answer.state != (UINT)-1 && w[2] == answer.text);
    });
    if (!asked) return false;
    if (ok) return true;
    if (answer.state == (UINT)-1) return fail("no menu item " + w[1]);
    return fail("menu item " + w[1] + " reads \"" + escape_text(answer.text) + "\"");
}

bool cmd_expect_menu_flag(const std::vector<std::string>& w, UINT flag, bool set_means_yes) {
    UINT state = 0;
    bool asked = true;
    bool ok = wait_for(timeout_arg(w, 3), [&] {
        asked = menu_state(number(w[1]), &state);
        if (!asked || state == (UINT)-1) return true;
        bool yes = (state & flag) ? set_means_yes : !set_means_yes;
        return yes == (number(w[2]) != 0);
    });
    if (!asked) return false;
    if (state == (UINT)-1) return fail("no menu item " + w[1]);
    return ok ? true : fail("menu item " + w[1] + " state " + std::to_string(state));
}

bool cmd_expect_menu_missing(const std::vector<std::string>& w) {
    UINT state = 0;
    bool asked = true;
    bool ok = wait_for(timeout_arg(w, 2), [&] { return !(asked = menu_state(number(w[1]), &state)) || state == (UINT)-1; });
    if (!asked) return false;
    return ok ? true : fail("menu item " + w[1] + " exists");
}

bool cmd_click(const std::vector<std::string>& w) {
    HWND board;
    if (!child_or_fail(w[1], &board)) return false;
    int square = number(w[2]);
    if (square < 1 || square > 50) return fail("no square " + w[2]);
    int s = square_size_of(board);
    int x, y;
    square_origin(square, s, board_inverted(), &x, &y);
    LPARAM at = MAKELPARAM(x + s / 2, y + s / 2);
    bool right = w.size() > 3 && w[3] == "right";
    PostMessageA(board, right ? WM_RBUTTONDOWN : WM_LBUTTONDOWN, right ? MK_RBUTTON : MK_LBUTTON, at);
    PostMessageA(board, right ? WM_RBUTTONUP : WM_LBUTTONUP, 0, at);
    // Clicks that arrive before the last one was handled would be seen as a
    // double click by nothing, but the next command must see its effect.
    DWORD_PTR unused;
    SendMessageTimeoutA(board, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 10000, &unused);
    return true;
}

bool cmd_click_move(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[2], &child)) return false;
    std::smatch found;
    std::string text;
    std::regex pattern(w[3], std::regex::ECMAScript);
    if (!wait_for(timeout_arg(w, 4), [&] { return std::regex_search(text = window_text(child), found, pattern); }))
        return fail("text of " + w[2] + " is \"" + escape_text(text) + "\"");
    std::string move = found.size() > 1 ? found[1].str() : found[0].str();
    size_t cut = move.find_first_of("-x");
    if (cut == std::string::npos) return fail("no move in \"" + move + "\"");
    size_t last = move.find_last_of("-x");
    say("move " + move);
    return cmd_click({"click", w[1], move.substr(0, cut)}) && cmd_click({"click", w[1], move.substr(last + 1)});
}

bool cmd_expect_board(const std::vector<std::string>& w) {
    HWND board;
    if (!child_or_fail(w[1], &board)) return false;
    if (asset_folder.empty()) return fail("no asset folder (use assets FOLDER)");
    if (!load_piece_references(asset_folder)) return fail("cannot load the board bitmaps");
    std::string want = board_pattern(w[2]);
    if (want.size() != 50) return fail("a board needs 50 squares");
    std::string got;
    bool inverted = board_inverted();
    if (!wait_for(timeout_arg(w, 3), [&] { return (got = read_board(board, inverted)) == want; }))
        return fail("board shows " + got);
    return true;
}

bool cmd_resize(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    SetWindowPos(child, nullptr, 0, 0, number(w[2]), number(w[3]), SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    return true;
}

bool cmd_expect_client_size(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    RECT r = {};
    if (!wait_for(timeout_arg(w, 4), [&] {
            GetClientRect(child, &r);
            return r.right == number(w[2]) && r.bottom == number(w[3]);
        }))
        return fail("client size " + std::to_string(r.right) + "x" + std::to_string(r.bottom));
    return true;
}

// A font handle is the program's own, so the width of a message box's text
// is measured in the font that message boxes use: the system's message font.
// Lines end at line feeds, carriage returns dropped.
int widest_message_line(const std::string& text, std::string* widest) {
    NONCLIENTMETRICSA metrics = {};
    metrics.cbSize = sizeof metrics;
    if (!SystemParametersInfoA(SPI_GETNONCLIENTMETRICS, sizeof metrics, &metrics, 0)) return -1;
    HFONT font = CreateFontIndirectA(&metrics.lfMessageFont);
    HDC dc = GetDC(nullptr);
    HGDIOBJ old = SelectObject(dc, font);
    int most = 0;
    std::stringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        SIZE size = {};
        GetTextExtentPoint32A(dc, line.c_str(), (int)line.size(), &size);
        if (size.cx > most) {
            most = size.cx;
            *widest = line;
        }
    }
    SelectObject(dc, old);
    ReleaseDC(nullptr, dc);
    DeleteObject(font);
    return most;
}

bool cmd_expect_lines_fit(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    std::string widest;
    int width = 0;
    RECT r = {};
    if (wait_for(timeout_arg(w, 2), [&] {
            GetClientRect(child, &r);
            width = widest_message_line(window_text(child), &widest);
            return width >= 0 && width <= r.right;
        }))
        return true;
    return fail("the line \"" + escape_text(widest) + "\" is " + std::to_string(width) +
                " pixels wide, the client area of " + w[1] + " " + std::to_string(r.right));
}

// A rich edit control's lines as it wraps them: line N - 1 ends where line
// N begins, or one line's height (the step from line 0 to line 1) below its
// own top. The index form of EM_POSFROMCHAR needs no pointer into the
// program.
bool cmd_expect_lines_shown(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    const bool all = w[2] == "all";
    int want = all ? 2 : number(w[2]);
    if (want < 2) return fail("expect_lines_shown counts 2 lines or more");
    auto send = [&](UINT message, WPARAM wparam) {
        DWORD_PTR result = 0;
        SendMessageTimeoutA(child, message, wparam, 0, SMTO_ABORTIFHUNG, 5000, &result);
        return (LRESULT)result;
    };
    auto line_top = [&](int line) { return (int)(short)HIWORD(send(EM_POSFROMCHAR, send(EM_LINEINDEX, line))); };
    int lines = 0, bottom = 0;
    RECT r = {};
    if (wait_for(timeout_arg(w, 3), [&] {
            lines = (int)send(EM_GETLINECOUNT, 0);
            if (all) want = std::max(2, lines - (send(EM_LINELENGTH, send(EM_LINEINDEX, lines - 1)) == 0 ? 1 : 0));
            if (lines < want) return false;
            bottom = lines > want ? line_top(want) : line_top(want - 1) + line_top(1) - line_top(0);
            GetClientRect(child, &r);
            return line_top(0) >= 0 && bottom <= r.bottom;
        })) {
        if (all)
            say("  " + std::to_string(want) + " lines of " + std::to_string(line_top(1) - line_top(0)) +
                " pixels shown, ending at " + std::to_string(bottom) + " in a client area of " +
                std::to_string(r.bottom));
        return true;
    }
    if (lines < want) return fail(w[1] + " has " + std::to_string(lines) + " lines");
    return fail("line " + std::to_string(want) + " of " + w[1] + " ends at " + std::to_string(bottom) +
                " (lines of " + std::to_string(line_top(1) - line_top(0)) + " pixels from " +
                std::to_string(line_top(0)) + "), its client area at " + std::to_string(r.bottom));
}

// The window, or its child, lies whole on the work area of its monitor: a
// box taller than the screen is placed partly above or below it.
bool cmd_expect_on_screen(const std::vector<std::string>& w) {
    HWND window;
    if (!child_or_fail(w[1], &window)) return false;
    RECT r = {};
    MONITORINFO monitor = {};
    monitor.cbSize = sizeof monitor;
    if (wait_for(timeout_arg(w, 2), [&] {
            GetWindowRect(window, &r);
            if (!GetMonitorInfoA(MonitorFromWindow(window, MONITOR_DEFAULTTONEAREST), &monitor)) return false;
            const RECT& work = monitor.rcWork;
            return r.left >= work.left && r.top >= work.top && r.right <= work.right && r.bottom <= work.bottom;
        }))
        return true;
    const RECT& work = monitor.rcWork;
    return fail((w[1].empty() ? std::string("the window") : w[1]) + " lies at (" + std::to_string(r.left) + ", " +
                std::to_string(r.top) + ")-(" + std::to_string(r.right) + ", " + std::to_string(r.bottom) +
                "), the work area at (" + std::to_string(work.left) + ", " + std::to_string(work.top) + ")-(" +
                std::to_string(work.right) + ", " + std::to_string(work.bottom) + ")");
}

std::string dialog_message(HWND dialog) {
    std::string text;
    for (HWND c = GetWindow(dialog, GW_CHILD); c; c = GetWindow(c, GW_HWNDNEXT))
        if (_stricmp(class_name(c).c_str(), "Static") == 0 && text.empty()) text = window_text(c);
    return text;
}

bool cmd_dialog(const std::vector<std::string>& w, bool message_box) {
    HWND found = nullptr;
    int timeout = timeout_arg(w, message_box ? 3 : 2);
    if (!wait_for(timeout, [&] { return (found = find_top(w[1], "#32770")) != nullptr; }))
        return fail("no dialog \"" + w[1] + "\"");
    current_window = found;
    if (!message_box) return true;
    // The box the last press closed may still be there on a loaded machine,
    // with the same caption: the one that says the text is the one.
    std::string got;
    if (!wait_for(DEFAULT_TIMEOUT, [&] {
            for (HWND box : find_tops(w[1], "#32770"))
                if ((got = dialog_message(box)) == w[2]) {
                    current_window = box;
                    return true;
                }
            return false;
        }))
        return fail("message box says \"" + escape_text(got) + "\"");
    return true;
}

std::string without_mnemonic(const std::string& text) {
    std::string out;
    for (char c : text)
        if (c != '&') out += c;
    return out;
}

bool cmd_press(const std::vector<std::string>& w) {
    if (!current_window || !IsWindow(current_window)) return fail("no dialog");
    HWND button = nullptr;
    for (HWND c = GetWindow(current_window, GW_CHILD); c && !button; c = GetWindow(c, GW_HWNDNEXT)) {
        bool by_id = strspn(w[1].c_str(), "0123456789") == w[1].size();
        if (by_id ? GetDlgCtrlID(c) == number(w[1]) : without_mnemonic(window_text(c)) == w[1]) button = c;
    }
    if (!button) return fail("no button " + w[1]);
    PostMessageA(current_window, WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(button), BN_CLICKED), (LPARAM)button);
    current_window = main_window;
    return true;
}

bool cmd_set_text(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    DWORD_PTR unused;
    std::string text = expand_path(w[2]);
    SendMessageTimeoutA(child, WM_SETTEXT, 0, (LPARAM)text.c_str(), SMTO_ABORTIFHUNG, 5000, &unused);
    return true;
}

// Only the selection changes: the dialog is told nothing, as when its
// procedure selects an entry itself.
bool cmd_select(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    char name[64] = "";
    GetClassNameA(child, name, sizeof name);
    UINT message = _stricmp(name, "ComboBox") == 0 ? CB_SETCURSEL : LB_SETCURSEL;
    DWORD_PTR result;
    SendMessageTimeoutA(child, message, (WPARAM)number(w[2]), 0, SMTO_ABORTIFHUNG, 5000, &result);
    return (int)result == number(w[2]) ? true : fail("no entry " + w[2] + " in " + w[1]);
}

bool cmd_check(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    DWORD_PTR unused;
    SendMessageTimeoutA(child, BM_SETCHECK, number(w[2]) ? BST_CHECKED : BST_UNCHECKED, 0, SMTO_ABORTIFHUNG, 5000, &unused);
    SendMessageTimeoutA(GetParent(child), WM_COMMAND, MAKEWPARAM(GetDlgCtrlID(child), BN_CLICKED), (LPARAM)child,
                        SMTO_ABORTIFHUNG, 5000, &unused);
    return true;
}

bool cmd_reg_delete(const std::vector<std::string>&) {
    LONG rc = RegDeleteTreeA(HKEY_CURRENT_USER, REGISTRY_KEY);
    return rc == ERROR_SUCCESS || rc == ERROR_FILE_NOT_FOUND ? true : fail("cannot delete the registry key");
}

bool cmd_expect_reg_size(const std::vector<std::string>& w) {
    std::vector<unsigned char> data;
    if (!read_value(w[1], data)) return false;
    return (int)data.size() == number(w[2]) ? true : fail(w[1] + " holds " + std::to_string(data.size()) + " bytes");
}

bool cmd_expect_reg_checksum(const std::vector<std::string>& w) {
    std::vector<unsigned char> data;
    if (!read_value(w[1], data)) return false;
    if (data.size() < 4) return fail(w[1] + " is too short");
    return record_checksum_ok(data.data(), (u32)data.size()) ? true : fail(w[1] + " has a wrong checksum");
}

bool cmd_reg_poke(const std::vector<std::string>& w) {
    std::vector<unsigned char> data;
    if (!read_value(w[1], data)) return false;
    size_t at = (size_t)number(w[2]);
    const std::string& hex = w[3];
    if (hex.size() % 2 || at + hex.size() / 2 > data.size()) return fail("bytes do not fit");
    for (size_t i = 0; i < hex.size() / 2; ++i) data[at + i] = (unsigned char)strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16);
    if (w.size() > 4 && w[4] == "checksum") set_record_checksum(data.data(), (u32)data.size());
    return write_value(w[1], data);
}

bool cmd_expect_reg_u32(const std::vector<std::string>& w) {
    std::vector<unsigned char> data;
    if (!read_value(w[1], data)) return false;
    size_t at = (size_t)number(w[2]);
    if (at + 4 > data.size()) return fail("offset beyond the value");
    u32 v;
    memcpy(&v, &data[at], 4);
    return (long long)v == (long long)strtoll(w[3].c_str(), nullptr, 0) ? true : fail(w[1] + " holds " + std::to_string(v));
}

bool cmd_delete_file(const std::vector<std::string>& w) {
    std::string path = expand_path(w[1]);
    return DeleteFileA(path.c_str()) || GetLastError() == ERROR_FILE_NOT_FOUND ? true : fail("cannot delete " + path);
}

bool cmd_resize_file(const std::vector<std::string>& w) {
    std::string path = expand_path(w[1]);
    HANDLE f = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (f == INVALID_HANDLE_VALUE) return fail("cannot open " + path);
    LARGE_INTEGER size;
    size.QuadPart = _strtoi64(w[2].c_str(), nullptr, 0);
    bool ok = SetFilePointerEx(f, size, nullptr, FILE_BEGIN) && SetEndOfFile(f);
    CloseHandle(f);
    return ok ? true : fail("cannot resize " + path);
}

bool cmd_xor_file(const std::vector<std::string>& w) {
    std::string path = expand_path(w[1]);
    const std::string& hex = w[3];
    if (hex.empty() || hex.size() % 2) return fail("HEXBYTES needs two digits a byte");
    HANDLE f = CreateFileA(path.c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (f == INVALID_HANDLE_VALUE) return fail("cannot open " + path);
    LARGE_INTEGER at;
    at.QuadPart = _strtoi64(w[2].c_str(), nullptr, 0);
    std::string bytes(hex.size() / 2, '\0');
    DWORD done = 0;
    bool ok = SetFilePointerEx(f, at, nullptr, FILE_BEGIN) &&
              ReadFile(f, bytes.data(), (DWORD)bytes.size(), &done, nullptr) && done == bytes.size();
    for (size_t i = 0; ok && i < bytes.size(); ++i) bytes[i] ^= (char)strtol(hex.substr(2 * i, 2).c_str(), nullptr, 16);
    ok = ok && SetFilePointerEx(f, at, nullptr, FILE_BEGIN) &&
         WriteFile(f, bytes.data(), (DWORD)bytes.size(), &done, nullptr) && done == bytes.size();
    CloseHandle(f);
    return ok ? true : fail("cannot change the bytes at " + w[2] + " of " + path);
}

bool cmd_print_file(const std::vector<std::string>& w) {
    std::string text;
    if (!read_file(w[1], text)) return fail("cannot read " + w[1]);
    say(text);
    return true;
}

bool cmd_expect_file_contains(const std::vector<std::string>& w) {
    std::string text;
    if (!wait_for(timeout_arg(w, 3), [&] { return read_file(w[1], text) && text.find(w[2]) != std::string::npos; }))
        return fail(w[1] + " does not hold \"" + escape_text(w[2]) + "\"");
    return true;
}

// The copies of a line that the log writes a few times and then counts: how
// many there are, written and counted, and in how many count lines. A run of
// copies that the program wrote with a pause between (as a loaded machine
// may make it) is counted in a line of its own, so only the sum is certain.
struct LineCopies {
    long long copies = 0, written = 0, count_lines = 0;
};

LineCopies copies_of(const std::string& text, const std::string& line) {
    LineCopies c;
    std::stringstream lines(text);
    std::string l;
    while (std::getline(lines, l)) {
        if (!l.empty() && l.back() == '\r') l.pop_back();
        long long k = 0;
        char unit[8] = "";
        int skip = 0;
        if (l == line) {
            ++c.copies;
            ++c.written;
        } else if (sscanf(l.c_str(), "(%lld more %7[a-z])%n", &k, unit, &skip) == 2 && skip > 0 &&
                   l.compare((size_t)skip, std::string::npos, " " + line) == 0) {
            c.copies += k;
            ++c.count_lines;
        }
    }
    return c;
}

bool cmd_expect_file_copies(const std::vector<std::string>& w) {
    const long long want = strtoll(w[3].c_str(), nullptr, 0), written_at_most = strtoll(w[4].c_str(), nullptr, 0);
    std::string text;
    LineCopies c;
    if (!wait_for(timeout_arg(w, 5), [&] { return read_file(w[1], text) && (c = copies_of(text, w[2])).copies == want; }))
        return fail(w[1] + " holds " + std::to_string(c.copies) + " copies of \"" + escape_text(w[2]) + "\", not " + w[3]);
    say(std::to_string(c.copies) + " copies: " + std::to_string(c.written) + " written, the others counted in " +
        std::to_string(c.count_lines) + " lines");
    return c.written <= written_at_most ? true : fail("more than " + w[4] + " copies written as they are");
}

// Each prefix starts a line, and the lines come in the order given.
bool cmd_expect_file_order(const std::vector<std::string>& w) {
    std::string text;
    if (!read_file(w[1], text)) return fail("cannot read " + w[1]);
    std::stringstream lines(text);
    std::string line;
    size_t next = 2;
    while (next < w.size() && std::getline(lines, line))
        if (line.rfind(w[next], 0) == 0) ++next;
    return next == w.size() ? true : fail(w[1] + " has no line \"" + escape_text(w[next]) + "\" in its place");
}

// --- threads -----------------------------------------------------------------

ULONGLONG filetime_units(const FILETIME& t) { return ((ULONGLONG)t.dwHighDateTime << 32) | t.dwLowDateTime; }

// The processor time, user and kernel in 100 ns units, of each thread of a
// process by thread id. Under Wine it comes from the Linux thread's own
// counters, so it shows another process's threads as well.
std::map<DWORD, ULONGLONG> thread_times(DWORD process_id) {
    std::map<DWORD, ULONGLONG> times;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE) return times;
    THREADENTRY32 entry = {};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != process_id) continue;
        HANDLE thread = OpenThread(THREAD_QUERY_LIMITED_INFORMATION, FALSE, entry.th32ThreadID);
        if (!thread) continue;
        FILETIME created, ended, kernel, user;
        if (GetThreadTimes(thread, &created, &ended, &kernel, &user))
            times[entry.th32ThreadID] = filetime_units(kernel) + filetime_units(user);
        CloseHandle(thread);
    }
    CloseHandle(snapshot);
    return times;
}

// What each thread used since `before`; a thread that began meanwhile
// counts with all of its time, also one that took the id of a thread that
// has ended (it has used less than the one before it).
std::map<DWORD, ULONGLONG> used_since(DWORD process_id, const std::map<DWORD, ULONGLONG>& before) {
    std::map<DWORD, ULONGLONG> used;
    for (const auto& [id, time] : thread_times(process_id)) {
        auto b = before.find(id);
        used[id] = b == before.end() || time < b->second ? time : time - b->second;
    }
    return used;
}

// The program's threads that work or look for work count as busy; one that
// waits on an event or a message queue uses next to nothing, and the window's
// thread, which handles the commands and the timer, is not counted. The
// window is one of processor time, not of the clock: it closes when the
// busiest thread has used MS of it, or when the threads stop working (the
// busiest gains no millisecond in a second), so that a machine whose cores
// are shared with other work gives the same count. No share of the busiest
// thread's time decides: a search thread that finds no work yields the
// processor, and with every core taken by other work it got 20 ms where the
// busiest got 1,000. A thread parked on its event uses none at all, so 2 ms
// tells a thread that takes part in the search from one that does not.
const ULONGLONG BUSY_THREAD_MS = 2;

bool cmd_expect_busy_threads(const std::vector<std::string>& w) {
    auto it = programs.find(w[1]);
    if (it == programs.end()) return fail("no program " + w[1]);
    const DWORD process_id = GetProcessId(it->second.info.hProcess);
    const ULONGLONG ms = w.size() > 3 ? (ULONGLONG)number(w[3]) : 2000, unit_ms = 10000;
    const DWORD window_thread = main_window ? GetWindowThreadProcessId(main_window, nullptr) : 0;
    auto busiest = [&](const std::map<DWORD, ULONGLONG>& used) {
        ULONGLONG most = 0;
        for (const auto& [id, u] : used)
            if (id != window_thread && u > most) most = u;
        return most;
    };
    // A command that starts a search may wait behind other work of the
    // program's window thread: the window opens once a thread has worked for
    // a quarter of a tenth of a second.
    const std::map<DWORD, ULONGLONG> asked = thread_times(process_id);
    if (!wait_for(DEFAULT_TIMEOUT, [&] { return busiest(used_since(process_id, asked)) >= 25 * unit_ms; }))
        return fail("no thread of " + w[1] + " began to work");
    const std::map<DWORD, ULONGLONG> opened = thread_times(process_id);
    std::map<DWORD, ULONGLONG> used;
    ULONGLONG last_work = GetTickCount64(), seen = 0;
    wait_for(DEFAULT_TIMEOUT, [&] {
        used = used_since(process_id, opened);
        const ULONGLONG most = busiest(used);
        if (most >= seen + unit_ms) {
            seen = most;
            last_work = GetTickCount64();
        }
        return most >= ms * unit_ms || GetTickCount64() - last_work >= 1000;
    });
    const ULONGLONG most = busiest(used);
    int busy = 0;
    std::string shares;
    for (const auto& [id, u] : used) {
        if (id == window_thread) {
            shares += " (window " + std::to_string(u / unit_ms) + ")";
            continue;
        }
        if (u >= BUSY_THREAD_MS * unit_ms) ++busy;
        shares += " " + std::to_string(u / unit_ms);
    }
    say("busy threads " + std::to_string(busy) + " of " + std::to_string(used.size()) + ", ms of processor time each:" +
        shares);
    if (most < 10 * unit_ms) return fail("no thread of " + w[1] + " was busy");
    // The program makes no more search threads than the processors it may
    // run on.
    SYSTEM_INFO system;
    GetSystemInfo(&system);
    int usable = (int)system.dwNumberOfProcessors;
    DWORD_PTR process_mask = 0, system_mask = 0;
    if (GetProcessAffinityMask(it->second.info.hProcess, &process_mask, &system_mask) && process_mask)
        usable = __builtin_popcountll((unsigned long long)process_mask);
    int want = number(w[2]);
    if (want > usable) want = usable;
    return busy == want ? true : fail(std::to_string(busy) + " busy threads, not " + std::to_string(want));
}

bool cmd_expect_ink(const std::vector<std::string>& w) {
    HWND child;
    if (!child_or_fail(w[1], &child)) return false;
    const int top = number(w[2]), bottom = number(w[3]), least = number(w[4]);
    int ink = 0;
    if (wait_for(timeout_arg(w, 5), [&] { return (ink = ink_pixels(child, top, bottom)) >= least; })) return true;
    return fail(w[1] + " shows " + std::to_string(ink) + " pixels of ink in rows " + w[2] + "% to " + w[3] + "%");
}

// From the system's table of TCP end points: waiting for a peer that
// listens must not connect to it, which the peer would take for the program.
bool port_listened_on(int port) {
    ULONG size = 0;
    GetTcpTable(nullptr, &size, FALSE);
    std::vector<unsigned char> buffer(size + 4096);
    size = (ULONG)buffer.size();
    if (GetTcpTable((PMIB_TCPTABLE)buffer.data(), &size, FALSE) != NO_ERROR) return false;
    const MIB_TCPTABLE* table = (const MIB_TCPTABLE*)buffer.data();
    for (DWORD i = 0; i < table->dwNumEntries; ++i)
        if (table->table[i].dwState == MIB_TCP_STATE_LISTEN && ntohs((u_short)table->table[i].dwLocalPort) == port)
            return true;
    return false;
}

OsSocket held_port = OS_NO_SOCKET;
HANDLE held_file = INVALID_HANDLE_VALUE;

// The registry is written by commands that were posted: its expectations
// are tried again until the default time-out passes.
bool retrying(const std::vector<std::string>& w, bool (*check)(const std::vector<std::string>&)) {
    return wait_for(DEFAULT_TIMEOUT, [&] { return check(w); });
}

struct Command {
    const char* name;
    size_t min_words;
    bool (*run)(const std::vector<std::string>&);
};

const Command commands[] = {
    {"start", 3, cmd_start},
    {"processors", 2, cmd_processors},
    {"expect_exit", 3, cmd_expect_exit},
    {"kill", 2, [](const std::vector<std::string>& w) {
         auto it = programs.find(w[1]);
         if (it == programs.end()) return fail("no program " + w[1]);
         TerminateProcess(it->second.info.hProcess, 99);
         return true;
     }},
    {"window", 2, cmd_window},
    {"back", 1, [](const std::vector<std::string>&) {
         current_window = main_window;
         return true;
     }},
    {"expect_title", 2, cmd_expect_title},
    {"expect_gone", 2, cmd_expect_gone},
    {"command", 2, cmd_command},
    {"close", 1, cmd_close},
    {"text", 2, cmd_text},
    {"expect_text", 3, [](const std::vector<std::string>& w) { return expect_child_text(w, 0); }},
    {"expect_text_prefix", 3, [](const std::vector<std::string>& w) { return expect_child_text(w, 1); }},
    {"expect_text_contains", 3, [](const std::vector<std::string>& w) { return expect_child_text(w, 2); }},
    {"expect_text_matches", 3, [](const std::vector<std::string>& w) { return expect_child_text(w, 3); }},
    {"expect_menu_text", 3, cmd_expect_menu_text},
    {"expect_menu_checked", 3, [](const std::vector<std::string>& w) { return cmd_expect_menu_flag(w, MF_CHECKED, true); }},
    {"expect_menu_enabled", 3, [](const std::vector<std::string>& w) { return cmd_expect_menu_flag(w, MF_GRAYED | MF_DISABLED, false); }},
    {"expect_menu_missing", 2, cmd_expect_menu_missing},
    {"click", 3, cmd_click},
    {"expect_board", 3, cmd_expect_board},
    {"click_move", 4, cmd_click_move},
    {"resize", 4, cmd_resize},
    {"expect_client_size", 4, cmd_expect_client_size},
    {"expect_lines_fit", 2, cmd_expect_lines_fit},
    {"expect_lines_shown", 3, cmd_expect_lines_shown},
    {"expect_on_screen", 2, cmd_expect_on_screen},
    {"expect_msgbox", 3, [](const std::vector<std::string>& w) { return cmd_dialog(w, true); }},
    {"dialog", 2, [](const std::vector<std::string>& w) { return cmd_dialog(w, false); }},
    {"press", 2, cmd_press},
    {"set_text", 3, cmd_set_text},
    {"select", 3, cmd_select},
    {"check", 3, cmd_check},
    {"reg_delete", 1, cmd_reg_delete},
    {"expect_reg_size", 3, [](const std::vector<std::string>& w) { return retrying(w, cmd_expect_reg_size); }},
    {"expect_reg_checksum", 2, [](const std::vector<std::string>& w) { return retrying(w, cmd_expect_reg_checksum); }},
    {"reg_poke", 4, cmd_reg_poke},
    {"expect_reg_u32", 4, [](const std::vector<std::string>& w) { return retrying(w, cmd_expect_reg_u32); }},
    {"delete_file", 2, cmd_delete_file},
    {"resize_file", 3, cmd_resize_file},
    {"xor_file", 4, cmd_xor_file},
    {"expect_enabled", 3, [](const std::vector<std::string>& w) {
         HWND child;
         if (!child_or_fail(w[1], &child)) return false;
         const bool want = number(w[2]) != 0;
         return wait_for(timeout_arg(w, 3), [&] { return (IsWindowEnabled(child) != 0) == want; })
                    ? true
                    : fail(w[1] + (want ? " stays disabled" : " stays enabled"));
     }},
    {"expect_busy_threads", 3, cmd_expect_busy_threads},
    {"expect_ink", 5, cmd_expect_ink},
    {"redraw", 2, [](const std::vector<std::string>& w) {
         HWND child;
         if (!child_or_fail(w[1], &child)) return false;
         const UINT how = RDW_INVALIDATE | RDW_ERASE | RDW_FRAME | RDW_ALLCHILDREN | RDW_UPDATENOW;
         return RedrawWindow(child, nullptr, nullptr, how) ? true : fail("cannot redraw " + w[1]);
     }},
    {"expect_listening", 2, [](const std::vector<std::string>& w) {
         return wait_for(timeout_arg(w, 2), [&] { return port_listened_on(number(w[1])); })
                    ? true
                    : fail("nobody listens on port " + w[1]);
     }},
    {"hold_port", 2, [](const std::vector<std::string>& w) {
         return os_tcp_listen((uint16_t)number(w[1]), &held_port, 1) == OS_SOCKET_OK ? true
                                                                                    : fail("cannot listen on " + w[1]);
     }},
    {"release_port", 1, [](const std::vector<std::string>&) {
         os_socket_close(&held_port);
         return true;
     }},
    {"hold_file", 2, [](const std::vector<std::string>& w) {
         held_file = CreateFileA(expand_path(w[1]).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                 FILE_ATTRIBUTE_NORMAL, nullptr);
         return held_file != INVALID_HANDLE_VALUE ? true
                                                  : fail("cannot open " + w[1] + " (error " +
                                                         std::to_string(GetLastError()) + ")");
     }},
    {"release_file", 1, [](const std::vector<std::string>&) {
         if (held_file != INVALID_HANDLE_VALUE) CloseHandle(held_file);
         held_file = INVALID_HANDLE_VALUE;
         return true;
     }},
    {"print_file", 2, cmd_print_file},
    {"write_file", 3, [](const std::vector<std::string>& w) {
         std::ofstream out(expand_path(w[1]), std::ios::binary);
         out << w[2];
         return out.good() ? true : fail("cannot write " + w[1]);
     }},
    {"expect_file_contains", 3, cmd_expect_file_contains},
    {"expect_file_order", 3, cmd_expect_file_order},
    {"expect_file_copies", 5, cmd_expect_file_copies},
    {"expect_file_matches", 3, [](const std::vector<std::string>& w) {
         std::string text;
         if (!read_file(w[1], text)) return fail("cannot read " + w[1]);
         return std::regex_search(text, std::regex(w[2], std::regex::ECMAScript | std::regex::multiline))
                    ? true
                    : fail(w[1] + " does not match " + w[2]);
     }},
    {"expect_file_lacks", 3, [](const std::vector<std::string>& w) {
         std::string text;
         if (!read_file(w[1], text)) return fail("cannot read " + w[1]);
         std::smatch found;
         if (!std::regex_search(text, found, std::regex(w[2], std::regex::ECMAScript | std::regex::multiline)))
             return true;
         return fail(w[1] + " holds \"" + escape_text(found.str().substr(0, 200)) + "\"");
     }},
    {"list_windows", 1, [](const std::vector<std::string>&) {
         EnumWindows(print_top, 0);
         return true;
     }},
    {"set_clipboard", 2, cmd_set_clipboard},
    {"expect_clipboard", 2, [](const std::vector<std::string>& w) { return expect_clipboard(w[1], 0, timeout_arg(w, 2)); }},
    {"expect_clipboard_matches", 2,
     [](const std::vector<std::string>& w) { return expect_clipboard(w[1], 1, timeout_arg(w, 2)); }},
    {"keep_clipboard", 2, [](const std::vector<std::string>& w) {
         std::string text;
         if (!read_clipboard(text)) return fail("no text on the clipboard");
         kept_texts[w[1]] = text;
         say("kept \"" + escape_text(text) + "\"");
         return true;
     }},
    {"expect_clipboard_kept", 2, [](const std::vector<std::string>& w) {
         auto it = kept_texts.find(w[1]);
         if (it == kept_texts.end()) return fail("nothing kept as " + w[1]);
         return expect_clipboard(it->second, 0, timeout_arg(w, 2));
     }},
    {"sleep", 2, [](const std::vector<std::string>& w) {
         Sleep((DWORD)number(w[1]));
         return true;
     }},
    {"shot", 2, [](const std::vector<std::string>& w) { return screenshot(w[1]); }},
    {"expect_busy", 1, [](const std::vector<std::string>& w) {
         if (!need_main()) return false;
         DWORD_PTR unused;
         return wait_for(timeout_arg(w, 1), [&] {
                    return !SendMessageTimeoutA(main_window, WM_NULL, 0, 0, SMTO_ABORTIFHUNG, 100, &unused);
                })
                    ? true
                    : fail("the program never stopped answering");
     }},
    {"quick_shot", 2, [](const std::vector<std::string>& w) { return quick_screenshot(w[1]); }},
    {"setenv", 3, [](const std::vector<std::string>& w) {
         return SetEnvironmentVariableA(w[1].c_str(), w[2].c_str()) ? true : fail("cannot set " + w[1]);
     }},
    {"assets", 2, [](const std::vector<std::string>& w) {
         asset_folder = w[1];
         return true;
     }},
};

bool run_line(const std::vector<std::string>& words) {
    for (const Command& c : commands) {
        if (words[0] != c.name) continue;
        if (words.size() < c.min_words) return fail("too few words");
        return c.run(words);
    }
    return fail("unknown command " + words[0]);
}

}  // namespace

int main(int argc, char** argv) {
    // Tells the test script that Wine started the driver: a failure after
    // this is the test's.
    if (const char* started = getenv("GUI_DRIVER_STARTED")) {
        if (FILE* f = fopen(started, "w")) fclose(f);
    }
    if (argc != 2) {
        fputs("usage: gui_driver SCRIPT\n", stderr);
        return 2;
    }
    std::ifstream script(argv[1]);
    if (!script) {
        fprintf(stderr, "cannot read %s\n", argv[1]);
        return 2;
    }
    if (const char* folder = getenv("GUI_ASSETS")) asset_folder = folder;
    std::string line;
    int number_of_line = 0;
    while (std::getline(script, line)) {
        ++number_of_line;
        std::vector<std::string> words;
        std::string error;
        if (!split_script_line(line, words, error)) {
            printf("FAIL line %d: %s\n", number_of_line, error.c_str());
            return 1;
        }
        if (words.empty()) continue;
        say("> " + line);
        const ULONGLONG began = GetTickCount64();
        const bool ok = run_line(words);
        const ULONGLONG took = GetTickCount64() - began;
        if (took >= 100) say("  took " + std::to_string(took) + " ms");
        if (!ok) {
            printf("FAIL line %d: %s\n", number_of_line, failure.c_str());
            fflush(stdout);
            return 1;
        }
    }
    say("PASS");
    return 0;
}
