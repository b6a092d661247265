// Text on its way into a text pane. A peer can send lines far faster than a
// rich edit control takes them, one at a time, so they gather here and go in
// together; what the pane would cut away before it was ever shown is dropped
// on arrival, which keeps the time and memory a line costs bounded.
#pragma once
#include <cstddef>
#include <deque>
#include <string>

struct PaneSegment {
    std::string text;
    bool received;  // what the peer sent, shown in its own colour
};

struct PaneBacklog {
    std::deque<PaneSegment> segments;  // in order; neighbours differ in colour
    size_t chars = 0;
    // Text was dropped from the front since the last take: everything in the
    // pane is older than what is left, so the pane starts afresh.
    bool dropped = false;
};

// Appends the text, then drops the oldest characters beyond `limit`.
void pane_backlog_add(PaneBacklog& backlog, const char* text, bool received, size_t limit);
// Drops the oldest characters beyond `limit`.
void pane_backlog_trim(PaneBacklog& backlog, size_t limit);
// Everything waiting, in order; the backlog is left empty.
PaneBacklog pane_backlog_take(PaneBacklog& backlog);
