// Texts that come from the peer, made safe before they reach a file, a pane,
// a title or the log: a name loses the characters that would break the
// statistics line (':') or a PDN tag ('"'), and control characters; a line
// shown in the DamExchange pane has its control characters replaced.
#pragma once
#include <cstddef>

// Removes ':', '"' and control characters (below 32 and 127) in place, then
// the blanks at the end.
void dxp_clean_name(char* name);
// Copies the line into out (size bytes) with each control character shown as '.'.
void dxp_printable_line(const char* line, char* out, size_t size);
