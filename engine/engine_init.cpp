#include "engine/engine_init.h"

#include "app/paths/log.h"
#include "engine/board.h"
#include "engine/parallel_search.h"
#include "engine/weights.h"

void clear_engine_log() { clear_log(); }

int init_engine() {
    init_search_threads();
    clear_engine_log();
    init_popcount();
    if (load_weights() != 0) return 1;
    // The opening book is read here once it exists; the engine plays without one.
    return 0;
}
