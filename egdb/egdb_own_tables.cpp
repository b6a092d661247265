// The identification rows and known CRC-32 values of the databases that our
// generator writes (folders wld_database and mtc_database); regenerated with
// the databases.
#include "egdb/egdb_identify.h"

static const EgdbIdentifyEntry own_rows[] = {
    {0, "", 0, 0},  // placeholder until the generated databases land; pieces 0 never match
};
const EgdbIdentifyRows egdb_own_identify_rows = {own_rows, 0};

static const KnownCrc own_crcs[] = {
    {"", 0, 0},
};
const EgdbKnownCrcs egdb_own_known_crcs = {own_crcs, 0};
