#include "app/ui/pdn_file_filter.h"

#include <cstring>

#include "app/lang/languages.h"
#include "base/text_ids.h"

const char* pdn_file_filter(char (&buffer)[PDN_FILE_FILTER_SIZE]) {
    // Each name gets at most a third of the room, so the patterns and the
    // final NUL always fit.
    char pdn[PDN_FILE_FILTER_SIZE / 3], all[PDN_FILE_FILTER_SIZE / 3];
    load_translated_string(IDS_PDN_FILES_FILTER, pdn, sizeof pdn);
    load_translated_string(IDS_ALL_FILES_FILTER, all, sizeof all);
    const char* parts[] = {pdn, "*.pdn", all, "*.*"};
    size_t at = 0;
    for (const char* part : parts) {
        const size_t n = strlen(part) + 1;
        memcpy(buffer + at, part, n);
        at += n;
    }
    buffer[at] = 0;
    return buffer;
}
