#include "engine/engine_init.h"

#include "base/board.h"
#include "base/log.h"
#include "engine/book.h"
#include "engine/parallel_search.h"
#include "engine/weights.h"

void clear_engine_log() { clear_log(); }

int init_engine() {
    init_search_threads();
    clear_engine_log();
    init_popcount();
    if (load_weights() != 0) return 1;
    // A missing or refused book leaves the engine playing without one.
    load_opening_book();
    return 0;
}
