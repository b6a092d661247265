// Developer aids for PDN reading: the tokens of a file and the nodes of a
// game list written as text, one line for each.
#pragma once
#include <cstdio>

#include "app/game/pdn_read.h"

// Every token of the file up to and with the end of the text. Returns 0, or
// 1 when the file cannot be opened (which is written instead).
int dump_pdn_tokens(const char* file_name, FILE* out);
void dump_pdn_games(PdnNode* const* games, FILE* out);
