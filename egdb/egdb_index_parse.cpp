// The parse of a row's text index file into the slice table of subslice
// records, checked against the block file beside it.
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "egdb/egdb_cache.h"
#include "egdb/egdb_identify.h"
#include "egdb/egdb_index.h"

// A stored subslice that begins and ends in one sub-block of one block.
static void note_single_subblock(EgdbSubslice* s) {
    if (s->block_count == 1 && s->first_subblock == s->last_subblock) s->single_subblock = 1;
}

// The previous stored subslice of a file ends where the next one starts.
static void set_end(EgdbSubslice* prev, int next_start_byte_in_block) {
    int sb = next_start_byte_in_block;
    if (sb % EGDB_SUBBLOCK_SIZE) prev->last_subblock = (u8)(sb / EGDB_SUBBLOCK_SIZE % EGDB_SUBBLOCKS);
    else if (sb) prev->last_subblock = (u8)((sb / EGDB_SUBBLOCK_SIZE - 1) % EGDB_SUBBLOCKS);
    else prev->last_subblock = EGDB_SUBBLOCKS - 1;
    note_single_subblock(prev);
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

// How the block file ends against the last record that begins inside it:
// its data cover all of the record's positions, or the file ends before
// they do (short), or its bytes stop being data of the record before the
// file ends (longer than its data: of another format or folder).
enum TailEnd { TAIL_WHOLE, TAIL_SHORT, TAIL_LONGER };

// A file cut inside a code leaves that code's bytes unread at its end; no
// format's code is longer than this.
constexpr int EGDB_LONGEST_CODE_BYTES = 8;

// The first bytes (of n) of block k of a subslice that cover as many
// positions as all n: where the data of the block end. Its data begin at its
// start byte in its first block, which may lie past the n bytes.
static int data_end(const EgdbCore* core, const EgdbSubslice* s, int k, const u8* block, int n) {
    const u64 all = byte_positions(core, s, k, block, n);
    const int first = k == 0 ? s->start_byte : 0;
    if (first >= n) return n;
    int low = first, high = n;  // the positions covered grow with the bytes
    while (low < high) {
        const int mid = low + (high - low) / 2;
        if (byte_positions(core, s, k, block, mid) < all) low = mid + 1;
        else high = mid;
    }
    return low;
}

// `end` receives the file's bytes that hold data, when longer.
static TailEnd tail_end(const EgdbCore* core, const EgdbFile* f, const OsFile* h, const EgdbSubslice* tail,
                        u64* end) {
    if (tail->value != EGDB_STORED) return TAIL_SHORT;  // refused: its blocks run past the file's end
    const int bs = core->format->block_size;
    const int k = tail->block_count - 1;
    const u64 at = ((u64)tail->first_block + (u64)k) * (u64)bs;
    std::vector<u8> block((size_t)bs, 0);
    int64_t n = at < f->file_bytes ? os_file_read_at(h, at, block.data(), (size_t)bs) : 0;
    if (n < 0) return TAIL_WHOLE;  // unreadable now: the lookups will tell
    const u64 positions = subslice_positions(core, tail);
    const u64 before = tail->indices[k];
    const u64 left = positions > before ? positions - before : 0;
    if (byte_positions(core, tail, k, block.data(), (int)n) >= left) return TAIL_WHOLE;
    const int data = data_end(core, tail, k, block.data(), (int)n);
    if (n - data < EGDB_LONGEST_CODE_BYTES) return TAIL_SHORT;
    *end = at + (u64)data;
    return TAIL_LONGER;
}

// The next character that is not white space (nor the end-of-text byte some
// editors leave), or EOF.
static int next_text(FILE* fp) {
    int c;
    do c = fgetc(fp);
    while (c != EOF && (isspace(c) || c == 0x1A));
    return c;
}

// The block file of a row, opened, and its length in blocks. A missing one
// fails the open up to the format's required piece count; above it, the row
// is only left out (and said so when the format reports missing files).
enum BlockFileOpen { BLOCK_FILE_OPEN, BLOCK_FILE_MISSING, BLOCK_FILE_FAILED };

static BlockFileOpen open_block_file(EgdbCore* core, EgdbFile* f, const char* block_path, const char* index_path,
                                     OsFile* h) {
    const EgdbFormat* fm = core->format;
    if (os_file_open_read(block_path, h) != OS_FILE_OK) {
        if (f->pieces <= fm->required_pieces) {
            egdb_message(core, "Cannot open %s\n", block_path);
            return BLOCK_FILE_FAILED;
        }
        if (fm->report_missing) egdb_message(core, "%s not present\n", block_path);
        return BLOCK_FILE_MISSING;
    }
    u64 size = 0;
    if (os_file_size(h, &size) != OS_FILE_OK) {
        os_file_close(h);
        egdb_message(core, "Error from close_file\n");
        return BLOCK_FILE_FAILED;
    }
    u64 blocks = (size + fm->block_size - 1) / fm->block_size;
    if (blocks > 0x7fffffffu) {
        os_file_close(h);
        egdb_message(core, "Error parsing %s\n", index_path);
        return BLOCK_FILE_FAILED;
    }
    f->block_count = (i32)blocks;
    f->file_bytes = size;
    return BLOCK_FILE_OPEN;
}

// What the parse of one index file carries from record to record.
struct IndexParse {
    EgdbCore* core;
    EgdbFile* file;
    FILE* fp;
    const char* index_path;
    EgdbSubslice* last;  // the last stored record so far: the end of the file's chain
    int records;
    bool text_left;  // the index ended at text that is no record
    bool outside;    // a record names blocks the block file lacks
};

// A record's head "BASEbm,bk,wm,wk,number,side:": the slice of a material and
// side to move, and the number of the subslice in it.
struct RecordHead {
    int bm, bk, wm, wk, number;
    char side;
};

enum HeadRead {
    HEAD_READ,
    HEAD_END_OF_TEXT,
    HEAD_NO_RECORD,  // the first text that is no record ends the index
    HEAD_REFUSED,    // said in the log
};

static HeadRead read_record_head(IndexParse* p, RecordHead* r) {
    int c = next_text(p->fp);
    if (c == EOF) return HEAD_END_OF_TEXT;
    ungetc(c, p->fp);
    int n = fscanf(p->fp, " BASE%i,%i,%i,%i,%i,%c:", &r->bm, &r->bk, &r->wm, &r->wk, &r->number, &r->side);
    if (n <= 0) return HEAD_NO_RECORD;
    // Counts and numbers index fixed tables: anything outside them refuses the file.
    if (n < 6 || r->bm < 0 || r->bm > 5 || r->bk < 0 || r->bk > 5 || r->wm < 0 || r->wm > 5 || r->wk < 0 ||
        r->wk > 5 || r->bm + r->bk + r->wm + r->wk > 9 || r->number < 0) {
        egdb_message(p->core, "Error parsing %s\n", p->index_path);
        return HEAD_REFUSED;
    }
    return HEAD_READ;
}

// The subslice a head names, its slice's records made at the slice's first
// head; null, after the message, when the number lies past the slice or the
// subslice is described twice (the first description would leak and dangle
// in the chain).
static EgdbSubslice* named_subslice(IndexParse* p, const RecordHead& r) {
    EgdbCore* core = p->core;
    EgdbSliceEntry& e = core->slices[egdb_slice_number(r.bm, r.bk, r.wm, r.wk, r.side == 'b' ? 0 : 1)];
    if (!e.subslices) {
        int count = subslice_count(r.bm, r.bk, r.wm, r.wk);
        e.subslices = (EgdbSubslice*)calloc((size_t)count, sizeof(EgdbSubslice));
        if (!e.subslices) {
            egdb_message(core, "Cannot allocate subslice subdb\n");
            return nullptr;
        }
        e.count = count;
        core->index_memory += (u64)count * sizeof(EgdbSubslice);
    }
    if (r.number >= e.count || e.subslices[r.number].indices) {
        egdb_message(core, "Error parsing %s\n", p->index_path);
        return nullptr;
    }
    return &e.subslices[r.number];
}

// Whether a character ends a record: white space, the end of the text, or
// the end-of-text byte some editors leave.
static bool ends_record(int c) { return c == EOF || isspace(c) || c == 0x1A; }

// A record that gives all its positions one value, by the character c after
// its head, where the formats that allow it have one: 0, 1 after the message
// that refuses the file, or -1 when more follows the value than the end of
// the record (a damaged line, whose value may be any): the record answers
// unknown and ends the index.
static int read_single_value(IndexParse* p, EgdbSubslice* s, int c) {
    if (!p->core->format->single_values) {
        egdb_message(p->core, "Error parsing mtc index file.\n");
        return 1;
    }
    int v = single_value(c);
    if (v < 0) {
        egdb_message(p->core, "Bad singlevalue line in %s\n", p->index_path);
        return 1;
    }
    *s = EgdbSubslice{};
    s->file = p->file;
    const int next = fgetc(p->fp);
    if (!ends_record(next)) {
        s->value = EGDB_UNKNOWN;
        s->refused = 1;
        return -1;
    }
    if (next != EOF) ungetc(next, p->fp);
    s->value = (u8)v;
    return 0;
}

// A stored record joins the file's chain in index order: the one before it
// ends where it starts.
static void chain_stored(IndexParse* p, EgdbSubslice* s) {
    s->prev = p->last;
    if (p->last) {
        p->last->next = s;
        set_end(p->last, s->start_byte);
    } else {
        p->file->first_stored = s;
    }
    p->last = s;
}

// Every block a record names must lie in the block file; one that does not
// keeps its place in the chain (its neighbours' layout follows from it) and
// answers unknown.
static void refuse_blocks_outside_file(IndexParse* p, const RecordHead& r, EgdbSubslice* s) {
    EgdbFile* f = p->file;
    const i64 end = (i64)s->first_block + (i64)s->block_count;
    if (end <= f->block_count) return;
    egdb_message(p->core,
                 "Record BASE%d,%d,%d,%d,%d,%c of %s lies outside its block file (blocks %d to %lld of "
                 "%d): its positions answer unknown\n",
                 r.bm, r.bk, r.wm, r.wk, r.number, r.side == 'b' ? 'b' : 'w', p->index_path, s->first_block,
                 (long long)end - 1, f->block_count);
    s->value = EGDB_UNKNOWN;
    s->refused = 1;
    p->outside = true;
}

// A record whose data lie in the block file, read by the format's grammar.
static int read_stored(IndexParse* p, const RecordHead& r, EgdbSubslice* s) {
    const EgdbFormat* fm = p->core->format;
    s->value = EGDB_STORED;
    s->file = p->file;
    int result = fm->read_record ? fm->read_record(p->core, p->fp, s, p->index_path)
                                 : read_unit_record(p->core, p->fp, s, p->index_path);
    if (result) return result;
    s->first_subblock = (u8)(s->start_byte / EGDB_SUBBLOCK_SIZE % 256);
    chain_stored(p, s);
    refuse_blocks_outside_file(p, r, s);
    return 0;
}

// The records up to the end of the text or to the first text that is no
// record: 0, or non-zero after the message of the first that refuses the file.
static int read_records(IndexParse* p) {
    for (;;) {
        RecordHead r;
        switch (read_record_head(p, &r)) {
        case HEAD_READ: break;
        case HEAD_END_OF_TEXT: return 0;
        case HEAD_NO_RECORD:
            p->text_left = true;
            return 0;
        case HEAD_REFUSED: return 1;
        }
        EgdbSubslice* s = named_subslice(p, r);
        if (!s) return 1;
        int c = fgetc(p->fp);
        int result;
        if (c == EOF || !isdigit(c)) {
            result = read_single_value(p, s, c);
        } else {
            ungetc(c, p->fp);
            result = read_stored(p, r, s);
        }
        if (result < 0) {
            p->text_left = true;
            return 0;
        }
        if (result) return result;
        ++p->records;
    }
}

// The last stored record runs to the last byte of the block file.
static void end_last_record(EgdbSubslice* last, u64 file_bytes) {
    u64 end = file_bytes ? file_bytes - 1 : 0;
    last->last_subblock = (u8)((end / EGDB_SUBBLOCK_SIZE) % EGDB_SUBBLOCKS);
    note_single_subblock(last);
}

// The record read last before a damaged one: the record after it would
// have told where its data end, and the damage may lie in its own numbers.
// Its end is known only when it is the block file's last record: its blocks
// run to the file's last block, and the file's last byte is the one that
// covers its last position. Otherwise it answers unknown.
static void settle_record_before_damage(const IndexParse* p, const OsFile* h) {
    EgdbSubslice* last = p->last;
    if (last->value != EGDB_STORED) return;
    const EgdbCore* core = p->core;
    const EgdbFile* f = p->file;
    const int bs = core->format->block_size;
    const int k = last->block_count - 1;
    const u64 at = ((u64)last->first_block + (u64)k) * (u64)bs;
    bool ends_the_file = (i64)last->first_block + last->block_count == f->block_count && at < f->file_bytes;
    if (ends_the_file) {
        std::vector<u8> block((size_t)bs, 0);
        const int64_t n = os_file_read_at(h, at, block.data(), (size_t)bs);
        const u64 positions = subslice_positions(core, last);
        const u64 left = positions > last->indices[k] ? positions - last->indices[k] : 0;
        const int first = k == 0 ? last->start_byte : 0;
        ends_the_file = n > first && (u64)n == f->file_bytes - at &&
                        byte_positions(core, last, k, block.data(), (int)n) >= left &&
                        byte_positions(core, last, k, block.data(), (int)n - 1) < left;
    }
    if (ends_the_file) {
        end_last_record(last, f->file_bytes);
        return;
    }
    egdb_message(core, "The record before the damaged one in %s has no known end: its positions answer unknown\n",
                 p->index_path);
    last->value = EGDB_UNKNOWN;
    last->refused = 1;
}

// The last record that begins inside the block file is where the file
// should end. One that ends before its data (cut) or goes on past them
// (written for another index: of another format or folder) does not belong
// with its index: its bytes before the end may decode, but to values of
// another database, so none of its records is kept and every slice of the
// file answers unknown, as when it holds another number of blocks. True
// when the file was refused.
static bool check_block_file_end(const IndexParse* p, const OsFile* h, const char* block_path) {
    EgdbFile* f = p->file;
    const EgdbSubslice* tail = p->last;
    while (tail && tail->first_block >= f->block_count) tail = tail->prev;
    u64 end = 0;
    const TailEnd e = tail ? tail_end(p->core, f, h, tail, &end) : f->block_count == 0 ? TAIL_SHORT : TAIL_WHOLE;
    if (e == TAIL_WHOLE) return false;
    if (e == TAIL_SHORT)
        egdb_message(p->core,
                     "Block file %s is short (%llu bytes): it was cut short, or comes from another database; the "
                     "slices of %s answer unknown\n",
                     block_path, (unsigned long long)f->file_bytes, f->name);
    else
        egdb_message(p->core,
                     "Block file %s is longer than its data (%llu bytes, its data end at byte %llu): it was changed, "
                     "or comes from another database; the slices of %s answer unknown\n",
                     block_path, (unsigned long long)f->file_bytes, (unsigned long long)end, f->name);
    egdb_note_damaged(p->core, f, p->core->format->block_suffix);
    egdb_drop_file(p->core, f);
    return true;
}

// The slice entries (both sides to move) of the materials a row's file holds.
static std::vector<EgdbSliceEntry*> file_slices(EgdbCore* core, const EgdbFile* f) {
    std::vector<EgdbSliceEntry*> entries;
    for (int bm = 0; bm <= 5; ++bm)
        for (int bk = 0; bk + bm <= 5; ++bk)
            for (int wm = 0; wm <= 5; ++wm)
                for (int wk = 0; wk + wm <= 5; ++wk) {
                    const int n = bm + bk + wm + wk;
                    if (n != f->pieces) continue;
                    char name[24];
                    if (n <= core->format->whole_db_pieces) snprintf(name, sizeof name, "db%d", n);
                    else snprintf(name, sizeof name, "db%d-%d%d%d%d", n, bm, bk, wm, wk);
                    if (strcmp(name, f->name)) continue;
                    for (int color = 0; color < 2; ++color)
                        entries.push_back(&core->slices[egdb_slice_number(bm, bk, wm, wk, color)]);
                }
    return entries;
}

// The slices of a row's file that no record of its index gave, marked to
// answer unknown: its index was refused or ends before them.
static void mark_unread_slices_unknown(EgdbCore* core, const EgdbFile* f) {
    for (EgdbSliceEntry* e : file_slices(core, f))
        if (!e->subslices) e->unknown = 1;
}

// A block file and an index that do not belong together: neither says
// which is wrong, so none of the records is kept and every slice of the
// file answers unknown. The file is left out as if missing.
void egdb_drop_file(EgdbCore* core, EgdbFile* f) {
    for (EgdbSliceEntry* e : file_slices(core, f)) {
        egdb_free_slice(e);
        e->unknown = 1;
    }
    f->first_stored = nullptr;
    f->present = 0;
}

// A block file of another length than its index describes was cut short or
// comes from another folder or format; its bytes would answer wrong values.
static void refuse_mismatched_blocks(const IndexParse* p, const char* block_path, i64 index_blocks) {
    EgdbFile* f = p->file;
    egdb_message(p->core,
                 "Block file %s holds %d blocks, but its index describes %lld: it was cut short, or comes from "
                 "another database; the slices of %s answer unknown\n",
                 block_path, f->block_count, (long long)index_blocks, f->name);
    egdb_note_damaged(p->core, f, p->core->format->block_suffix);
    egdb_drop_file(p->core, f);
}

// An index that says nothing of the blocks beside it leaves the file as if it
// were missing; one that ends at text that is no record leaves the slices of
// the rest unknown. An empty block file has nothing to lose.
static void report_unread_index(const IndexParse* p) {
    EgdbFile* f = p->file;
    if (f->file_bytes == 0 || !f->present) return;
    const char* suffix = p->core->format->index_suffix;
    if (p->records == 0) {
        if (p->text_left)
            egdb_message(p->core, "Index file %s is damaged at its first record: the slices of %s answer unknown\n",
                         p->index_path, f->name);
        else
            egdb_message(p->core, "Index file %s holds no records: the slices of %s answer unknown\n",
                         p->index_path, f->name);
        egdb_note_damaged(p->core, f, suffix);
        f->present = 0;
        mark_unread_slices_unknown(p->core, f);
    } else if (p->text_left) {
        egdb_message(p->core, "Index file %s is damaged after its first %d records: the slices of the rest answer "
                     "unknown\n", p->index_path, p->records);
        egdb_note_damaged(p->core, f, suffix);
        mark_unread_slices_unknown(p->core, f);
    }
}

// What the open knows of an index file's CRC-32: nothing, that the file
// has one of the values known for it (a file may have several: the
// identification rows of releases), or that it has none of them.
enum IndexCrc { INDEX_CRC_UNKNOWN, INDEX_CRC_MATCHES, INDEX_CRC_DIFFERS };

static IndexCrc check_index_crc(const EgdbCore* core, const char* name, u32 crc, u32* expected) {
    const EgdbKnownCrcs& k = core->known_crcs;
    bool known = false;
    for (int i = 0; i < k.count; ++i) {
        if (!egdb_same_file_name(k.rows[i].name, name)) continue;
        if (k.rows[i].crc == crc) return INDEX_CRC_MATCHES;
        if (!known) *expected = k.rows[i].crc;
        known = true;
    }
    for (int i = 0; i < k.open_check->count; ++i) {
        const EgdbIdentifyEntry& row = k.open_check->rows[i];
        if (row.type != core->type || !egdb_same_file_name(row.index_file, name)) continue;
        if (row.crc == crc) return INDEX_CRC_MATCHES;
        if (!known) *expected = row.crc;
        known = true;
    }
    return known ? INDEX_CRC_DIFFERS : INDEX_CRC_UNKNOWN;
}

// An index file that identifies another format than the rest of the folder.
static const EgdbForeignFile* foreign_index(const EgdbCore* core, const char* name) {
    const EgdbIdentity* id = core->known_crcs.identity;
    for (int i = 0; id && i < id->foreign_count; ++i)
        if (egdb_same_file_name(id->foreign[i].name, name)) return &id->foreign[i];
    return nullptr;
}

// An index file whose CRC the open knows and that has none of its values
// was changed, or was copied from another folder or format: its records
// would answer wrong values, so none is read, and the slices of its file
// answer unknown. False for a file that matches, one whose CRC is not known,
// and one that cannot be read (the parse then says so).
static bool index_refused_by_crc(EgdbCore* core, EgdbFile* f, const char* index_path) {
    char name[40];
    snprintf(name, sizeof name, "%s%s", f->name, core->format->index_suffix);
    if (const EgdbForeignFile* ff = foreign_index(core, name)) {
        char outcome[64];
        snprintf(outcome, sizeof outcome, "the slices of %s answer unknown", f->name);
        egdb_say_foreign_index(core, index_path, ff->type, outcome);
        egdb_note_damaged(core, f, core->format->index_suffix);
        mark_unread_slices_unknown(core, f);
        return true;
    }
    if (!core->known_crcs.open_check) return false;
    u32 crc, expected = 0;
    if (file_crc_by_name(index_path, &crc) != 0 || check_index_crc(core, name, crc, &expected) != INDEX_CRC_DIFFERS)
        return false;
    egdb_message(core,
                 "Index file %s failed its CRC check (expected %08x, got %08x): it was changed, or comes from another "
                 "database; the slices of %s answer unknown\n",
                 index_path, expected, crc, f->name);
    egdb_note_damaged(core, f, core->format->index_suffix);
    mark_unread_slices_unknown(core, f);
    return true;
}

// A row's index file read against its block file: its records into the slice
// table, each stored one chained and checked to lie in the block file.
int egdb_parse_index_file(EgdbCore* core, EgdbFile* f) {
    const EgdbFormat* fm = core->format;
    char block_path[EGDB_PATH_SIZE], index_path[EGDB_PATH_SIZE];
    if (!egdb_join_path(block_path, core->directory, f->name, fm->block_suffix) ||
        !egdb_join_path(index_path, core->directory, f->name, fm->index_suffix)) {
        egdb_message(core, "Database folder name too long: %s\n", core->directory);
        return 1;
    }
    OsFile h;
    const BlockFileOpen opened = open_block_file(core, f, block_path, index_path, &h);
    if (opened != BLOCK_FILE_OPEN) return opened == BLOCK_FILE_FAILED ? 1 : 0;
    if (index_refused_by_crc(core, f, index_path)) {
        os_file_close(&h);
        return 0;
    }
    FILE* fp = os_file_open_stream(index_path, "r");
    if (!fp) {
        os_file_close(&h);
        egdb_message(core, "cannot open index file %s\n", index_path);
        return 1;
    }
    f->present = 1;
    IndexParse p{core, f, fp, index_path, nullptr, 0, false, false};
    const int result = read_records(&p);
    fclose(fp);
    if (result) {
        os_file_close(&h);
        return result;
    }
    i64 index_blocks = 0;
    bool dropped = false;
    if (p.last) {
        index_blocks = (i64)p.last->first_block + (i64)p.last->block_count;
        if (p.text_left) {
            // An index that stopped at damage describes only the blocks before it.
            settle_record_before_damage(&p, &h);
        } else {
            end_last_record(p.last, f->file_bytes);
            dropped = index_blocks != f->block_count;
            if (dropped) {
                egdb_message(core, "count of index blocks dont match: %d %lld\n", f->block_count,
                             (long long)index_blocks);
                refuse_mismatched_blocks(&p, block_path, index_blocks);
            } else {
                dropped = check_block_file_end(&p, &h, block_path);
            }
        }
    }
    os_file_close(&h);
    if (p.outside && !dropped) egdb_note_damaged(core, f, fm->index_suffix);
    report_unread_index(&p);
    if (p.last || fm->report_empty_index)
        egdb_message(core, "%10lld index blocks: %s\n", (long long)index_blocks, index_path);
    return 0;
}
