/*
 * Answers from the format rows which format has a given name and whether an identified folder's
 * blocks can be decoded; a type without a row counts as decodable.
 */
#include "egdb/egdb_formats.h"

#include <cstring>

const EgdbFormatRow* egdb_format_named(const char* name) {
    for (const EgdbFormatRow& row : egdb_formats)
        if (!strcmp(row.name, name)) return &row;
    return nullptr;
}

bool egdb_identity_decodable(const EgdbIdentity& id) {
    const EgdbFormatRow* row = egdb_format_of_type(id.type);
    return id.own || !row || row->released_decodable;
}
