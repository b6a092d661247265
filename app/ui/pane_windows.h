// The five text panes' windows and where each pane's place, size and
// visibility live in the settings. The panes module makes the windows; the
// menus and the commands show, hide and place them.
#pragma once
#include <windows.h>

#include "app/settings/settings.h"

enum PaneKind { PANE_CLOCK = 0, PANE_PONDER, PANE_GAME, PANE_STATUS, PANE_DXP, PANE_COUNT };

extern HWND pane_window[PANE_COUNT];

WindowPlacement& pane_placement(PaneKind pane);
