/*
 * Builds a request without history, taking the engine options at call time.
 */
#include "engine/search_request.h"

GetmoveRequest search_request(const SearchLimits& limits) {
    return GetmoveRequest{limits, take_engine_options(), nullptr, 0};
}
