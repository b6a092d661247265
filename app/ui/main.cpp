// The program's entry: start-up in its fixed order, the start-up report in
// the program log, the poll timer and the message loop.
#include <windows.h>
#include <commctrl.h>
#include <objbase.h>

#include <cstdio>
#include <ctime>

#include "app/control/control_commands.h"
#include "app/control/dxp_flow.h"
#include "app/control/engine_options.h"
#include "app/control/game_clock.h"
#include "app/control/gui_mode.h"
#include "app/control/search_thread.h"
#include "app/game/game_history.h"
#include "app/game/game_state.h"
#include "app/game/move_entry.h"
#include "app/lang/builtin_strings.h"
#include "app/lang/languages.h"
#include "app/paths/paths.h"
#include "app/res/resource.h"
#include "app/settings/settings.h"
#include "app/ui/board_window.h"
#include "app/ui/frame.h"
#include "app/ui/frame_windows.h"
#include "app/ui/menus.h"
#include "app/ui/panes.h"
#include "app/ui/window_hooks.h"
#include "base/log.h"
#include "base/text.h"
#include "engine/egdb_state.h"
#include "engine/engine_init.h"
#include "os/memory.h"
#include "os/shell.h"

// Returns 0 so that WinMain can end with it directly, as is usual when a program stops before its
// message loop.
static int startup_failure(const char* text) {
    MessageBoxA(nullptr, text, "Error!", MB_OK | MB_ICONEXCLAMATION);
    return 0;
}

static void write_startup_report(const char* program_file) {
    // One buffer serves every line: room for a path and its label, with snprintf cutting what is
    // longer.
    char line[PATH_NAME_SIZE + 128];
    time_t now = time(nullptr);
    struct tm local;
    localtime_s(&local, &now);
    strftime(line, sizeof line, "%a %b %d %H:%M:%S %Y\n", &local);
    log_string(line);
    snprintf(line, sizeof line, "engine: %s\n", app_title);
    log_string(line);
    snprintf(line, sizeof line, "program filename: %s\n", program_file);
    log_string(line);
    snprintf(line, sizeof line, "program path: %s\n", program_path);
    log_string(line);
    snprintf(line, sizeof line, "program data path: %s\n", program_data_path);
    log_string(line);
    snprintf(line, sizeof line, "search threads: %d\n", (int)settings.search_threads);
    log_string(line);
    OsMemoryStatus m;
    os_memory_status(&m);
    // Sizes are logged in whole units of 1,048,576 bytes, the remainder dropped: 8,589,934,592
    // bytes gives 8192.
    const unsigned long long mb = 1ull << 20;
    snprintf(line, sizeof line, "percent of memory in use: %ld\n", (long)m.percent_in_use);
    log_string(line);
    // Each format must hold exactly one conversion of the type the loop passes: a long long here,
    // an int in the two tables further down.
    const struct {
        const char* format;
        uint64_t bytes;
    } figures[] = {
        {"total Mbytes of physical memory: %lld\n", m.total_physical},
        {"free Mbytes of physical memory: %lld\n", m.free_physical},
        {"total Mbytes of paging file: %lld\n", m.total_paging},
        {"free Mbytes of paging file: %lld\n", m.free_paging},
        {"total Mbytes of virtual memory: %lld\n", m.total_virtual},
        {"free Mbytes of virtual memory: %lld\n", m.free_virtual},
    };
    for (const auto& f : figures) {
        snprintf(line, sizeof line, f.format, (long long)(f.bytes / mb));
        log_string(line);
    }
    // The integer settings are split into two tables because the WLD directory, a string, is
    // logged between them; merging them would change the order of the report.
    const struct {
        const char* format;
        int value;
    } numbers[] = {
        {"hashtable size: %d\n", (int)settings.hashtable_mb},
        {"WLD enable: %d\n", (int)settings.wld_enable},
    };
    for (const auto& n : numbers) {
        snprintf(line, sizeof line, n.format, n.value);
        log_string(line);
    }
    snprintf(line, sizeof line, "WLD directory: %s\n", settings.wld_dir);
    log_string(line);
    const struct {
        const char* format;
        int value;
    } more[] = {
        {"WLD memory: %d\n", (int)settings.wld_cache_mb},
        {"WLD max pieces: %d\n", settings.wld_maxpieces},
        {"WLD max kings 1 side 8 pieces: %d\n", settings.wld_maxkings_8pcs},
        {"WLD parallel init: %d\n", (int)settings.wld_parallel_init},
        {"MTC enable: %d\n", (int)settings.mtc_enable},
    };
    for (const auto& n : more) {
        snprintf(line, sizeof line, n.format, n.value);
        log_string(line);
    }
    snprintf(line, sizeof line, "MTC directory: %s\n", settings.mtc_dir);
    log_string(line);
}

// Gives path_exists the int result that the settings environment's function pointer is assigned
// from.
static int path_exists_for_settings(const char* path) { return path_exists(path) ? 1 : 0; }

