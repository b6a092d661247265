// The engine's options as the settings hold them: start-up, the Options
// commands and Reset settings hand them over here, between searches. The
// engine defers what needs a new hashtable or database to its next search.
#pragma once
#include "app/settings/settings.h"

void apply_engine_options(const Settings& s);
