#include "tools/egdb_gen/db_files.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>

#include "egdb/egdb_driver.h"
#include "egdb/egdb_file.h"
#include "egdb/mtc_write.h"
#include "egdb/rle_write.h"

std::vector<DbFileName> db_file_names(int max_pieces) {
    std::vector<DbFileName> out;
    for (int n = 2; n <= max_pieces; ++n) {
        DbFileName combined{};
        snprintf(combined.name, sizeof combined.name, "db%d", n);
        combined.pieces = n;
        for (int nb = 1; nb < n; ++nb) {
            const int nw = n - nb;
            if (nw > nb || nb > 5) continue;
            for (int bk = 0; bk <= nb; ++bk)
                for (int wk = 0; wk <= nw; ++wk) {
                    if (nb == nw && wk > bk) continue;
                    const int m[4] = {nb - bk, bk, nw - wk, wk};
                    if (n <= 4) {
                        std::copy(m, m + 4, combined.materials[combined.count++]);
                        continue;
                    }
                    DbFileName one{};
                    snprintf(one.name, sizeof one.name, "db%d-%d%d%d%d", n, m[0], m[1], m[2], m[3]);
                    one.pieces = n;
                    std::copy(m, m + 4, one.materials[0]);
                    one.count = 1;
                    out.push_back(one);
                }
        }
        if (n <= 4) out.push_back(combined);
    }
    return out;
}

namespace {

struct SliceValues {
    const u8* data;
    u64 base;
};

int wld_value(const void* ctx, u64 i) {
    const SliceValues* s = static_cast<const SliceValues*>(ctx);
    return raw_get_wld(s->data, s->base + i);
}

int mtc_value(const void* ctx, u64 i) {
    const SliceValues* s = static_cast<const SliceValues*>(ctx);
    const u8 d = s->data[s->base + i];
    return d == RAW_DTC_DRAW ? MTC_UNKNOWN : mtc_value_of_distance(d);
}

void note_file(const char* dir, const char* name, const char* suffix, std::vector<WrittenFile>* files) {
    char path[1024];
    snprintf(path, sizeof path, "%s/%s%s", dir, name, suffix);
    WrittenFile f;
    f.name = std::string(name) + suffix;
    std::error_code e;
    f.bytes = std::filesystem::file_size(path, e);
    if (file_crc_by_name(path, &f.crc)) f.crc = 0;
    files->push_back(f);
}

// Every subslice of every stored slice of the file's materials, black to
// move first.
template <class Write>
int write_records(const DbFileName& file, Write write) {
    for (int k = 0; k < file.count; ++k) {
        const int* m = file.materials[k];
        const u64 size = slice_size(m[0], m[1], m[2], m[3]);
        for (int color = 0; color < raw_material_sides(m[0], m[1], m[2], m[3]); ++color)
            for (int q = 0; q < subslices_for_size(size); ++q) {
                const u64 first = static_cast<u64>(q) * EGDB_SUBSLICE_SIZE;
                const u64 count = size - first < EGDB_SUBSLICE_SIZE ? size - first : EGDB_SUBSLICE_SIZE;
                if (write(m, color, q, first, count)) return 1;
            }
    }
    return 0;
}

}  // namespace

