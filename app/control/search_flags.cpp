/*
 * Static storage starts the flags at zero: no search runs or waits.
 */
#include "app/control/search_flags.h"

std::atomic<u32> search_running;
std::atomic<u32> search_result_ready;
std::atomic<u32> ponder_search_running;
std::atomic<u32> this_search_aborted;
std::atomic<u32> ponder_result_ready;
