// The games of the last PDN file read whole: Analyze PDN walks them and the
// file writer saves them back.
#pragma once
#include "app/game/pdn_read.h"

// Null when no file has been read whole.
extern PdnNode** pdn_games;
