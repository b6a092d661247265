// The file names of a format and the parse of its index files into the
// slice table of subslice records.
#include "egdb/egdb_core_steps.h"

#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "egdb/egdb_index.h"

bool egdb_regular_file(const char* path) {
    OsFile h;
    if (os_file_open_read(path, &h) != OS_FILE_OK) return false;
    os_file_close(&h);
    return true;
}

static void add_name(EgdbFile* files, int* count, int pieces, int max_per_side, const char* name) {
    if (*count >= EGDB_MAX_FILES) return;
    EgdbFile& f = files[(*count)++];
    f.pieces = (u8)pieces;
    f.max_per_side = (u8)max_per_side;
    memcpy(f.name, name, strnlen(name, sizeof f.name - 1));
    f.handle.handle = -1;
}

// The rows of the format's file names up to `top` pieces, into zeroed rows.
void egdb_build_names(const EgdbFormat* fm, int top, int kings, EgdbFile* files, int* count) {
    char name[24];
    *count = 0;
    for (int n = 2; n <= fm->whole_db_pieces; ++n) {
        snprintf(name, sizeof name, "db%d", n);
        add_name(files, count, n, n - 1, name);
    }
    if (top > fm->max_name_pieces) top = fm->max_name_pieces;
    for (int n = fm->whole_db_pieces + 1; n <= top; ++n)
        for (int nb = 1; nb < n; ++nb) {
            int nw = n - nb;
            if (nw > nb || nb > 5) continue;
            for (int bk = 0; bk <= nb; ++bk)
                for (int wk = 0; wk <= nw; ++wk) {
                    if (nb == nw && wk > bk) continue;
                    if (fm->king_limit && n == 8 && kings >= 0 && (bk > kings || wk > kings)) continue;
                    snprintf(name, sizeof name, "db%d-%d%d%d%d", n, nb - bk, bk, nw - wk, wk);
                    add_name(files, count, n, nb, name);
                }
        }
}

void egdb_build_db_names(EgdbCore* core) {
    egdb_build_names(core->format, core->maxpieces, core->maxkings_1side_8pcs, core->files, &core->file_count);
}

int egdb_folder_named_pieces(const EgdbCore* core) {
    std::vector<EgdbFile> names(EGDB_MAX_FILES);
    int count = 0, most = 0;
    egdb_build_names(core->format, core->format->max_name_pieces, -1, names.data(), &count);
    for (int r = 0; r < count; ++r) {
        char path[EGDB_PATH_SIZE];
        if (names[r].pieces > most && egdb_join_path(path, core->directory, names[r].name, core->format->index_suffix) &&
            egdb_regular_file(path))
            most = names[r].pieces;
    }
    return most;
}

int egdb_damaged_files(const EgdbCore* core) {
    int n = 0;
    for (int i = 0; i < core->file_count; ++i) n += core->files[i].damaged != 0;
    return n;
}

// The previous stored subslice of a file ends where the next one starts.
static void set_end(EgdbSubslice* prev, int next_start_byte_in_block) {
    int sb = next_start_byte_in_block;
    if (sb % EGDB_SUBBLOCK_SIZE) prev->last_subblock = (u8)(sb / EGDB_SUBBLOCK_SIZE % EGDB_SUBBLOCKS);
    else if (sb) prev->last_subblock = (u8)((sb / EGDB_SUBBLOCK_SIZE - 1) % EGDB_SUBBLOCKS);
    else prev->last_subblock = EGDB_SUBBLOCKS - 1;
    if (prev->block_count == 1 && prev->first_subblock == prev->last_subblock) prev->single_subblock = 1;
}

static int single_value(int c) {
    switch (c) {
    case '+': return EGDB_WIN;
    case '-': return EGDB_LOSS;
    case '=': return EGDB_DRAW;
    case '.': return EGDB_UNKNOWN;
    default: return -1;
    }
}

static int haspartials_comment(EgdbSubslice* s, const char* text) {
    if (strstr(text, "haspartials")) s->haspartials = 1;
    return 0;
}

