/*
 * Text of one colour is merged into one segment, and `chars` stays the summed length of all
 * segments, so the trimming loop ends before the deque runs empty.
 */
#include "app/control/pane_backlog.h"

#include <cstring>
#include <utility>

void pane_backlog_add(PaneBacklog& b, const char* text, bool received, size_t limit) {
    const size_t length = strlen(text);
    if (length == 0) return;
    if (!b.segments.empty() && b.segments.back().received == received)
        b.segments.back().text.append(text, length);
    else
        b.segments.push_back(PaneSegment{std::string(text, length), received});
    b.chars += length;
    pane_backlog_trim(b, limit);
}

void pane_backlog_trim(PaneBacklog& b, size_t limit) {
    while (b.chars > limit) {
        PaneSegment& front = b.segments.front();
        const size_t excess = b.chars - limit;
        b.dropped = true;
        // With segments of 5 and 10 characters and a limit of 8, the excess of 7 removes the first
        // whole; the next pass cuts 2 from the second.
        if (front.text.size() <= excess) {
            b.chars -= front.text.size();
            b.segments.pop_front();
        } else {
            front.text.erase(0, excess);
            b.chars -= excess;
        }
    }
}

PaneBacklog pane_backlog_take(PaneBacklog& b) {
    PaneBacklog taken = std::move(b);
    // The move copies `chars` and `dropped` but does not clear them, hence the reset.
    b = PaneBacklog{};
    return taken;
}
