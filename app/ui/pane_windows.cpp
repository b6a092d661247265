/*
 * Holds the pane windows and finds each pane's placement, returned by reference so that callers
 * change the settings directly.
 */
#include "app/ui/pane_windows.h"

HWND pane_window[PANE_COUNT];

WindowPlacement& pane_placement(PaneKind pane) {
    switch (pane) {
    case PANE_CLOCK: return settings.clock_placement;
    case PANE_PONDER: return settings.ponder_placement;
    case PANE_GAME: return settings.game_placement;
    case PANE_STATUS: return settings.status_placement;
    default: return settings.dxp_placement;
    }
}
