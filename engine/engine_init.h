// Bringing the engine up at program start.
#pragma once

// Threads, an empty log, the bit-count table, the weights file (a failure
// returns 1 at once) and the opening book. 0 on success.
int init_engine();
void clear_engine_log();
