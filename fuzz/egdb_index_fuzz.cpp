// Database folders from outside: the text of an index file and the bytes of
// the block file beside it, in every format, opened through the real open
// must be refused or opened without a fault, and every lookup of the slices
// the index describes must answer within the range of its kind. The open is
// the format's, knowing no CRC of the files, so that the parse meets the text.
//
// Byte 0 steers: its value mod 5 is the format; bit 3 puts the pair in a file
// of one material read through the cache (its block file made longer than
// the budget for whole files with zeros) instead of "db2", held whole (the
// MTC format is always read through the cache); bit 4 adds conditional
// lookups; bit 5 verifies the files; bit 6 gives the 8-piece king option.
// Bytes 1 and 2 are the length of the index text (mod what follows); the
// rest is the block file.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "egdb/egdb_cache.h"
#include "egdb/egdb_driver.h"
#include "egdb/egdb_formats.h"
#include "egdb/egdb_identify.h"
#include "egdb/egdb_index.h"

namespace {

// A format by its type (byte 0 mod 5), its row's suffixes and whole-file
// count, and a file of one material beyond those.
struct Format {
    int type;
    const char* idx;
    const char* cpr;
    int whole;             // "db%d" files up to this count
    char material[16];
};

Format format_of(int type) {
    const EgdbFormatRow& row = *egdb_format_of_type(type);
    Format f{(int)row.type, row.index_suffix, row.block_suffix, row.whole_pieces, ""};
    snprintf(f.material, sizeof f.material, "db%d-%d010", row.whole_pieces + 1, row.whole_pieces);
    return f;
}

void write_file(const std::string& path, const uint8_t* data, size_t size) {
    FILE* f = fopen(path.c_str(), "wb");
    if (!f) abort();
    if (size && fwrite(data, 1, size, f) != size) abort();
    fclose(f);
}

std::string dirs[5];

void remove_folders() {
    for (const std::string& d : dirs)
        if (!d.empty()) std::filesystem::remove_all(d);
}

// One folder per format, with the empty files every folder needs, made once
// and removed when the run ends.
const std::string& folder(int format) {
    if (dirs[format].empty()) {
        static bool registered = atexit(remove_folders) == 0;
        (void)registered;
        char pattern[] = "/dev/shm/egdb_index_fuzz_XXXXXX";
        char fallback[] = "/tmp/egdb_index_fuzz_XXXXXX";
        const char* made = mkdtemp(pattern);
        if (!made) made = mkdtemp(fallback);
        if (!made) abort();
        dirs[format] = std::string(made) + "/";
        const Format f = format_of(format);
        for (int n = 2; n <= f.whole; ++n)
            for (const char* suffix : {f.idx, f.cpr}) write_file(dirs[format] + "db" + std::to_string(n) + suffix, nullptr, 0);
    }
    return dirs[format];
}

void ignore(const char*) {}

int verified_texts;
void count_text(const char* text) { verified_texts += text[0] != 0; }

bool answer_in_range(int type, int r) {
    if (type == EGDB_MTC) return r == MTC_UNKNOWN || (r >= 0 && r <= 322 && r % 2 == 0);
    return r >= EGDB_SUBDB_UNAVAILABLE && r <= EGDB_WIN_OR_DRAW;
}

// Lookups in every subslice the index describes: its first and last
// positions, those around the first of each of its blocks, and a few that the
// input picks.
void probe(EgdbDriver* d, int type, bool conditional, const uint8_t* data, size_t size) {
    const EgdbCore* core = egdb_core_of(d);
    int probes = 0;
    uint64_t pick = 1469598103934665603ull;
    for (size_t k = 0; k < size && k < 64; ++k) pick = (pick ^ data[k]) * 1099511628211ull;
    for (int e = 0; e < EGDB_SLICES && probes < 400; ++e) {
        const EgdbSliceEntry& se = core->slices[e];
        if (!se.subslices) continue;
        const int m = e / 2, color = e % 2;
        const int wk = m % 6, wm = m / 6 % 6, bk = m / 36 % 6, bm = m / 216;
        const uint64_t slice = slice_size(bm, bk, wm, wk);
        for (int q = 0; q < se.count && probes < 400; ++q) {
            const EgdbSubslice& s = se.subslices[q];
            const uint64_t first = (uint64_t)q * EGDB_SUBSLICE_SIZE;
            if (first >= slice) break;
            const uint64_t n = slice - first < EGDB_SUBSLICE_SIZE ? slice - first : EGDB_SUBSLICE_SIZE;
            std::vector<uint64_t> at = {0, n - 1, pick % n, (pick >> 21) % n};
            for (int b = 0; s.indices && b < s.block_count && b < 8; ++b)
                for (uint64_t i : {(uint64_t)s.indices[b], (uint64_t)s.indices[b] - 1, (uint64_t)s.indices[b] + 1})
                    if (i < n) at.push_back(i);
            for (uint64_t i : at) {
                Position p;
                index_to_position(first + i, bm, bk, wm, wk, &p);
                for (int c = 0; c <= (int)conditional; ++c)
                    if (!answer_in_range(type, d->egdb_lookup(d, &p, color, c))) __builtin_trap();
                ++probes;
            }
        }
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    static bool tables = [] {
        init_popcount();
        init_binomial_table();
        init_slice_offset_table();
        return true;
    }();
    (void)tables;
    const uint8_t mode = data[0];
    const int fi = mode % EGDB_FORMATS;
    const Format f = format_of(fi);
    const bool cached = (mode & 8) != 0;
    const size_t rest = size - 3;
    const size_t index_size = rest ? ((size_t)data[1] | (size_t)data[2] << 8) % (rest + 1) : 0;
    const uint8_t* index = data + 3;
    const uint8_t* blocks = index + index_size;
    const size_t block_size = rest - index_size;

    const std::string& dir = folder(fi);
    const std::string whole = dir + "db2", material = dir + f.material;
    const std::string& fuzzed = cached ? material : whole;
    write_file(fuzzed + f.idx, index, index_size);
    write_file(fuzzed + f.cpr, blocks, block_size);
    if (cached) {
        write_file(whole + f.idx, nullptr, 0);
        write_file(whole + f.cpr, nullptr, 0);
        if (truncate((fuzzed + f.cpr).c_str(), 3 << 20) != 0) abort();
    } else {
        unlink((material + f.idx).c_str());
        unlink((material + f.cpr).c_str());
    }

    const int pieces = cached ? f.material[2] - '0' : f.whole;
    const char* options = (mode & 64) ? "maxkings_1side_8pcs = 2;" : "";
    // Through the format's open, knowing no CRC of the files, so that the
    // parse reads the fuzzed index (the open of an identified folder would
    // refuse every index of ours whose CRC is not ours).
    int maxkings = -1, ignored_pieces;
    egdb_parse_options(options, &ignored_pieces, &maxkings);
    EgdbDriver* d = egdb_format_of_type(f.type)->open(pieces, maxkings, cached ? -100 : 10, dir.c_str(), ignore,
                                                       EgdbKnownCrcs{});
    if (!d) return 0;
    probe(d, f.type, (mode & 16) != 0, data, size);
    int maxpieces = 0, one_side = 0, k9 = 0, k8 = 0;
    d->egdb_get_pieces(d, &maxpieces, &one_side, &k9, &k8);
    if (maxpieces > pieces) __builtin_trap();
    const EgdbHealth h = egdb_health(d);
    if (h.damaged_files < 0 || h.damaged_files > 1) __builtin_trap();
    if (mode & 32) {
        int abort_flag = 0;
        VerifyMessages texts{};
        d->egdb_verify(d, count_text, &abort_flag, &texts);
    }
    d->egdb_close(d);
    return 0;
}
