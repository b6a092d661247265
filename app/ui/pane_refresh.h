// The Status, Ponder and Clock panes' texts, written again at every fifth tick
// of the frame's poll: the Status and Ponder panes only when their text
// changed, the Clock pane always, and outside play the Ponder pane emptied.
#pragma once
#include <cstddef>

void refresh_panes();
// Forgets the texts last written to the Status and Ponder panes, so the next
// refresh writes them again.
void reset_pane_caches();
// The two words of the Status pane.
const char* egdb_state_text(char* buffer, size_t size);
const char* gui_mode_status_text(char* buffer, size_t size);
