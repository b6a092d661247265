#include "engine/egdb_state.h"

#include "engine/hashtable.h"
#include "engine/options.h"

EgdbInfo egdb_info = {nullptr, 0, 0, 0, 0, 0, 1000000, 0};
i32 egdb_state = EGDB_UNINITIALIZED;
EgdbDriver* mtc_driver;

void egdb_update_state(char* info_text) {
    if (egdb_state == EGDB_INITIALIZING) return;
    if (egdb_reinit) {
        egdb_reinit = 0;
        mtc_reinit = 0;
        free_hashtable();
        alloc_hashtable();
        egdb_state = wld_enable ? EGDB_UNINITIALIZED : EGDB_DISABLED;
        return;
    }
    if (mtc_reinit) mtc_reinit = 0;
}
