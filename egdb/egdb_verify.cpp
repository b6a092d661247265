// Verification of a folder's files against the known CRC-32 values, in the
// log form and in the caller's form.
#include "egdb/egdb_core_steps.h"

#include <cstdio>
#include <cstring>
#include <vector>

// A file pair a verification goes over: the driver's rows within its piece
// limit and, when the folder was taken with fewer pieces than its index
// files name, the rows of those larger files whose index is there.
struct VerifyRow {
    char name[21];
    bool present;
    bool beyond;  // above the piece limit: checked only when its index exists
};

static std::vector<VerifyRow> verify_rows(const EgdbCore* core) {
    std::vector<VerifyRow> rows;
    for (int r = 0; r < core->file_count; ++r) {
        const EgdbFile& f = core->files[r];
        if (!egdb_file_in_limit(core, f)) continue;
        VerifyRow row{};
        memcpy(row.name, f.name, sizeof row.name);
        row.present = f.present != 0;
        rows.push_back(row);
    }
    if (core->named_pieces <= core->maxpieces) return rows;
    std::vector<EgdbFile> names(EGDB_MAX_FILES);
    int count = 0;
    egdb_build_names(core->format, core->named_pieces, core->maxkings_1side_8pcs, names.data(), &count);
    for (int r = 0; r < count; ++r) {
        if (names[r].pieces <= core->maxpieces) continue;
        VerifyRow row{};
        memcpy(row.name, names[r].name, sizeof row.name);
        row.beyond = true;
        rows.push_back(row);
    }
    return rows;
}

static void report(EgdbMessageFn msg_fn, const char* format, const char* a, const char* b = "") {
    if (!msg_fn) return;
    char text[EGDB_PATH_SIZE + 2 * VERIFY_TEXT_SIZE];
    snprintf(text, sizeof text, format, a, b);
    msg_fn(text);
}

static const VerifyMessages english_verify_texts = {"CRC failed", "OK", "errors", "No errors", "no known CRC",
                                                    "cannot be read"};

static const char* text_or_english(const char* text, const char* english) { return text[0] ? text : english; }

// The last line of a report: the count of errors, or the no-errors text
// when files were checked and none failed.
static void report_end(EgdbMessageFn msg_fn, const VerifyMessages* msgs, int failures, int checked) {
    if (failures > 0 || checked == 0) {
        char count[16];
        snprintf(count, sizeof count, "%d", failures);
        report(msg_fn, "%s %s\n", count, msgs->errors);
    } else {
        report(msg_fn, "%s\n", msgs->no_errors);
    }
}

int egdb_verify_files(EgdbCore* core, const int* abort_flag, EgdbMessageFn msg_fn, const VerifyMessages* msgs) {
    if (!msgs) msgs = &english_verify_texts;
    const char* no_crc = text_or_english(msgs->no_crc, english_verify_texts.no_crc);
    const char* unreadable = text_or_english(msgs->unreadable, english_verify_texts.unreadable);
    const EgdbFormat* fm = core->format;
    int flag = 0, failures = 0, checked = 0;
    for (const VerifyRow& row : verify_rows(core)) {
        const char* suffixes[2] = {fm->index_suffix, fm->block_suffix};
        char path[EGDB_PATH_SIZE];
        if (row.beyond && (!egdb_join_path(path, core->directory, row.name, fm->index_suffix) || !egdb_regular_file(path)))
            continue;
        for (const char* suffix : suffixes) {
            char name[40];
            snprintf(name, sizeof name, "%s%s", row.name, suffix);
            const KnownCrc* known = find_file_crc(name, core->known_crcs.rows, core->known_crcs.count);
            FILE* fp = egdb_join_path(path, core->directory, name) ? os_file_open_stream(path, "rb") : nullptr;
            if (!known) {
                egdb_message(core, "No crc value known for file %s\n", name);
                if (fp) report(msg_fn, "%s  %s\n", path, no_crc);
                if (fp) fclose(fp);
                flag = 1;
                break;
            }
            if (!fp) {
                egdb_message(core, "Cannot open file %s for crc check.\n", path);
                if (row.present) {
                    report(msg_fn, "%s  %s\n", path, unreadable);
                    ++failures;
                }
                flag = 1;
                break;
            }
            egdb_message(core, "%s\n", path);
            report(msg_fn, "%s  ", path);
            u32 crc = file_crc32(fp, abort_flag);
            fclose(fp);
            ++checked;
            // An aborted check reads 0, the CRC of an empty file: it confirms nothing.
            if (crc != known->crc || egdb_flag_set(abort_flag)) {
                egdb_message(core, "file %s failed crc check, expected %08x, got %08x\n", path, known->crc, crc);
                report(msg_fn, "%s\n", msgs->failed);
                ++failures;
                flag = 1;
                break;
            }
            report(msg_fn, "%s\n", msgs->ok);
        }
    }
    report_end(msg_fn, msgs, failures, checked);
    return flag;
}

int egdb_verify_report(EgdbCore* core, EgdbMessageFn msg_fn, const int* abort_flag, const VerifyMessages* msgs) {
    if (!msgs) msgs = &english_verify_texts;
    const EgdbFormat* fm = core->format;
    int failures = 0, checked = 0;
    for (const VerifyRow& row : verify_rows(core)) {
        const char* suffixes[2] = {fm->index_suffix, fm->block_suffix};
        for (int k = 0; k < 2; ++k) {
            char name[40], path[EGDB_PATH_SIZE];
            snprintf(name, sizeof name, "%s%s", row.name, suffixes[k]);
            const KnownCrc* known = find_file_crc(name, core->known_crcs.rows, core->known_crcs.count);
            FILE* fp = known && egdb_join_path(path, core->directory, name) ? os_file_open_stream(path, "rb") : nullptr;
            if (!fp) {
                if (k == 0) break;  // an index not checked passes its block file over too
                continue;
            }
            report(msg_fn, "%s  ", path);
            u32 crc = file_crc32(fp, abort_flag);
            fclose(fp);
            ++checked;
            bool ok = crc == known->crc && !egdb_flag_set(abort_flag);
            failures += !ok;
            report(msg_fn, "%s\n", ok ? msgs->ok : msgs->failed);
        }
    }
    report_end(msg_fn, msgs, failures, checked);
    return failures > 0 || checked ? failures : -1;
}