int egdb_read_comments(const EgdbCore* core, FILE* fp, EgdbSubslice* s) {
    int (*comment)(EgdbSubslice*, const char*) = core->format->comment ? core->format->comment : haspartials_comment;
    for (;;) {
        int c;
        do c = fgetc(fp);
        while (c != EOF && isspace(c));
        if (c != '#') {
            if (c != EOF) ungetc(c, fp);
            return 0;
        }
        char rest[120];
        if (!fgets(rest, sizeof rest, fp)) return 0;
        if (comment(s, rest)) return 1;
        // A comment longer than the buffer: the rest of its line is skipped too.
        if (!strchr(rest, '\n'))
            while ((c = fgetc(fp)) != EOF && c != '\n') {
            }
    }
}

// Unit numbers after a head: one per index unit, of which the first of each
// block is kept.
static bool read_block_indices(FILE* fp, int first_unit, std::vector<u32>& out) {
    out.clear();
    out.push_back(0);
    int counter = first_unit % 4;
    long long x;
    while (fscanf(fp, "%lld", &x) == 1) {
        if (x < 0 || x > 0x7fffffffLL) return false;
        if (++counter == 4) {
            counter = 0;
            out.push_back((u32)x);
        }
    }
    return true;
}

// The head "unit/start" in quarters of a block, comment lines, and the first
// position of every later quarter, of which those that begin a block are kept.
static int read_unit_record(EgdbCore* core, FILE* fp, EgdbSubslice* s, const char* index_path) {
    const int unit = core->format->block_size / 4;
    long long u, start;
    // A head with fewer than two numbers has no values of its own: refused.
    if (fscanf(fp, "%lld/%lld", &u, &start) < 2 || u < 0 || u / 4 > 0x7fffffffLL || start < 0 || start >= unit) {
        egdb_message(core, "Bad line in %s\n", index_path);
        return 1;
    }
    s->first_block = (i32)(u / 4);
    s->start_byte = (i32)((u % 4) * unit + start);
    std::vector<u32> indices;
    if (egdb_read_comments(core, fp, s) || !read_block_indices(fp, (int)(u % 4), indices)) {
        egdb_message(core, "Bad line in %s\n", index_path);
        return 1;
    }
    s->indices = (u32*)malloc(indices.size() * sizeof(u32));
    if (!s->indices) {
        egdb_message(core, "std::malloc error for indices array!\n");
        return 1;
    }
    memcpy(s->indices, indices.data(), indices.size() * sizeof(u32));
    s->block_count = (i32)indices.size();
    core->index_memory += egdb_round16(indices.size() * sizeof(u32));
    return 0;
}

// The number of positions of a subslice, found from where its record lies in
// the slice table.
static u64 subslice_positions(const EgdbCore* core, const EgdbSubslice* s) {
    for (int e = 0; e < EGDB_SLICES; ++e) {
        const EgdbSliceEntry& se = core->slices[e];
        if (!se.subslices || s < se.subslices || s >= se.subslices + se.count) continue;
        int m = e / 2;
        const int wk = m % 6, wm = m / 6 % 6, bk = m / 36 % 6, bm = m / 216;
        const u64 size = slice_size(bm, bk, wm, wk);
        const u64 first = (u64)(s - se.subslices) * EGDB_SUBSLICE_SIZE;
        const u64 rest = size > first ? size - first : 0;
        return rest < EGDB_SUBSLICE_SIZE ? rest : EGDB_SUBSLICE_SIZE;
    }
    return 0;
}

static u64 byte_positions(const EgdbCore* core, const EgdbSubslice* s, int k, const u8* block, int n) {
    if (core->format->positions_in) return core->format->positions_in(s, k, block, n);
    const u32* len = core->format->byte_lengths(s, k);
    u64 covered = 0;
    for (int p = k == 0 ? s->start_byte : 0; p < n && len[block[p]]; ++p) covered += len[block[p]];
    return covered;
}

