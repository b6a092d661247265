// The engine's options as the settings hold them: start-up, the Options
// commands and Reset settings hand them over here, between searches. The
// engine defers what needs a new hashtable or database to its next search.
#pragma once
#include <cstddef>

#include "app/settings/settings.h"
#include "egdb/egdb_driver.h"

void apply_engine_options(const Settings& s);
// The Status pane's database word: "Disabled" while the settings have the
// WLD database off, else the state of the databases, where a handed-over
// change that re-initialises them already counts as begun.
void egdb_status_text(u32 wld_enable, char* buffer, size_t size);
// The word for a WLD database in use: "Ready", or, for a folder used with
// fewer pieces than its files name or with damaged files, what is wrong,
// with the name of the first damaged file and the count of the others.
void egdb_ready_text(const EgdbHealth& health, char* buffer, size_t size);