namespace {

struct DbKind {
    const char* idx_suffix;
    const char* cpr_suffix;
    int with_dtc;
    int (*write)(DbWriter* w, const int* m, int color, int q, const RawSlice& s, u64 first, u64 count);
};

int write_wld_record(DbWriter* w, const int* m, int color, int q, const RawSlice& s, u64 first, u64 count) {
    SliceValues v{s.wld.data(), first};
    return rle_write_subslice(w, m[0], m[1], m[2], m[3], q, color, wld_value, &v, count);
}

int write_mtc_record(DbWriter* w, const int* m, int color, int q, const RawSlice& s, u64 first, u64 count) {
    SliceValues v{s.dtc.data(), first};
    return mtc_write_subslice(w, m[0], m[1], m[2], m[3], q, color, mtc_value, &v, count);
}

// Every file of the kind, loading one file's materials at a time.
int write_database(const DbKind& kind, const char* raw_dir, const char* dir, int max_pieces,
                   std::vector<WrittenFile>* files) {
    static RawStore store;
    for (const DbFileName& file : db_file_names(max_pieces)) {
        char idx[1024], cpr[1024];
        snprintf(idx, sizeof idx, "%s/%s%s", dir, file.name, kind.idx_suffix);
        snprintf(cpr, sizeof cpr, "%s/%s%s", dir, file.name, kind.cpr_suffix);
        DbWriter w;
        if (db_writer_open(&w, idx, cpr)) return 1;
        int failed = 0;
        for (int k = 0; k < file.count && !failed; ++k) {
            const int* m = file.materials[k];
            failed = raw_load_material(&store, raw_dir, m[0], m[1], m[2], m[3], kind.with_dtc);
        }
        failed = failed || write_records(file, [&](const int* m, int color, int q, u64 first, u64 count) {
                     const RawSlice& s = store.slices[egdb_slice_number(m[0], m[1], m[2], m[3], color)];
                     return kind.write(&w, m, color, q, s, first, count);
                 });
        for (int k = 0; k < file.count; ++k) {
            const int* m = file.materials[k];
            raw_release_material(&store, m[0], m[1], m[2], m[3]);
        }
        if (db_writer_close(&w) || failed) return 1;
        note_file(dir, file.name, kind.idx_suffix, files);
        note_file(dir, file.name, kind.cpr_suffix, files);
    }
    return 0;
}

}  // namespace

int write_wld_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files) {
    return write_database({".idx", ".cpr", 0, write_wld_record}, raw_dir, dir, max_pieces, files);
}

int write_mtc_database(const char* raw_dir, const char* dir, int max_pieces, std::vector<WrittenFile>* files) {
    return write_database({".idx_mtc", ".cpr_mtc", 1, write_mtc_record}, raw_dir, dir, max_pieces, files);
}

// The index file that identifies a folder of the given piece count.
static std::string identifying_name(int pieces, const char* suffix) {
    char name[64];
    if (pieces <= 4)
        snprintf(name, sizeof name, "db%d%s", pieces, suffix);
    else
        snprintf(name, sizeof name, "db%d-%d0%d0%s", pieces, (pieces + 1) / 2, pieces / 2, suffix);
    return name;
}

int write_own_tables(const char* path, const std::vector<WrittenFile>& wld, int wld_pieces,
                     const std::vector<WrittenFile>& mtc, int mtc_pieces) {
    FILE* f = fopen(path, "w");
    if (!f) return 1;
    std::vector<WrittenFile> all(wld);
    all.insert(all.end(), mtc.begin(), mtc.end());
    auto crc_of = [&](const std::string& name) {
        for (const WrittenFile& w : all)
            if (w.name == name) return w.crc;
        return 0u;
    };
    fprintf(f,
            "// The identification rows and known CRC-32 values of the databases that our\n"
            "// generator writes (folders wld_database and mtc_database). Written by\n"
            "// egdb_gen --tables; regenerated with the databases.\n"
            "#include \"egdb/egdb_identify.h\"\n\n"
            "static const EgdbIdentifyEntry own_rows[] = {\n");
    int rows = 0;
    for (int n = wld_pieces > mtc_pieces ? wld_pieces : mtc_pieces; n >= 2; --n) {
        const struct {
            int type, pieces;
            const char* suffix;
        } kinds[2] = {{0, wld_pieces, ".idx"}, {1, mtc_pieces, ".idx_mtc"}};
        for (const auto& k : kinds) {
            if (n > k.pieces) continue;
            std::string name = identifying_name(n, k.suffix);
            u32 crc = crc_of(name);
            if (crc == 0) {
                fclose(f);
                return 1;
            }
            fprintf(f, "    {%d, \"%s\", %d, 0x%08x},\n", k.type, name.c_str(), n, crc);
            ++rows;
        }
    }
    fprintf(f, "};\nconst EgdbIdentifyRows egdb_own_identify_rows = {own_rows, %d};\n\n", rows);
    std::sort(all.begin(), all.end(), [](const WrittenFile& a, const WrittenFile& b) { return a.name < b.name; });
    fprintf(f, "static const KnownCrc own_crcs[] = {\n");
    for (const WrittenFile& w : all) fprintf(f, "    {\"%s\", 0x%08x, 0},\n", w.name.c_str(), w.crc);
    fprintf(f, "};\nconst EgdbKnownCrcs egdb_own_known_crcs = {own_crcs, %d};\n", static_cast<int>(all.size()));
    return fclose(f) ? 1 : 0;
}
