/*
 * Checks the bounded backlog of text waiting for a pane, kept as segments marked sent or received.
 * Text added in the same direction as the last segment joins it, and chars counts what waits
 * across the segments. Taking the backlog hands over its contents and its dropped mark and leaves
 * it empty for further adds.
 */
#include "app/control/pane_backlog.h"

#include <gtest/gtest.h>

#include <string>

namespace {

std::string shown(const PaneBacklog& b) {
    std::string out;
    for (const PaneSegment& s : b.segments) out += (s.received ? "<" : ">") + s.text + "|";
    return out;
}

TEST(PaneBacklog, LinesOfOneColourGoInAsOneSegment) {
    PaneBacklog b;
    pane_backlog_add(b, "Chello\n", true, 100);
    pane_backlog_add(b, "Cagain\n", true, 100);
    pane_backlog_add(b, "", false, 100);
    pane_backlog_add(b, "M0001...\n", false, 100);
    pane_backlog_add(b, "E00\n", true, 100);
    EXPECT_EQ(shown(b), "<Chello\nCagain\n|>M0001...\n|<E00\n|");
    // 7 + 7 + 9 + 4 characters, newlines included.
    EXPECT_EQ(b.chars, 27u);
    EXPECT_FALSE(b.dropped);
    PaneBacklog taken = pane_backlog_take(b);
    EXPECT_EQ(taken.segments.size(), 3u);
    EXPECT_TRUE(b.segments.empty());
    EXPECT_EQ(b.chars, 0u);
}

// Whatever comes, no more than the limit waits: the oldest text goes, whole
// segments first, then the front of the oldest one left.
TEST(PaneBacklog, ALongFloodKeepsOnlyItsLastCharacters) {
    PaneBacklog b;
    pane_backlog_add(b, "Rrequest\n", true, 20);
    pane_backlog_add(b, "Aaccept\n", false, 20);
    for (int i = 0; i < 100000; ++i) pane_backlog_add(b, "Cflood\n", true, 20);
    EXPECT_EQ(b.chars, 20u);
    EXPECT_TRUE(b.dropped);
    ASSERT_EQ(b.segments.size(), 1u);
    // A flood line has 7 characters, so 20 hold two whole lines and the last 6 characters of the
    // one before.
    EXPECT_EQ(b.segments[0].text, "flood\nCflood\nCflood\n");
    PaneBacklog taken = pane_backlog_take(b);
    EXPECT_TRUE(taken.dropped);
    EXPECT_FALSE(b.dropped);
    pane_backlog_add(b, "Mmove\n", false, 20);
    EXPECT_EQ(shown(b), ">Mmove\n|");
    EXPECT_FALSE(b.dropped);
}

}  // namespace