static bool register_frame_class() {
    WNDCLASSEXA wc = {};
    wc.cbSize = sizeof wc;
    wc.lpfnWndProc = main_wnd_proc;
    wc.hInstance = app_instance;
    wc.hIcon = LoadIconA(app_instance, MAKEINTRESOURCEA(IDI_VELMORA));
    wc.hIconSm = wc.hIcon;
    wc.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    wc.hbrBackground = (HBRUSH)GetStockObject(DKGRAY_BRUSH);
    // The frame gets its menu from the class, since WinMain passes no menu to CreateWindowExA; the
    // menu updates all work on this one.
    wc.lpszMenuName = MAKEINTRESOURCEA(IDR_MAIN_MENU);
    // Must stay the same as the class name WinMain passes to CreateWindowExA, or the frame can't
    // be created.
    wc.lpszClassName = "myWindowClass";
    return RegisterClassExA(&wc) != 0;
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR command_line, int show_command) {
    // Set before anything else, as the window class, the frame and its children are all made with
    // this instance.
    app_instance = instance;
    char program_file[PATH_SIZE];
    init_program_path(program_file);
    init_dxp_server_mode(command_line);
    register_builtin_strings(builtin_strings, builtin_string_count);
    load_all_languages();
    set_text_source(load_translated_string);

    // Handed over before load_settings runs. A physical memory size of 0 means that it could not
    // be read, and memory_known then says so.
    SettingsEnvironment env = {};
    env.total_physical_bytes = os_total_physical_memory();
    env.memory_known = env.total_physical_bytes != 0;
    env.module_file_name = program_file;
    env.path_exists = path_exists_for_settings;
    set_settings_environment(env);
    // Only noted here: the reset itself moves and measures windows, so it waits until the frame
    // and its children exist.
    reset_layout_at_start = load_settings() != 0;
    keep_available_language();
    // Made before the frame, because WM_CREATE already gives this font to the status bar and the
    // panes.
    create_user_font();

    // Registers the toolbar and status bar classes, which the frame's WM_CREATE needs.
    INITCOMMONCONTROLSEX icc = {sizeof icc, ICC_BAR_CLASSES | ICC_WIN95_CLASSES};
    InitCommonControlsEx(&icc);
    CoInitialize(nullptr);
    // Neither library's handle is kept, so both stay loaded until the program ends. They must be
    // loaded before the panes create their rich edit controls.
    LoadLibraryA("Riched32.dll");
    // The class "RichEdit20A" is registered by this library, on Windows and
    // under Wine alike; the older one alone may not provide it.
    LoadLibraryA("Riched20.dll");

    init_paths_and_titles();
    set_log_file(log_file_name);
    set_egdb_log_file(egdb_log_name);
    ini_file_present = ini_file_exists() ? 1 : 0;

    if (!register_frame_class()) return startup_failure("Window Registration Failed!");
    const WindowPlacement& frame = settings.main_placement;
    // Only the size comes from the settings, while the system picks the position. WM_CREATE runs
    // within this call, so the toolbar, MDI client, board and panes have been set up when it
    // returns.
    HWND window = CreateWindowExA(0, "myWindowClass", app_title,
                                  WS_OVERLAPPEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS | WS_VISIBLE,
                                  CW_USEDEFAULT, CW_USEDEFAULT, frame.width, frame.height, nullptr, nullptr,
                                  instance, nullptr);
    if (!window) return startup_failure("Window Creation Failed!");
    main_window = window;
    install_window_hooks();

    HACCEL accelerators = LoadAcceleratorsA(instance, MAKEINTRESOURCEA(IDR_ACCELERATORS));
    // The game, mode and clock are set up before the first drawing below, which shows
    // current_position.
    new_game();
    set_gui_mode(NORMAL_MODE);
    set_time_per_move(settings.time_menu_id);
    update_sound_menu();
    highlight_clear();
    game_clock_control(CLOCK_RESET);

    ShowWindow(window, show_command);
    draw_board(current_position);
    UpdateWindow(window);
    // Comes after the window is shown and before the slower engine start.
    if (reset_layout_at_start) reset_window_layout();

    // The window is already on screen here, but no timer or search thread has been started, so
    // returning ends the program directly.
    if (init_engine() != 0) return startup_failure("Engine init failed! See log file.");
    // The options go in before create_search_thread, so that thread begins with an engine already
    // set up.
    apply_engine_options(settings);
    update_book_menu();
    write_startup_report(program_file);
    create_search_thread();
    create_connection_thread();

    // The menu comes from the resource with fixed marks, so each group is set once from the loaded
    // settings; the sound and book marks were set above.
    update_pondering_menu();
    update_invert_menu();
    update_window_menu();
    update_dxp_menu();
    update_square_numbers_menu();
    update_save_on_exit_menu();
    update_language_menu();
    update_analyze_menu();
    // Posted, not called, so the language change runs through the frame's usual command path once
    // the message loop turns. English needs no such command.
    if (settings2.language_id != IDM_LANGUAGE_ENGLISH) PostMessageA(window, WM_COMMAND, settings2.language_id, 0);
    HMENU menu = GetMenu(window);
    // Without an ini file the autoconnect match is not offered and its increment is zeroed.
    // update_dxp_menu still names the item later, which does nothing once it is gone.
    if (!ini_file_present) {
        DeleteMenu(menu, IDM_START_MATCH_AUTOCONNECT, MF_BYCOMMAND);
        settings2.match_incremental_time = 0;
    }
    DeleteMenu(menu, IDM_TEST_MOVEGEN, MF_BYCOMMAND);
    DeleteMenu(menu, IDM_TEST_INDEXING, MF_BYCOMMAND);
    DeleteMenu(menu, IDM_TEST_EVAL, MF_BYCOMMAND);

    // Started last, so the first poll finds the engine and both threads in place. With no callback
    // given, ticks arrive as WM_TIMER in main_wnd_proc.
    SetTimer(window, ENGINE_POLL_TIMER, ENGINE_POLL_MS, nullptr);
    MSG msg;
    // The result is 0 for WM_QUIT and -1 for an error, and both end the loop; a plain truth test
    // would carry on after an error.
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        // MDI keys such as Ctrl+F4 are tried first, then the program's accelerators. A message
        // that either one takes must not be dispatched as well, or the key would act twice.
        if (TranslateMDISysAccel(mdi_client, &msg)) continue;
        if (TranslateAccelerator(main_window, accelerators, &msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
    // The value given to PostQuitMessage, which the frame passes as 0.
    return (int)msg.wParam;
}
