// Reads the menu of a window in another process. Menus are objects of their
// process under Wine, so the reading is done inside it: a hook library that
// the driver installs on the window's thread answers a registered message
// from a small shared record.
#pragma once
#include <windows.h>

constexpr const char* MENU_PROBE_MESSAGE = "VelmoraGuiMenuProbe";
constexpr const char* MENU_PROBE_MAPPING = "VelmoraGuiMenuProbeRecord";

struct MenuProbeRecord {
    unsigned id;       // the command id asked about
    int answered;      // set by the hook
    UINT state;        // GetMenuState by command, (UINT)-1 when there is no such item
    char text[256];    // GetMenuString by command
};

// The hook procedure, exported from the library.
extern "C" __declspec(dllexport) LRESULT CALLBACK menu_probe_hook(int code, WPARAM wparam, LPARAM lparam);