// Whether the block file ends before the data of the last record that begins
// inside it: a record that runs past the file's last block, or bytes of its
// last block that cover fewer positions than are left of it.
static bool tail_missing(const EgdbCore* core, const EgdbFile* f, const OsFile* h, const EgdbSubslice* tail) {
    if (tail->value != EGDB_STORED) return true;  // refused: its blocks run past the file's end
    const int bs = core->format->block_size;
    const int k = tail->block_count - 1;
    const u64 at = ((u64)tail->first_block + (u64)k) * (u64)bs;
    std::vector<u8> block((size_t)bs, 0);
    int64_t n = at < f->file_bytes ? os_file_read_at(h, at, block.data(), (size_t)bs) : 0;
    if (n < 0) return false;  // unreadable now: the lookups will tell
    const u64 positions = subslice_positions(core, tail);
    const u64 before = tail->indices[k];
    const u64 left = positions > before ? positions - before : 0;
    return byte_positions(core, tail, k, block.data(), (int)n) < left;
}

// The next character that is not white space (nor the end-of-text byte some
// editors leave), or EOF.
static int next_text(FILE* fp) {
    int c;
    do c = fgetc(fp);
    while (c != EOF && (isspace(c) || c == 0x1A));
    return c;
}

int egdb_parse_index_file(EgdbCore* core, EgdbFile* f) {
    const EgdbFormat* fm = core->format;
    char block_path[EGDB_PATH_SIZE], index_path[EGDB_PATH_SIZE];
    if (!egdb_join_path(block_path, core->directory, f->name, fm->block_suffix) ||
        !egdb_join_path(index_path, core->directory, f->name, fm->index_suffix)) {
        egdb_message(core, "Database folder name too long: %s\n", core->directory);
        return 1;
    }
    OsFile h;
    if (os_file_open_read(block_path, &h) != OS_FILE_OK) {
        if (f->pieces <= fm->required_pieces) {
            egdb_message(core, "Cannot open %s\n", block_path);
            return 1;
        }
        if (fm->report_missing) egdb_message(core, "%s not present\n", block_path);
        return 0;
    }
    u64 size = 0;
    if (os_file_size(&h, &size) != OS_FILE_OK) {
        os_file_close(&h);
        egdb_message(core, "Error from close_file\n");
        return 1;
    }
    u64 blocks = (size + fm->block_size - 1) / fm->block_size;
    if (blocks > 0x7fffffffu) {
        os_file_close(&h);
        egdb_message(core, "Error parsing %s\n", index_path);
        return 1;
    }
    f->block_count = (i32)blocks;
    f->file_bytes = size;

    FILE* fp = os_file_open_stream(index_path, "r");
    if (!fp) {
        os_file_close(&h);
        egdb_message(core, "cannot open index file %s\n", index_path);
        return 1;
    }
    f->present = 1;
    EgdbSubslice* last = nullptr;
    int result = 0, records = 0;
    bool text_left = false;
    for (;;) {
        int c = next_text(fp);
        if (c == EOF) break;
        ungetc(c, fp);
        int bm, bk, wm, wk, number;
        char side;
        int n = fscanf(fp, " BASE%i,%i,%i,%i,%i,%c:", &bm, &bk, &wm, &wk, &number, &side);
        if (n <= 0) {  // the first text that is no record ends the index
            text_left = true;
            break;
        }
        // Counts and numbers index fixed tables: anything outside them refuses the file.
        if (n < 6 || bm < 0 || bm > 5 || bk < 0 || bk > 5 || wm < 0 || wm > 5 || wk < 0 || wk > 5 ||
            bm + bk + wm + wk > 9 || number < 0) {
            egdb_message(core, "Error parsing %s\n", index_path);
            result = 1;
            break;
        }
        EgdbSliceEntry& e = core->slices[egdb_slice_number(bm, bk, wm, wk, side == 'b' ? 0 : 1)];
        if (!e.subslices) {
            int count = subslice_count(bm, bk, wm, wk);
            e.subslices = (EgdbSubslice*)calloc((size_t)count, sizeof(EgdbSubslice));
            if (!e.subslices) {
                egdb_message(core, "Cannot allocate subslice subdb\n");
                result = 1;
                break;
            }
            e.count = count;
            core->index_memory += (u64)count * sizeof(EgdbSubslice);
        }
        if (number >= e.count) {
            egdb_message(core, "Error parsing %s\n", index_path);
            result = 1;
            break;
        }
        EgdbSubslice* s = &e.subslices[number];
        if (s->indices) {  // described twice: the first description would leak and dangle in the chain
            egdb_message(core, "Error parsing %s\n", index_path);
            result = 1;
            break;
        }
        ++records;
        c = fgetc(fp);
        if (c == EOF || !isdigit(c)) {
            if (!fm->single_values) {
                egdb_message(core, "Error parsing mtc index file.\n");
                result = 1;
                break;
            }
            int v = single_value(c);
            if (v < 0) {
                egdb_message(core, "Bad singlevalue line in %s\n", index_path);
                result = 1;
                break;
            }
            *s = EgdbSubslice{};
            s->value = (u8)v;
            s->file = f;
            continue;
        }
        ungetc(c, fp);
        s->value = EGDB_STORED;
        s->file = f;
        int r = fm->read_record ? fm->read_record(core, fp, s, index_path) : read_unit_record(core, fp, s, index_path);
        if (r) {
            result = r;
            break;
        }
        s->first_subblock = (u8)(s->start_byte / EGDB_SUBBLOCK_SIZE % 256);
        s->prev = last;
        if (last) {
            last->next = s;
            set_end(last, s->start_byte);
        } else {
            f->first_stored = s;
        }
        last = s;
        // Every block a record names must lie in the block file; one that
        // does not keeps its place in the chain (its neighbours' layout
        // follows from it) and answers unknown.
        const i64 end = (i64)s->first_block + (i64)s->block_count;
        if (end > f->block_count) {
            egdb_message(core,
                         "Record BASE%d,%d,%d,%d,%d,%c of %s lies outside its block file (blocks %d to %lld of "
                         "%d): its positions answer unknown\n",
                         bm, bk, wm, wk, number, side == 'b' ? 'b' : 'w', index_path, s->first_block,
                         (long long)end - 1, f->block_count);
            s->value = EGDB_UNKNOWN;
            s->refused = 1;
            f->damaged = 1;
        }
    }
    fclose(fp);
    if (result) {
        os_file_close(&h);
        return result;
    }
    i64 index_blocks = 0;
    if (last) {
        u64 end = size ? size - 1 : 0;
        last->last_subblock = (u8)((end / EGDB_SUBBLOCK_SIZE) % EGDB_SUBBLOCKS);
        if (last->block_count == 1 && last->first_subblock == last->last_subblock) last->single_subblock = 1;
        index_blocks = (i64)last->first_block + (i64)last->block_count;
        if (index_blocks != f->block_count)
            egdb_message(core, "count of index blocks dont match: %d %lld\n", f->block_count, (long long)index_blocks);
        // The last record that begins inside the file is where a cut file ends.
        const EgdbSubslice* tail = last;
        while (tail && tail->first_block >= f->block_count) tail = tail->prev;
        if (tail ? tail_missing(core, f, &h, tail) : f->block_count == 0) {
            egdb_message(core, "Block file %s is short (%llu bytes): the positions whose data lie beyond its end answer "
                         "unknown\n", block_path, (unsigned long long)size);
            f->damaged = 1;
        }
    }
    os_file_close(&h);
    if (records == 0 && size > 0) {
        // Its blocks are there, but nothing says what they hold: as if the
        // file were missing.
        egdb_message(core, "Index file %s holds no records: the slices of %s answer unknown\n", index_path, f->name);
        f->damaged = 1;
        f->present = 0;
    } else if (text_left && size > 0) {
        egdb_message(core, "Index file %s is damaged after its first %d records: the slices of the rest answer "
                     "unknown\n", index_path, records);
        f->damaged = 1;
    }
    if (last || fm->report_empty_index)
        egdb_message(core, "%10lld index blocks: %s\n", (long long)index_blocks, index_path);
    return 0;
}
