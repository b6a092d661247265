/*
 * Answers a menu query from inside the process that owns the window: on the registered message it
 * maps the shared record, looks up the item by the record's id and writes the result back. Every
 * call, answered or not, goes on to the next hook.
 */
#include "tests/gui/probe/menu_probe.h"

extern "C" __declspec(dllexport) LRESULT CALLBACK menu_probe_hook(int code, WPARAM wparam, LPARAM lparam) {
    static UINT probe_message = RegisterWindowMessageA(MENU_PROBE_MESSAGE);
    const CWPSTRUCT* call = (const CWPSTRUCT*)lparam;
    if (code == HC_ACTION && call->message == probe_message) {
        HANDLE mapping = OpenFileMappingA(FILE_MAP_ALL_ACCESS, FALSE, MENU_PROBE_MAPPING);
        if (mapping) {
            MenuProbeRecord* r = (MenuProbeRecord*)MapViewOfFile(mapping, FILE_MAP_ALL_ACCESS, 0, 0, sizeof(MenuProbeRecord));
            if (r) {
                HMENU menu = GetMenu(call->hwnd);
                r->state = menu ? GetMenuState(menu, r->id, MF_BYCOMMAND) : (UINT)-1;
                // Emptied first, so a window without a menu leaves no text from an earlier query.
                r->text[0] = '\0';
                if (menu) GetMenuStringA(menu, r->id, r->text, sizeof r->text, MF_BYCOMMAND);
                // Written after state and text, so a reader that sees it set finds both filled in.
                r->answered = 1;
                UnmapViewOfFile(r);
            }
            CloseHandle(mapping);
        }
    }
    return CallNextHookEx(nullptr, code, wparam, lparam);
}
