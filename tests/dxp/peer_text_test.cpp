/*
 * Checks the two filters for text from a peer: names lose unwanted characters in place, while a
 * line for display keeps its length.
 */
#include "dxp/peer_text.h"

#include <gtest/gtest.h>

TEST(PeerText, NamesLoseWhatWouldBreakFilesAndTitles) {
    struct Case {
        const char* in;
        const char* out;
    } cases[] = {
        {"Other 2.0", "Other 2.0"},
        {"a:b\"c%s%n", "abc%s%n"},  // a format never reaches printf as one
        {"tab\there\x01\x7f end  ", "tabhere end"},
        {"::\"\"", ""},
    };
    for (const Case& c : cases) {
        char name[40];
        snprintf(name, sizeof name, "%s", c.in);
        dxp_clean_name(name);
        EXPECT_STREQ(name, c.out) << c.in;
    }
    char line[16];
    // ESC and the carriage return become one dot each; the printable "[2J" stays.
    dxp_printable_line("C\x1b[2Jhi\r", line, sizeof line);
    EXPECT_STREQ(line, "C.[2Jhi.");
}
