/*
 * Opens a folder of endgame database files and finds the stored data for a position in them. The
 * index text of each file is parsed into subslice records, kept in a table by piece counts and
 * side to move and chained in file order. Block files are then held whole in memory or read block
 * by block into a ring of least recently used buffers. A lookup turns a position into a subslice
 * and an index, picks the sub-block by its running index, and adds run lengths byte by byte until
 * the index is passed. egdb_core_init fixes the order of the steps, since each one uses counts and
 * memory totals left by those before it. With a format lock, a window on a cache buffer is handed
 * out locked and must be ended with egdb_scan_done.
 */
#include "egdb/egdb_cache.h"

#include <cctype>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "egdb/egdb_index.h"
#include "os/clock.h"
#include "os/memory.h"

static const u64 MIB = 1u << 20;

// Formats into a fixed buffer, so text beyond 599 characters is cut off. With no callback set the
// arguments are not formatted at all.
void egdb_message(const EgdbCore* core, const char* format, ...) {
    if (!core->msg) return;
    char text[600];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof text, format, args);
    va_end(args);
    core->msg(text);
}

// Rounds up to a multiple of 16: 0 stays 0, 1 gives 16, 16 stays 16 and 17 gives 32. Used here for
// the memory tally, not for the size of an allocation.
u64 egdb_round16(u64 n) { return (n + 15) / 16 * 16; }

// Tests by opening for reading, so a file that exists but cannot be opened counts as absent.
static bool regular_file(const char* path) {
    OsFile h;
    if (os_file_open_read(path, &h) != OS_FILE_OK) return false;
    os_file_close(&h);
    return true;
}

// ---- names and index files ----

static void add_name(EgdbFile* files, int* count, int pieces, int max_per_side, const char* name) {
    // Names beyond the table size are dropped without a message. The vectors that callers pass in
    // have exactly this many rows.
    if (*count >= EGDB_MAX_FILES) return;
    EgdbFile& f = files[(*count)++];
    f.pieces = (u8)pieces;
    f.max_per_side = (u8)max_per_side;
    // Copies no terminator: the row must be zeroed beforehand, and the last byte of the name is
    // left untouched so that it stays zero.
    memcpy(f.name, name, strnlen(name, sizeof f.name - 1));
    // Marks the file as not open. The zero of a cleared row could be taken for a real descriptor
    // when egdb_core_free closes the handles.
    f.handle.handle = -1;
}

// The rows of the format's file names up to `top` pieces, into zeroed rows.
static void build_names(const EgdbFormat* fm, int top, int kings, EgdbFile* files, int* count) {
    char name[24];
    *count = 0;
    // These rows are added whatever `top` is; file_in_limit keeps the ones above the piece limit
    // out later. Rows come out in ascending piece count, and loops that stop at the first row
    // above the limit depend on that.
    for (int n = 2; n <= fm->whole_db_pieces; ++n) {
        snprintf(name, sizeof name, "db%d", n);
        add_name(files, count, n, n - 1, name);
    }
    if (top > fm->max_name_pieces) top = fm->max_name_pieces;
    for (int n = fm->whole_db_pieces + 1; n <= top; ++n)
        for (int nb = 1; nb < n; ++nb) {
            int nw = n - nb;
            // Only splits with the larger side first, of at most five pieces, have a name: seven
            // pieces give 4-3 and 5-2, but neither 3-4 nor 6-1. Lookups reach the mirrored
            // positions by reversing colors.
            if (nw > nb || nb > 5) continue;
            for (int bk = 0; bk <= nb; ++bk)
                for (int wk = 0; wk <= nw; ++wk) {
                    // With equal sides the same material occurs twice with colors exchanged. Of
                    // 3-3 with kings 2-1 and 1-2, just the first is named.
                    if (nb == nw && wk > bk) continue;
                    // The king limit thins out the eight-piece rows alone, and a negative limit
                    // switches it off.
                    if (fm->king_limit && n == 8 && kings >= 0 && (bk > kings || wk > kings)) continue;
                    // The digits are men and kings of the larger side, then men and kings of the
                    // other. Four pieces with one king against three with two kings give
                    // "db7-3112".
                    snprintf(name, sizeof name, "db%d-%d%d%d%d", n, nb - bk, bk, nw - wk, wk);
                    add_name(files, count, n, nb, name);
                }
        }
}

void egdb_build_db_names(EgdbCore* core) {
    build_names(core->format, core->maxpieces, core->maxkings_1side_8pcs, core->files, &core->file_count);
}

// Finds the largest piece count for which an index file can be opened, or 0 if there is none. It
// passes -1 as the king limit, so the core's own limits hide no name.
int egdb_folder_named_pieces(const EgdbCore* core) {
    std::vector<EgdbFile> names(EGDB_MAX_FILES);
    int count = 0, most = 0;
    build_names(core->format, core->format->max_name_pieces, -1, names.data(), &count);
    for (int r = 0; r < count; ++r) {
        char path[EGDB_PATH_SIZE];
        // The piece count is compared first, so once one file of a size has been found the other
        // names of that size cost no disk access.
        if (names[r].pieces > most && egdb_join_path(path, core->directory, names[r].name, core->format->index_suffix) &&
            regular_file(path))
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
    // Works from where the next record starts. A start 5 bytes into sub-block 2 means the two
    // records share sub-block 2; a start exactly at sub-block 2 means the previous one ended in
    // sub-block 1; a start at byte 0 means it filled its block to the last sub-block.
    int sb = next_start_byte_in_block;
    if (sb % EGDB_SUBBLOCK_SIZE) prev->last_subblock = (u8)(sb / EGDB_SUBBLOCK_SIZE % EGDB_SUBBLOCKS);
    else if (sb) prev->last_subblock = (u8)((sb / EGDB_SUBBLOCK_SIZE - 1) % EGDB_SUBBLOCKS);
    else prev->last_subblock = EGDB_SUBBLOCKS - 1;
    // The block count must be 1 as well, because equal sub-block numbers in different blocks are
    // different places.
    if (prev->block_count == 1 && prev->first_subblock == prev->last_subblock) prev->single_subblock = 1;
}

// Maps the character after a record head to the value shared by the whole subslice. Anything else,
// end of file included, gives -1, which the parser takes as a bad line.
static int single_value(int c) {
    switch (c) {
    case '+': return EGDB_WIN;
    case '-': return EGDB_LOSS;
    case '=': return EGDB_DRAW;
    case '.': return EGDB_UNKNOWN;
    default: return -1;
    }
}

// The comment handler for formats without their own. It returns 0, as a nonzero result would make
// egdb_read_comments refuse the record.
static int haspartials_comment(EgdbSubslice* s, const char* text) {
    if (strstr(text, "haspartials")) s->haspartials = 1;
    return 0;
}

// Consumes white space and lines that begin with '#', and leaves the next other character in the
// stream for the caller's fscanf. Returns 1 when the format's handler refuses a comment; the end
// of the file is no error.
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
        // The handler sees at most the first 119 characters after the '#'.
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
    // Entry 0 stands for the block in which the record begins, whose first position is 0. If the
    // record begins in quarter 2, the first number belongs to quarter 3 and is dropped, and the
    // second opens the next block and is kept. From quarter 0, three numbers are dropped before
    // the fourth is kept.
    out.clear();
    out.push_back(0);
    int counter = first_unit % 4;
    long long x;
    // Stops without error at the first text that is no number, normally the next record's head,
    // which stays in the stream for the parser.
    while (fscanf(fp, "%lld", &x) == 1) {
        // Positions inside a subslice have 31 bits, so a larger number cannot be a valid first
        // position.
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
    // Turns quarters into a block and a byte within it. With quarters of 1024 bytes, the head 6/10
    // gives block 1 and start byte 2 * 1024 + 10 = 2058. As the start is below one quarter,
    // start_byte stays below the block size.
    s->first_block = (i32)(u / 4);
    s->start_byte = (i32)((u % 4) * unit + start);
    std::vector<u32> indices;
    // Comments have to be consumed before the numbers, since reading numbers would stop at a '#'
    // and leave the record with its first entry alone.
    if (egdb_read_comments(core, fp, s) || !read_block_indices(fp, (int)(u % 4), indices)) {
        egdb_message(core, "Bad line in %s\n", index_path);
        return 1;
    }
    // Owned by the subslice and released in egdb_core_free. A non-null array also tells
    // egdb_parse_index_file that this subslice has been described already.
    s->indices = (u32*)malloc(indices.size() * sizeof(u32));
    if (!s->indices) {
        egdb_message(core, "std::malloc error for indices array!\n");
        return 1;
    }
    memcpy(s->indices, indices.data(), indices.size() * sizeof(u32));
    s->block_count = (i32)indices.size();
    // index_memory is a running tally. It is later taken off the cache size to find how much is
    // left for whole files and buffers.
    core->index_memory += egdb_round16(indices.size() * sizeof(u32));
    return 0;
}

// The number of positions of a subslice, found from where its record lies in
// the slice table.
static u64 subslice_positions(const EgdbCore* core, const EgdbSubslice* s) {
    // A record does not store its own piece counts, so the slice is found by testing which table
    // the pointer lies in.
    for (int e = 0; e < EGDB_SLICES; ++e) {
        const EgdbSliceEntry& se = core->slices[e];
        if (!se.subslices || s < se.subslices || s >= se.subslices + se.count) continue;
        // Undoes egdb_slice_number and must change together with it. Entry 459 is side 1 of 229,
        // and 229 = 1 * 216 + 0 * 36 + 2 * 6 + 1: one black man, no black king, two white men and
        // one white king.
        int m = e / 2;
        const int wk = m % 6, wm = m / 6 % 6, bk = m / 36 % 6, bm = m / 216;
        const u64 size = slice_size(bm, bk, wm, wk);
        const u64 first = (u64)(s - se.subslices) * EGDB_SUBSLICE_SIZE;
        // Every subslice but the last of a slice is full; the last one holds what remains after
        // the full ones before it.
        const u64 rest = size > first ? size - first : 0;
        return rest < EGDB_SUBSLICE_SIZE ? rest : EGDB_SUBSLICE_SIZE;
    }
    return 0;
}

// Adds up the run lengths of the first n bytes of a block. In the record's first block the count
// begins at start_byte, because earlier bytes belong to the previous record. A byte of length 0
// ends the data.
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
    // A block that begins at or past the end of the file reads as 0 bytes and so covers no
    // positions.
    int64_t n = at < f->file_bytes ? os_file_read_at(h, at, block.data(), (size_t)bs) : 0;
    if (n < 0) return false;  // unreadable now: the lookups will tell
    const u64 positions = subslice_positions(core, tail);
    // The kept index of the last block is its first position. In a subslice of 1000 positions
    // whose last block begins at 900, the bytes present must cover at least 100.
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

// Reads one index file into the slice table and checks it against its block file. A nonzero result
// stops the opening of the database. An absent optional file returns 0 with `present` clear, and
// damage that can be confined to some positions sets `damaged` and returns 0 as well.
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
        // Small files up to required_pieces must exist; larger ones may be absent, and lookups
        // then report their slices as unavailable.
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
    // A short last block counts as a block: with 4096-byte blocks, 4097 bytes make 2. The result
    // is limited to 31 bits because block numbers are kept as i32.
    u64 blocks = (size + fm->block_size - 1) / fm->block_size;
    if (blocks > 0x7fffffffu) {
        os_file_close(&h);
        egdb_message(core, "Error parsing %s\n", index_path);
        return 1;
    }
    f->block_count = (i32)blocks;
    // The exact size is kept next to the rounded block count, so that cut_at_file_end can tell
    // data from the filling after it.
    f->file_bytes = size;

    FILE* fp = os_file_open_stream(index_path, "r");
    if (!fp) {
        os_file_close(&h);
        egdb_message(core, "cannot open index file %s\n", index_path);
        return 1;
    }
    f->present = 1;
    // The latest stored record, to which the next one is chained. Records with a single value own
    // no bytes in the block file and stay out of the chain.
    EgdbSubslice* last = nullptr;
    int result = 0, records = 0;
    bool text_left = false;
    for (;;) {
        int c = next_text(fp);
        if (c == EOF) break;
        ungetc(c, fp);
        int bm, bk, wm, wk, number;
        char side;
        // Zero or less means the text does not begin like a record, while 1 to 5 means a head that
        // breaks off. The first ends the index, the second refuses the file.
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
        // The table of a slice is made when its first record turns up. Its length follows from the
        // piece counts and not from the file, so a record number can be checked against it before
        // use.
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
        // A digit begins the place of stored data; any other character is the single value of the
        // whole subslice, which only some formats allow.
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
            // Needed although no data are read from it: egdb_build_autoload_list finds a slice's
            // file through its first subslice, whatever value that one has.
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
        // A record does not say where it ends. Its last sub-block becomes known when the next
        // stored record is read, so set_end is applied here to the previous one, and the final
        // record is completed after the loop.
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
            // Replacing EGDB_STORED keeps lookups and the autoload arrays away from its blocks.
            // The refused flag lets egdb_wld_window count such a request as not present instead of
            // as an answered one.
            s->value = EGDB_UNKNOWN;
            s->refused = 1;
            f->damaged = 1;
        }
    }
    fclose(fp);
    // What was allocated so far stays attached to the core and is released by egdb_core_free when
    // the opening fails.
    if (result) {
        os_file_close(&h);
        return result;
    }
    i64 index_blocks = 0;
    if (last) {
        // No record follows the last one, so its end is taken from the last byte of the file. Size
        // - 1 is used so that a file ending exactly on a sub-block boundary counts the sub-block
        // before it.
        u64 end = size ? size - 1 : 0;
        last->last_subblock = (u8)((end / EGDB_SUBBLOCK_SIZE) % EGDB_SUBBLOCKS);
        if (last->block_count == 1 && last->first_subblock == last->last_subblock) last->single_subblock = 1;
        index_blocks = (i64)last->first_block + (i64)last->block_count;
        // A mismatch is reported but does not refuse the file; whether data are missing is decided
        // by the check below.
        if (index_blocks != f->block_count)
            egdb_message(core, "count of index blocks dont match: %d %lld\n", f->block_count, (long long)index_blocks);
        // The last record that begins inside the file is where a cut file ends.
        const EgdbSubslice* tail = last;
        while (tail && tail->first_block >= f->block_count) tail = tail->prev;
        // With no record beginning inside the file, each stored one has been refused above, and
        // the shortage is reported here just for an empty block file. The handle has to stay open
        // until this check has read the tail.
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

// ---- whole files and the autoload budget ----

static bool file_in_limit(const EgdbCore* core, const EgdbFile& f) { return f.pieces <= core->maxpieces; }

// Lists files in the order in which they deserve memory: the small whole-database files first,
// then the others by total number of kings and, within that, by piece count. mark_autoload and
// preload both follow this order.
void egdb_build_autoload_list(EgdbCore* core) {
    const int whole = core->format->whole_db_pieces;
    const int top = core->maxpieces;
    core->autoload_count = 0;
    for (int i = 0; i < core->file_count; ++i)
        if (core->files[i].pieces <= whole) core->autoload_list[core->autoload_count++] = &core->files[i];
    for (int K = 0; K <= top; ++K)
        for (int n = whole + 1; n <= top; ++n)
            for (int bk = 0; bk <= (K < n ? K : n); ++bk) {
                int wk = K - bk;
                if (K > n) continue;
                for (int bm = 0; bm <= n - K; ++bm) {
                    int nb = bm + bk, nw = n - nb, wm = nw - wk;
                    // Rules out splits that have no file and keeps every count within 0 to 5
                    // before the slice table is indexed. For 5 pieces with one king on the smaller
                    // side, 3 men against 1 man and 1 king passes, while 2 men against 3 pieces
                    // does not.
                    if (nb < 1 || nw < 1 || nw > nb || nb > 5 || wm < 0) continue;
                    if (nb == nw && wk > bk) continue;
                    const EgdbSliceEntry* e = &core->slices[egdb_slice_number(bm, bk, wm, wk, 0)];
                    // In formats that allow it, a slice may be described for just one side to
                    // move, and either side leads to the same file.
                    if (!e->subslices && core->format->autoload_either_side)
                        e = &core->slices[egdb_slice_number(bm, bk, wm, wk, 1)];
                    if (!e->subslices || !e->subslices[0].file || !e->subslices[0].file->present) continue;
                    if (core->autoload_count < EGDB_MAX_FILES)
                        core->autoload_list[core->autoload_count++] = e->subslices[0].file;
                }
            }
}

// Decides how many megabytes of files may be held whole. If everything fits, or misses by less
// than 20 MB, the total plus one is returned, so that rounding down leaves nothing out.
int egdb_autoload_budget_mb(int cache_mb, u64 index_memory, u64 total_file_bytes) {
    // Signed on purpose: an index larger than the cache gives a negative figure, which falls into
    // the small fixed budget instead of wrapping to a huge one.
    i64 avail = (i64)cache_mb - (i64)(index_memory / MIB);
    i64 total = (i64)(total_file_bytes / MIB);
    if (total - avail < 20) return (int)(total + 1);
    if (avail < 15) return 2;
    if (avail <= 1000) {
        // The share grows from about 18 to 35 percent as the room grows to 1000 MB. With 500 MB it
        // is 0.085 + 0.18 = 0.265, a budget of 132 MB. At 1000 MB it meets the flat 35 percent
        // used above that.
        float share = (float)((double)avail * 0.17 / 1000.0 + 0.18);
        return (int)(share * (float)avail);
    }
    return (int)((double)avail * 0.35);
}

static void mark_autoload(EgdbCore* core, int cache_mb) {
    const EgdbFormat* fm = core->format;
    u64 total = 0;
    for (int i = 0; i < core->file_count; ++i)
        if (core->files[i].present && file_in_limit(core, core->files[i]))
            total += (u64)core->files[i].block_count * fm->block_size;
    // index_memory must hold the parsed index and not yet the file images, so this runs after all
    // index files are read and before open_block_files.
    int budget = egdb_autoload_budget_mb(cache_mb, core->index_memory, total);
    egdb_build_autoload_list(core);
    u64 sum = 0;
    for (int i = 0; i < core->autoload_count; ++i) {
        EgdbFile* f = core->autoload_list[i];
        if (!f->present || f->autoload || !file_in_limit(core, *f)) continue;
        // The sum also grows for files that are not taken. Once the budget is exceeded no later
        // file slips in, however small, except the whole-database files, which are loaded
        // regardless of the budget.
        sum += (u64)f->block_count;
        if (f->pieces <= fm->whole_db_pieces || sum * fm->block_size / MIB <= (u64)budget) {
            f->autoload = 1;
            egdb_message(core, "autoload %s\n", f->name);
        }
    }
}

// The running index at each sub-block start of one subslice's bytes in a file
// image; slots past the image end stay unreachable.
static int build_autoload_subindices(EgdbCore* core, EgdbSubslice* s, u64* bytes) {
    const EgdbFile* f = s->file;
    // Slots are counted from the start of the record's first block, not from its first byte. In
    // blocks of 64 sub-blocks, two blocks ending in sub-block 5 need 128 - 63 + 5 = 70 slots,
    // numbers 0 to 69.
    u64 slots = (u64)s->block_count * EGDB_SUBBLOCKS - 63 + s->last_subblock;
    // The slot of the first sub-block must exist whatever end was worked out, since lookups search
    // from there.
    if (slots < (u64)s->first_subblock + 1) slots = (u64)s->first_subblock + 1;
    s->autoload_subindices = (u32*)malloc(slots * sizeof(u32));
    if (!s->autoload_subindices) {
        egdb_message(core, "Cannot allocate memory for autoload subindices array\n");
        return 1;
    }
    s->autoload_slots = (u32)slots;
    *bytes += slots * sizeof(u32);
    // The first sub-block may begin with bytes of the previous record, so its slot is set to 0
    // here and not by the loop. Later slots start at a value above any 31-bit index, which keeps a
    // search from choosing one that the image does not reach.
    for (u64 j = 0; j < slots; ++j) s->autoload_subindices[j] = j <= s->first_subblock ? 0 : 0xFFFFFFFFu;
    const int bs = core->format->block_size;
    const u64 base = (u64)s->first_block * bs;
    const u32* len = core->format->byte_lengths(s, 0);
    u32 running = 0;
    for (u64 p = (u64)s->start_byte; base + p < f->image_bytes; ++p) {
        // The meaning of a byte may differ from block to block, so the length table is fetched
        // again at each block start.
        if (p % bs == 0) len = core->format->byte_lengths(s, (int)(p / bs));
        if (p % EGDB_SUBBLOCK_SIZE == 0) {
            if (p / EGDB_SUBBLOCK_SIZE >= slots) break;
            // Stored before the byte at the boundary is added: the slot holds the first position
            // that the sub-block's first token covers or continues from, not the one after it.
            s->autoload_subindices[p / EGDB_SUBBLOCK_SIZE] = running;
        }
        running += len[f->image[base + p]];
    }
    return 0;
}

// Reads a block file into memory and then builds the sub-block arrays of its stored subslices,
// which need the image in place. On failure the image stays with the file for egdb_core_free to
// release.
static int load_whole_file(EgdbCore* core, EgdbFile* f, const char* path) {
    const EgdbFormat* fm = core->format;
    u64 bytes = (u64)f->block_count * fm->block_size;
    f->image = bytes ? (u8*)os_alloc_pages((size_t)bytes) : nullptr;
    if (!f->image && bytes) {
        egdb_message(core, "Cannot allocate memory for autoload array\n");
        return 1;
    }
    f->image_bytes = bytes;
    // Counted in both tallies: index_memory reduces what is left for cache buffers, and
    // permanent_memory lets egdb_core_init report the two kinds of use separately.
    core->index_memory += bytes;
    core->permanent_memory += bytes;
    int ok = read_file_blocks(&f->handle, 0, f->image, bytes, (int)os_page_size());
    // Lookups in this file now read the image, so the handle is not needed again.
    os_file_close(&f->handle);
    if (!ok) {
        egdb_message(core, "Error reading file %s\n", path);
        return 1;
    }
    u64 taken = 0;
    for (int e = 0; e < EGDB_SLICES; ++e) {
        EgdbSliceEntry& se = core->slices[e];
        for (int q = 0; q < se.count; ++q) {
            EgdbSubslice* s = &se.subslices[q];
            // Single values have no bytes, and refused records no longer carry EGDB_STORED, so
            // neither gets an array.
            if (s->file != f || s->value != EGDB_STORED) continue;
            int r = core->format->build_autoload_subindices ? core->format->build_autoload_subindices(core, s, &taken)
                                                            : build_autoload_subindices(core, s, &taken);
            if (r) return 1;
        }
    }
    core->index_memory += taken;
    core->permanent_memory += taken;
    return 0;
}

static int open_block_files(EgdbCore* core) {
    for (int i = 0; i < core->file_count; ++i) {
        EgdbFile* f = &core->files[i];
        // Stopping here is enough because the rows are in ascending piece count.
        if (!file_in_limit(core, *f)) break;
        if (!f->present) continue;
        char path[EGDB_PATH_SIZE];
        egdb_join_path(path, core->directory, f->name, core->format->block_suffix);
        if (os_file_open_read(path, &f->handle) != OS_FILE_OK) {
            egdb_message(core, "Cannot open %s\n", path);
            return 1;
        }
        if (f->autoload) {
            if (load_whole_file(core, f, path)) return 1;
            continue;
        }
        // The hashed cache finds blocks through one table shared by all files, so no map per file
        // is needed.
        if (core->format->hashed_cache) continue;
        // The extra entry keeps the request above zero: malloc(0) may return null, and an empty
        // file would then look like a failed allocation.
        f->cache_bufferi = (i32*)malloc(((size_t)f->block_count + 1) * sizeof(i32));
        if (!f->cache_bufferi) {
            egdb_message(core, "Cannot allocate memory for cache_bufferi array\n");
            return -1;
        }
        // -1 means not cached; 0 would name the first buffer.
        for (int b = 0; b < f->block_count; ++b) f->cache_bufferi[b] = -1;
        core->index_memory += (u64)f->block_count * sizeof(i32);
    }
    return 0;
}

// Counts the blocks that have to go through the cache. Files held whole are left out, so no
// buffers are set aside for them.
int egdb_count_blocks(const EgdbCore* core) {
    i64 n = 0;
    for (int i = 0; i < core->file_count; ++i) {
        const EgdbFile& f = core->files[i];
        if (f.present && file_in_limit(core, f) && !f.autoload) n += f.block_count;
    }
    return n > 0x7fffffff ? 0x7fffffff : (int)n;
}

// Divides the memory left after the index by the cost of one buffer. With a cache of 64 MB and an
// index of 60 MB less than 10 MB remain, so the minimum number is used. No case gives more buffers
// than there are blocks.
int egdb_cache_buffer_count(u64 n, int cache_mb, u64 index_memory, int min_buffers, u64 bytes_per_buffer,
                            bool* minimum) {
    *minimum = false;
    u64 count;
    if ((index_memory + 10 * MIB) / MIB >= (u64)(cache_mb > 0 ? cache_mb : 0)) {
        *minimum = true;
        count = (u64)min_buffers;
    } else {
        // The test above leaves more than 10 MB between the two figures, so this unsigned
        // subtraction cannot wrap.
        count = ((u64)cache_mb * MIB - index_memory) / bytes_per_buffer;
    }
    if (count > n) count = n;
    return count > 0x7fffffff ? 0x7fffffff : (int)count;
}

// ---- the block cache ----

u32 egdb_block_hash(u32 bucket_count, u32 file_row, u32 block) {
    // Puts the row above bit 23 and the block number below it, then mixes with unsigned arithmetic
    // that is meant to wrap. Two blocks with the same hash do no harm, since cache_find compares
    // row and block. bucket_count must not be 0.
    u32 key = (file_row << 23) | block;
    u32 h = (key << 15) + ~key;
    h ^= h >> 12;
    h *= 5;
    h ^= h >> 4;
    h *= 2057;
    h ^= h >> 16;
    return h % bucket_count;
}

// The file's position in core->files serves as its identity in the hash, so the pointer must point
// into that array.
static u32 file_row(const EgdbCore* core, const EgdbFile* f) { return (u32)(f - core->files); }

// The control block that holds a file's block, or -1; *bucket receives the
// block's chain in the hashed cache.
static int cache_find(const EgdbCore* core, const EgdbFile* f, int block, u32* bucket) {
    // In this branch *bucket is not written, which is why callers set it to 0 first.
    if (!core->format->hashed_cache) return f->cache_bufferi[block];
    const u32 row = file_row(core, f);
    *bucket = egdb_block_hash((u32)core->bucket_count, row, (u32)block);
    for (const EgdbHashEntry* e = core->buckets[*bucket]; e; e = e->next)
        if (e->block == block && e->file_row == row) return e->ccb;
    return -1;
}

// The control block forgets its block: its map entry, or its hash entry,
// which goes back to the unused ones.
static void cache_unmap(EgdbCore* core, EgdbCcb* ccb) {
    // A buffer that has not been filled yet, or whose last read failed, has nothing to forget.
    if (ccb->block < 0) return;
    if (!core->format->hashed_cache) {
        ccb->file->cache_bufferi[ccb->block] = -1;
    } else if (EgdbHashEntry* e = ccb->entry) {
        // An entry without a predecessor is the head of its chain, so the bucket itself has to be
        // moved on.
        if (e->prev) e->prev->next = e->next;
        else core->buckets[ccb->bucket] = e->next;
        if (e->next) e->next->prev = e->prev;
        e->prev = nullptr;
        e->next = core->free_entries;
        core->free_entries = e;
        ccb->entry = nullptr;
        ccb->bucket = -1;
    }
    ccb->block = -1;
}

// Records that a buffer now holds this block. The buffer must have been through cache_unmap first,
// or its former block would still lead to it.
static void cache_map(EgdbCore* core, int index, EgdbFile* f, int block, u32 bucket) {
    EgdbCcb* ccb = &core->ccbs[index];
    ccb->block = block;
    ccb->file = f;
    if (!core->format->hashed_cache) {
        f->cache_bufferi[block] = index;
        return;
    }
    // The free list is not empty here: there are as many entries as buffers, and the buffer being
    // mapped has just given its entry back.
    EgdbHashEntry* e = core->free_entries;
    core->free_entries = e->next;
    e->file_row = (u16)file_row(core, f);
    e->block = block;
    e->ccb = index;
    e->prev = nullptr;
    e->next = core->buckets[bucket];
    if (e->next) e->next->prev = e;
    core->buckets[bucket] = e;
    ccb->entry = e;
    ccb->bucket = (i32)bucket;
}

// Averages over the chains in use, not over all buckets: lengths 2, 0 and 4 give 6 / 2 = 3.
float egdb_avg_hash_chain(const EgdbCore* core) {
    u64 entries = 0, chains = 0;
    for (int b = 0; b < core->bucket_count; ++b) {
        u64 n = 0;
        for (const EgdbHashEntry* e = core->buckets[b]; e; e = e->next) ++n;
        entries += n;
        chains += n > 0;
    }
    return chains ? (float)entries / (float)chains : 0.0f;
}

static int build_hashtable(EgdbCore* core, u64 buckets) {
    // At least one bucket, because the hash is reduced modulo this number.
    core->bucket_count = (i32)(buckets < 1 ? 1 : buckets > 0x7fffffff ? 0x7fffffff : buckets);
    core->buckets = (EgdbHashEntry**)calloc((size_t)core->bucket_count, sizeof(EgdbHashEntry*));
    core->hash_entries = (EgdbHashEntry*)calloc((size_t)core->cache_buffer_count, sizeof(EgdbHashEntry));
    if (!core->buckets || !core->hash_entries) {
        egdb_message(core, "Cannot allocate memory for cache hashtable\n");
        return 1;
    }
    // All entries start on the free list, linked in array order; the last one ends it.
    for (int i = 0; i < core->cache_buffer_count; ++i) {
        core->hash_entries[i].ccb = -1;
        core->hash_entries[i].next = i + 1 < core->cache_buffer_count ? &core->hash_entries[i + 1] : nullptr;
    }
    core->free_entries = &core->hash_entries[0];
    return 0;
}

// Creates the buffers and their control blocks. When no block needs caching it returns 0 and
// leaves ccbs null, which egdb_subblock_window checks for.
static int build_cache(EgdbCore* core, int cache_mb) {
    const EgdbFormat* fm = core->format;
    int n = egdb_count_blocks(core);
    if (n < 1) return 0;
    bool minimum;
    const u64 cost = fm->buffer_cost ? fm->buffer_cost : (u64)fm->block_size + sizeof(EgdbCcb);
    int count = egdb_cache_buffer_count((u64)n, cache_mb, core->index_memory, fm->min_buffers, cost, &minimum);
    if (minimum) egdb_message(core, "Allocating the minimum %d cache buffers\n", count);
    if (count < 1) return 0;
    // One and a half chains per buffer the budget allows, even when fewer
    // blocks need caching.
    u64 budget_buffers = minimum ? (u64)count : ((u64)cache_mb * MIB - core->index_memory) / cost;
    core->ccbs = (EgdbCcb*)calloc((size_t)count, sizeof(EgdbCcb));
    if (!core->ccbs) {
        egdb_message(core, "Cannot allocate memory for ccbs\n");
        return 1;
    }
    // Set before the buffers are allocated, so that after a failure egdb_core_free walks the
    // groups and releases those that exist; control blocks not yet given memory hold null.
    core->cache_buffer_count = count;
    for (int i = 0; i < count; ++i) {
        // The control blocks form a ring. With three of them next is 1, 2, 0 and prev is 2, 0, 1.
        // lru_head is the one to reuse next, and the one before it is the most recently used.
        core->ccbs[i].next = i + 1 < count ? i + 1 : 0;
        core->ccbs[i].prev = i > 0 ? i - 1 : count - 1;
        core->ccbs[i].block = -1;
        core->ccbs[i].bucket = -1;
    }
    core->lru_head = 0;
    egdb_message(core, "Allocating %d cache buffers of size %d\n", count, fm->block_size);
    for (int g = 0; g < count; g += EGDB_BUFFER_GROUP) {
        int in_group = count - g < EGDB_BUFFER_GROUP ? count - g : EGDB_BUFFER_GROUP;
        // Buffers are allocated in groups, and the address of a group is kept just in the buffer
        // field of its first control block. That field must not be exchanged with another's, or
        // egdb_core_free would release the wrong address.
        u8* mem = (u8*)os_alloc_pages((size_t)in_group * fm->block_size);
        if (!mem) {
            egdb_message(core, "aligned_large_alloc failure on cache buffers\n");
            return -1;
        }
        for (int i = 0; i < in_group; ++i) core->ccbs[g + i].buffer = mem + (size_t)i * fm->block_size;
    }
    // A budget of 1000 buffers gives 1500 buckets.
    if (fm->hashed_cache && build_hashtable(core, budget_buffers * 3 / 2)) return 1;
    return 0;
}

// The stored subslice of the file whose blocks hold this block, walking the
// file's chain from the last one found (the blocks come in ascending order).
static EgdbSubslice* subslice_for_block(EgdbSubslice** cursor, int block) {
    for (EgdbSubslice* s = *cursor; s; s = s->next) {
        // Records that end before the block are passed for good, which is why blocks must be asked
        // for in ascending order.
        if ((i64)s->first_block + s->block_count <= block) continue;
        *cursor = s;
        // In a gap between records there is no owner. The cursor still moves to the record after
        // the gap, where later blocks will find it.
        return s->first_block <= block ? s : nullptr;
    }
    return nullptr;
}

// Fills the buffers with the first blocks of the files in autoload order;
// returns the seconds it took.
static double preload(EgdbCore* core) {
    int used = 0;
    u64 t0 = os_tick_ms64();
    int rows = core->format->autoload ? core->autoload_count : core->file_count;
    // Stops when as many loads have been made as there are buffers; going on would evict the
    // blocks loaded first, which are the ones preferred by the order.
    for (int r = 0; r < rows && used < core->cache_buffer_count; ++r) {
        EgdbFile* f = core->format->autoload ? core->autoload_list[r] : &core->files[r];
        if (!f->present || f->autoload || !file_in_limit(core, *f) || !os_file_is_open(&f->handle)) continue;
        if (!core->format->hashed_cache && !f->cache_bufferi) continue;
        egdb_message(core, "preload %s\n", f->name);
        EgdbSubslice* cursor = f->first_stored;
        for (int b = 0; b < f->block_count && used < core->cache_buffer_count; ++b) {
            u32 bucket = 0;
            if (cache_find(core, f, b, &bucket) != -1) continue;
            EgdbSubslice* s = subslice_for_block(&cursor, b);
            // A block that no stored record covers is not worth a buffer.
            if (!s) continue;
            egdb_load_block(core, s, b);
            ++used;
        }
    }
    double secs = egdb_seconds(t0, os_tick_ms64());
    egdb_message(core, "Read %d buffers in %.0f sec, %.3f msec/buffer\n", core->cache_buffer_count, secs,
                 core->cache_buffer_count ? secs * 1000.0 / core->cache_buffer_count : 0.0);
    return secs;
}

// Reads a block into the least recently used buffer and makes it the most recent. When the format
// has a lock the caller must hold it; preload runs without, because no lookup can happen before
// the driver is returned.
EgdbCcb* egdb_load_block(EgdbCore* core, EgdbSubslice* s, int block) {
    const int bs = core->format->block_size;
    const int index = core->lru_head;
    EgdbCcb* ccb = &core->ccbs[index];
    egdb_count(&core->stats.lru_cache_loads);
    // Done before the read, because the read overwrites the buffer and the old block must no
    // longer be found there, even if the read fails.
    cache_unmap(core, ccb);
    EgdbFile* f = s->file;
    int64_t n = os_file_read_at(&f->handle, (u64)block * bs, ccb->buffer, (size_t)bs);
    if (n < 0) {
        // The control block stays empty and least recently used: nothing
        // answers from a buffer that holds no block.
        egdb_message(core, "Error reading file\n");
        return nullptr;
    }
    // A short last block is filled with zeros, so that bytes of the block held before are not
    // taken for data.
    if (n < bs) memset(ccb->buffer + n, 0, (size_t)(bs - n));
    u32 bucket = 0;
    if (core->format->hashed_cache) bucket = egdb_block_hash((u32)core->bucket_count, file_row(core, f), (u32)block);
    cache_map(core, index, f, block, bucket);
    ccb->subslice = s;
    // Comes after the mapping, since the running indices are worked out from the block number
    // stored in the control block.
    if (core->format->compute_subindices) core->format->compute_subindices(core, s, ccb);
    else if (core->format->subblocks) egdb_compute_subindices(core, s, ccb);
    // Moving the head on by one is enough: in the ring, this buffer now stands just before it, in
    // the most recent place.
    core->lru_head = ccb->next;
    return ccb;
}

// Moves a buffer to the most recent place. In the ring 0, 1, 2, 3 with head 0, touching 2 gives 0,
// 1, 3, 2. Like egdb_load_block it changes shared links and belongs under the format's lock.
EgdbCcb* egdb_lru_touch(EgdbCore* core, int i) {
    egdb_count(&core->stats.lru_cache_hits);
    EgdbCcb* c = core->ccbs;
    int head = core->lru_head;
    if (i == c[head].prev) return &c[i];
    // The head turns into the most recent one by rotation alone, with no link changed.
    if (i == head) {
        core->lru_head = c[head].next;
        return &c[i];
    }
    c[c[i].prev].next = c[i].next;
    c[c[i].next].prev = c[i].prev;
    int before = c[head].prev;
    c[i].prev = before;
    c[i].next = head;
    c[before].next = i;
    c[head].prev = i;
    return &c[i];
}

// Walks back to the first record with data in the block. A record that begins in this block at a
// byte other than 0 shares it with the one before; a record that begins at byte 0, or in an
// earlier block, has no predecessor here.
EgdbSubslice* egdb_first_in_block(EgdbSubslice* s, int block) {
    EgdbSubslice* p = s;
    while (p->first_block == block && p->start_byte != 0 && p->prev) p = p->prev;
    return p;
}

// Fills in the running index at each sub-block start of a freshly read block, for all records that
// share it and not just for the one looked up. The buffer stays cached, and a later lookup may
// come through another record.
void egdb_compute_subindices(const EgdbCore* core, EgdbSubslice* s, EgdbCcb* ccb) {
    const int b = ccb->block;
    const int bs = core->format->block_size;
    EgdbSubslice* p = egdb_first_in_block(s, b);
    for (EgdbSubslice* q = p; q && (q == p || q->first_block == b); q = q->next) {
        int k = b - q->first_block;
        if (k < 0 || k >= q->block_count) break;
        // A record that continues from an earlier block starts at byte 0 with the index kept for
        // this block; one that begins here starts at its own byte with 0.
        int pos = k > 0 ? 0 : q->start_byte;
        u32 running = k > 0 ? q->indices[k] : 0;
        int last_fill = k < q->block_count - 1 ? EGDB_SUBBLOCKS - 1 : q->last_subblock;
        const u32* len = core->format->byte_lengths(q, k);
        for (; pos < bs; ++pos) {
            // Only the record that owns the byte at a sub-block boundary writes the slot. A record
            // that begins inside a sub-block therefore finds the previous record's count there,
            // and egdb_subblock_window treats that first sub-block separately.
            if (pos % EGDB_SUBBLOCK_SIZE == 0) {
                // Ends at the record's last sub-block, beyond which the bytes belong to the next
                // record and have to be counted from its own start with its own lengths.
                if (pos / EGDB_SUBBLOCK_SIZE > last_fill) break;
                ccb->first_indices[pos / EGDB_SUBBLOCK_SIZE] = running;
            }
            running += len[ccb->buffer[pos]];
        }
    }
}

// ---- lookup ----

EgdbLocation egdb_locate(EgdbCore* core, const Position* pos, int color, int max_pieces, bool win_loss,
                         int unavailable) {
    // Returns a subslice with an index inside it, or a null subslice with a final answer. Each
    // answer given here is also counted in the statistics; a found subslice is counted by the
    // later steps.
    egdb_count(&core->stats.db_requests);
    int bm = popcount64(pos->black & ~pos->kings), bk = popcount64(pos->black & pos->kings);
    int wm = popcount64(pos->white & ~pos->kings), wk = popcount64(pos->white & pos->kings);
    int nb = bm + bk, nw = wm + wk;
    if (nb == 0 || nw == 0) {
        egdb_count(&core->stats.db_returns);
        if (!win_loss) return EgdbLocation{nullptr, 0, MTC_UNKNOWN};
        bool black_lost = nb == 0;
        // The side without pieces has lost, and the answer is given for the side to move: with no
        // black pieces it is a loss for black to move and a win for white to move.
        bool mover_lost = black_lost == (color == BLACK);
        return EgdbLocation{nullptr, 0, mover_lost ? EGDB_LOSS : EGDB_WIN};
    }
    if (nb + nw > max_pieces || nb > 5 || nw > 5) {
        egdb_count(&core->stats.db_not_present);
        return EgdbLocation{nullptr, 0, unavailable};
    }
    Position p = *pos;
    // Material that is stored with colors exchanged is turned around. Position, counts and side to
    // move must all change together, because the index and the slice number are both computed from
    // them.
    if (egdb_reverse_colors_needed(bm, bk, wm, wk, color)) {
        reverse_position(&p, pos);
        int t = bm;
        bm = wm;
        wm = t;
        t = bk;
        bk = wk;
        wk = t;
        color ^= 1;
    }
    u64 index = egdb_position_index(&p, bm, bk, wm, wk);
    const EgdbSliceEntry& e = core->slices[egdb_slice_number(bm, bk, wm, wk, color)];
    // The upper bits choose the subslice and the lower 31 bits are the index inside it: an index
    // of 2^31 + 7 means position 7 of subslice 1.
    u64 q = index >> 31;
    if (!e.subslices || q >= (u64)e.count) {
        egdb_count(&core->stats.db_not_present);
        // Some formats tell a slice that is absent from one described for just the other side to
        // move; the second answers unknown.
        if (!e.subslices && core->format->other_side_unknown &&
            core->slices[egdb_slice_number(bm, bk, wm, wk, color ^ 1)].subslices)
            return EgdbLocation{nullptr, 0, EGDB_UNKNOWN};
        return EgdbLocation{nullptr, 0, unavailable};
    }
    return EgdbLocation{&e.subslices[q], (u32)(index & 0x7fffffffu), 0};
}

// The bytes past the block file's end, which a short last block or a file
// held whole is filled up with, are no data: the window ends where the file
// does. False when the scan would begin there.
static bool cut_at_file_end(EgdbScan* scan, const EgdbFile* f, u64 window_offset) {
    // If 40 bytes of the file are left from the window's start, the end is cut to 40; a scan due
    // to start at byte 45 then has nothing to read and the result is false.
    const u64 left = f->file_bytes > window_offset ? f->file_bytes - window_offset : 0;
    if (left <= (u64)scan->block_end) {
        scan->block_end = (int)left;
        // Marked as cut only in a file known to be damaged. In any other file a scan that runs out
        // here is unexpected, and egdb_token_at reports it.
        scan->block_cut = f->damaged != 0;
    }
    if (left <= (u64)scan->end) {
        scan->end = (int)left;
        scan->cut = f->damaged != 0;
    }
    return (u64)scan->start < left;
}

// Finds the bytes to scan for position i of a stored subslice, in the whole-file image or in a
// cache buffer. A nonzero status means there is no window. With `conditional` set, a block that is
// not cached gives EGDB_NOT_IN_CACHE and nothing is read from disk.
EgdbScan egdb_subblock_window(EgdbCore* core, EgdbSubslice* s, u32 i, int conditional, int unknown) {
    EgdbScan scan{};
    EgdbFile* f = s->file;
    const int bs = core->format->block_size;
    if (f->image) {
        egdb_count(&core->stats.autoload_hits);
        // Checked by block before the sub-block search, which could otherwise settle on the last
        // sub-block the image reaches for a position that lies beyond it.
        if ((i64)s->first_block + egdb_find_index(0, s->block_count, s->indices, i) >= f->block_count) {
            scan.status = unknown;  // described beyond the block file's end
            return scan;
        }
        // The search starts at the record's first sub-block, because slots before it stand for
        // other records. The result counts from the start of the first block: with 64 sub-blocks
        // to a block, 70 is sub-block 6 of the record's second block.
        int j = egdb_find_index(s->first_subblock, (int)s->autoload_slots, s->autoload_subindices, i);
        u64 off = ((u64)s->first_block * EGDB_SUBBLOCKS + (u64)j) * EGDB_SUBBLOCK_SIZE;
        if (off + EGDB_SUBBLOCK_SIZE > f->image_bytes) {  // described beyond the block file's end
            scan.status = unknown;
            return scan;
        }
        scan.bytes = f->image + off;
        scan.from_start = j == s->first_subblock;
        // In the first sub-block the scan must skip the bytes of the previous record; in later
        // ones it starts at the boundary.
        scan.start = scan.from_start ? s->start_byte - j * EGDB_SUBBLOCK_SIZE : 0;
        scan.end = EGDB_SUBBLOCK_SIZE;
        // Bytes from the window to the end of its block, for scans that may run on past the
        // sub-block.
        scan.block_end = bs - (int)(off % (u64)bs);
        scan.running = s->autoload_subindices[j];
        if (s->autoload_states) scan.state = s->autoload_states[j];
        scan.block_in_subslice = j / EGDB_SUBBLOCKS;
        if (!cut_at_file_end(&scan, f, off)) scan.status = unknown;
        return scan;
    }
    int k = egdb_find_index(0, s->block_count, s->indices, i);
    i64 block64 = (i64)s->first_block + k;
    // Also covers a database opened without buffers, where there is nothing to read a block into.
    if (block64 < 0 || block64 >= f->block_count || !core->ccbs || (!core->format->hashed_cache && !f->cache_bufferi)) {
        scan.status = unknown;
        return scan;
    }
    const int block = (int)block64;
    SpinLock* lock = core->format->lock;
    // Taken before the search and kept beyond the return: until the caller has finished with the
    // bytes, another thread could load a different block into the same buffer. Each path that
    // returns without a window has to release it.
    if (lock) spin_lock(lock);
    u32 bucket = 0;
    int index = cache_find(core, f, block, &bucket);
    EgdbCcb* ccb;
    if (index < 0) {
        if (conditional) {
            if (lock) spin_unlock(lock);
            scan.status = EGDB_NOT_IN_CACHE;
            return scan;
        }
        ccb = egdb_load_block(core, s, block);
        if (!ccb) {
            if (lock) spin_unlock(lock);
            scan.status = unknown;
            return scan;
        }
    } else {
        ccb = egdb_lru_touch(core, index);
    }
    // Tells egdb_scan_done that the lock is still held for this window.
    scan.locked = lock != nullptr;
    // In the record's last block the slots after its last sub-block are not its own, so the search
    // must stop there.
    int hi = k == s->block_count - 1 ? s->last_subblock + 1 : EGDB_SUBBLOCKS;
    int j;
    const int first = s->first_subblock;
    // Decides whether i lies in the record's first sub-block, whose slot may hold the previous
    // record's count and cannot be searched. With first = 3 and 50 in slot 4, index 20 is scanned
    // from the start byte, while index 60 is searched from slot 4 on. The earlier tests also keep
    // first + 1 from going past the array.
    if (k == 0 && (s->single_subblock || first == EGDB_SUBBLOCKS - 1 || first + 1 >= hi ||
                   ccb->first_indices[first + 1] > i)) {
        j = first;
        scan.running = 0;
        scan.start = s->start_byte - j * EGDB_SUBBLOCK_SIZE;
        scan.from_start = true;
    } else {
        j = egdb_find_index(k == 0 ? first + 1 : 0, hi, ccb->first_indices, i);
        scan.running = ccb->first_indices[j];
        scan.state = ccb->states[j];
        scan.start = 0;
    }
    scan.bytes = ccb->buffer + j * EGDB_SUBBLOCK_SIZE;
    scan.end = EGDB_SUBBLOCK_SIZE;
    scan.block_end = bs - j * EGDB_SUBBLOCK_SIZE;
    scan.block_in_subslice = k;
    if (!cut_at_file_end(&scan, f, (u64)block * bs + (u64)j * EGDB_SUBBLOCK_SIZE)) {
        // No window is given out after all, so the scan is ended at once and the flag cleared, to
        // keep it from being ended twice.
        egdb_scan_done(core, scan);
        scan.locked = false;
        scan.status = unknown;
    }
    return scan;
}

// Gives either a final answer, with a null subslice, or a window to scan. In the second case the
// caller has to finish it, as egdb_token_at does on all its paths.
EgdbWldWindow egdb_wld_window(EgdbCore* core, const Position* pos, int color, int max_pieces, int unavailable,
                              int conditional) {
    EgdbWldWindow w{};
    EgdbLocation at = egdb_locate(core, pos, color, max_pieces, true, unavailable);
    if (!at.subslice) {
        w.answer = at.answer;
        return w;
    }
    // A subslice with one value for all its positions is answered without touching any block.
    if (at.subslice->value != EGDB_STORED) {
        egdb_count(at.subslice->refused ? &core->stats.db_not_present : &core->stats.db_returns);
        w.answer = at.subslice->value;
        return w;
    }
    w.scan = egdb_subblock_window(core, at.subslice, at.index, conditional, EGDB_UNKNOWN);
    if (w.scan.status) {
        w.answer = w.scan.status;
        return w;
    }
    w.subslice = at.subslice;
    w.index = at.index;
    return w;
}

// Finds the byte whose run contains the index. From a running index of 100 with lengths 30 and 50,
// index 140 passes 130 and stops at 180: the second byte is the token and the offset inside it is
// 140 - 130 = 10.
EgdbToken egdb_token_at(EgdbCore* core, const EgdbWldWindow& w, const u32* len) {
    const EgdbScan& scan = w.scan;
    const u32 i = w.index;
    int p = scan.start;
    u32 running = scan.running;
    while (running <= i && p < scan.end && len[scan.bytes[p]]) running += len[scan.bytes[p++]];
    // Refuses when the bytes ran out or a byte of length 0 came before the index was reached, and
    // when the count was above the index before any byte was read.
    if (running <= i || p == scan.start) {
        egdb_scan_done(core, scan);
        if (p == scan.end && !scan.cut)
            egdb_message(core, "db block array index outside block bounds: %d\nFile %s\n", p, w.subslice->file->name);
        return EgdbToken{-1, 0};
    }
    // Copied before the scan is ended, because after that the buffer may be filled with another
    // block.
    const u8 x = scan.bytes[p - 1];
    egdb_scan_done(core, scan);
    return EgdbToken{x, i - (running - len[x])};
}

// ---- verification ----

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
        if (!file_in_limit(core, f)) continue;
        VerifyRow row{};
        memcpy(row.name, f.name, sizeof row.name);
        row.present = f.present != 0;
        rows.push_back(row);
    }
    // Larger files are considered just when the folder's index names go beyond the limit the
    // driver was opened with.
    if (core->named_pieces <= core->maxpieces) return rows;
    std::vector<EgdbFile> names(EGDB_MAX_FILES);
    int count = 0;
    build_names(core->format, core->named_pieces, core->maxkings_1side_8pcs, names.data(), &count);
    for (int r = 0; r < count; ++r) {
        if (names[r].pieces <= core->maxpieces) continue;
        VerifyRow row{};
        memcpy(row.name, names[r].name, sizeof row.name);
        // `present` stays false, so egdb_verify_files raises its flag for such a file that cannot
        // be opened but does not count it as an error.
        row.beyond = true;
        rows.push_back(row);
    }
    return rows;
}

// The format takes one or two strings. With a single %s the second argument is ignored, which
// printf-style functions allow.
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
    // When nothing could be checked the line reads 0 errors, not the no-errors text, which would
    // claim a successful check.
    if (failures > 0 || checked == 0) {
        char count[16];
        snprintf(count, sizeof count, "%d", failures);
        report(msg_fn, "%s %s\n", count, msgs->errors);
    } else {
        report(msg_fn, "%s\n", msgs->no_errors);
    }
}

// Checks index and block files against their known CRCs. The result is 1 as soon as one file could
// not be confirmed, which is wider than the error count in the report: an unknown CRC sets it
// without counting as an error.
int egdb_verify_files(EgdbCore* core, const int* abort_flag, EgdbMessageFn msg_fn, const VerifyMessages* msgs) {
    if (!msgs) msgs = &english_verify_texts;
    const char* no_crc = text_or_english(msgs->no_crc, english_verify_texts.no_crc);
    const char* unreadable = text_or_english(msgs->unreadable, english_verify_texts.unreadable);
    const EgdbFormat* fm = core->format;
    int flag = 0, failures = 0, checked = 0;
    for (const VerifyRow& row : verify_rows(core)) {
        const char* suffixes[2] = {fm->index_suffix, fm->block_suffix};
        char path[EGDB_PATH_SIZE];
        // Files above the piece limit are optional, so a row without an index file is passed over
        // without a word.
        if (row.beyond && (!egdb_join_path(path, core->directory, row.name, fm->index_suffix) || !regular_file(path)))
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
                // Leaves this pair of files and goes on with the next row, so trouble with an
                // index also leaves its block file unchecked.
                break;
            }
            if (!fp) {
                egdb_message(core, "Cannot open file %s for crc check.\n", path);
                // A file that opened with the database and cannot be read now is an error. One
                // that was absent from the start only sets the flag.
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

// A report-only variant that passes over files with no known CRC or that cannot be opened. It
// returns the number of failures, 0 if all checked files passed, and -1 if none was checked.
// Unlike egdb_verify_files it still checks the block file after a failed index.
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
            // The path is built only for a file with a known CRC; in the other cases fp is null
            // and the path is not used.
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

// ---- limits, statistics, open and close ----

int egdb_core_get_pieces(EgdbCore* core, int* maxpieces, int* maxpieces_1side) {
    *maxpieces = 0;
    *maxpieces_1side = 0;
    for (int i = 0; i < core->file_count; ++i) {
        const EgdbFile& f = core->files[i];
        // Rows above the piece limit are not parsed during opening, so their flag is clear and
        // they cannot raise the figures.
        if (!f.present) continue;
        if (f.pieces > *maxpieces) *maxpieces = f.pieces;
        if (f.max_per_side > *maxpieces_1side) *maxpieces_1side = f.max_per_side;
    }
    return 0;
}

// True once the index has named any subslice of the slice, be it stored data, a single value or a
// refused record. It does not promise that each position has an answer. The counts must be within
// 0 to 5.
bool egdb_slice_present(const EgdbCore* core, int bm, int bk, int wm, int wk, int color) {
    return core->slices[egdb_slice_number(bm, bk, wm, wk, color)].subslices != nullptr;
}

// Hands out the live counters, not a copy: they go on changing with lookups and are gone after
// egdb_core_close.
EgdbStats* egdb_core_get_stats(EgdbDriver* driver) { return &egdb_core_of(driver)->stats; }

void egdb_core_reset_stats(EgdbDriver* driver) { memset(&egdb_core_of(driver)->stats, 0, sizeof(EgdbStats)); }

// Fits egdb_verify_files to the driver's function table, where the callback comes before the abort
// flag.
int egdb_core_verify_files(EgdbDriver* driver, EgdbMessageFn msg_fn, int* abort, VerifyMessages* msgs) {
    return egdb_verify_files(egdb_core_of(driver), abort, msg_fn, msgs);
}

int egdb_core_verify_report(EgdbDriver* driver, EgdbMessageFn msg_fn, int* abort, VerifyMessages* msgs) {
    return egdb_verify_report(egdb_core_of(driver), msg_fn, abort, msgs);
}

// Expects a zeroed core. On a nonzero result whatever was allocated stays in the core, and the
// caller must pass it to egdb_core_free.
int egdb_core_init(EgdbCore* core, const EgdbFormat* format, int maxpieces, int maxkings_1side_8pcs, int cache_mb,
                   const char* directory, EgdbMessageFn msg, EgdbKnownCrcs crcs) {
    // Format and callback are set first, because the messages below and the cleanup after a
    // failure depend on them.
    core->format = format;
    core->type = format->type;
    core->msg = msg;
    core->known_crcs = crcs;
    core->maxpieces = maxpieces;
    core->maxkings_1side_8pcs = maxkings_1side_8pcs;
    size_t n = strlen(directory);
    // An empty folder name gets no separator, since that would turn a relative path into one from
    // the root.
    const char* sep = (n == 0 || directory[n - 1] == '/') ? "" : "/";
    // Room for the longest file name and suffix after the folder.
    if (n + strlen(sep) + 17 >= EGDB_PATH_SIZE || !egdb_join_path(core->directory, directory, sep)) {
        egdb_message(core, "Database folder name too long: %s\n", directory);
        return 1;
    }
    const u64 t0 = os_tick_ms64();
    egdb_message(core, "Available RAM: %dmb\n", egdb_available_ram_mb());
    init_binomial_table();
    init_slice_offset_table();
    core->slices = (EgdbSliceEntry*)calloc(EGDB_SLICES, sizeof(EgdbSliceEntry));
    if (!core->slices) {
        egdb_message(core, "Out of memory allocating cprsubdatabase.\n");
        return 1;
    }
    core->index_memory = EGDB_SLICES * sizeof(EgdbSliceEntry);
    egdb_build_db_names(core);
    for (int i = 0; i < core->file_count; ++i) {
        // The name rows are in ascending piece count, so the first one above the limit ends the
        // work.
        if (!file_in_limit(core, core->files[i])) break;
        if (int r = egdb_parse_index_file(core, &core->files[i])) return r;
    }
    const u64 t1 = os_tick_ms64();
    if (format->timing) egdb_message(core, "Reading index files took %.0f secs\n", egdb_seconds(t0, t1));
    // Needs the block counts and slice tables from every index file, and must come before
    // open_block_files, which loads or maps each file according to the flag set here.
    if (format->autoload) mark_autoload(core, cache_mb);
    if (int r = open_block_files(core)) return r;
    egdb_message(core, "Allocated %dkb for indexing\n", (int)((core->index_memory - core->permanent_memory) / 1024));
    if (format->autoload)
        egdb_message(core, "Allocated %dkb for permanent slice caches\n", (int)(core->permanent_memory / 1024));
    if (format->timing) egdb_message(core, "Autoload took %.0f secs\n", egdb_seconds(t1, os_tick_ms64()));
    // Comes last because index_memory now includes the files held whole, and the buffers may use
    // just what they left.
    if (int r = build_cache(core, cache_mb)) return r;
    if (core->cache_buffer_count > 0) {
        preload(core);
        if (format->timing)
            egdb_message(core, "Egdb init took %.0f sec total\n", egdb_seconds(t0, os_tick_ms64()));
    }
    egdb_message(core, "Available RAM: %dmb\n", egdb_available_ram_mb());
    return 0;
}

// Also works on a core whose opening broke off at any step: absent parts are null, and free
// accepts null.
void egdb_core_free(EgdbCore* core) {
    const int bs = core->format ? core->format->block_size : 0;
    if (core->ccbs) {
        for (int g = 0; g < core->cache_buffer_count; g += EGDB_BUFFER_GROUP) {
            int in_group = core->cache_buffer_count - g;
            if (in_group > EGDB_BUFFER_GROUP) in_group = EGDB_BUFFER_GROUP;
            // The first control block of a group holds the address of the whole group, so this has
            // to run before the control blocks are freed. The size must be worked out as in
            // build_cache, with a shorter last group.
            if (core->ccbs[g].buffer) os_free_pages(core->ccbs[g].buffer, (size_t)in_group * bs);
        }
        free(core->ccbs);
        core->ccbs = nullptr;
    }
    free(core->buckets);
    free(core->hash_entries);
    core->buckets = nullptr;
    core->hash_entries = nullptr;
    core->free_entries = nullptr;
    core->bucket_count = 0;
    for (int i = 0; i < core->file_count; ++i) {
        EgdbFile& f = core->files[i];
        if (f.image) os_free_pages(f.image, (size_t)f.image_bytes);
        free(f.cache_bufferi);
        os_file_close(&f.handle);
        // The row is cleared and its handle set back to -1, so that neither the freed pointers nor
        // a zero handle can be used again.
        f = EgdbFile{};
        f.handle.handle = -1;
    }
    core->file_count = 0;
    if (core->slices) {
        for (int e = 0; e < EGDB_SLICES; ++e) {
            EgdbSliceEntry& se = core->slices[e];
            for (int q = 0; q < se.count; ++q) {
                EgdbSubslice& s = se.subslices[q];
                // Which of these arrays exist depends on the format and on whether the file was
                // held whole; the others are null from calloc.
                free(s.indices);
                free(s.catalogidx);
                free(s.vmap);
                free(s.start_values);
                free(s.autoload_subindices);
                free(s.autoload_states);
            }
            free(se.subslices);
        }
        free(core->slices);
        core->slices = nullptr;
    }
}

// Accepts null. The core is reached through the driver, so it has to be released first.
void egdb_core_close(EgdbDriver* driver) {
    if (!driver) return;
    EgdbCore* core = egdb_core_of(driver);
    egdb_core_free(core);
    free(core);
    free(driver);
}

EgdbDriver* egdb_core_open(const EgdbFormat* format, int (*lookup)(EgdbDriver*, const Position*, int, int),
                           int (*verify)(EgdbDriver*, EgdbMessageFn, int*, VerifyMessages*),
                           int (*get_pieces)(EgdbDriver*, int*, int*, int*, int*), int maxpieces,
                           int maxkings_1side_8pcs, int cache_mb, const char* directory, EgdbMessageFn msg,
                           EgdbKnownCrcs crcs) {
    // Runs before anything is allocated. There is no core yet, so the message goes straight to the
    // callback.
    if (format->build_tables && format->build_tables()) {
        if (msg) msg(format->tables_failure);
        return nullptr;
    }
    EgdbDriver* d = (EgdbDriver*)calloc(1, sizeof(EgdbDriver));
    // calloc matters here: name rows, counters and pointers are used later on the understanding
    // that they start at zero or null.
    EgdbCore* core = d ? (EgdbCore*)calloc(1, sizeof(EgdbCore)) : nullptr;
    if (!core) {
        free(d);
        if (msg) msg("Cannot allocate memory for driver handle.\n");
        return nullptr;
    }
    // A zeroed handle would look like descriptor 0, so each row is marked as not open.
    for (EgdbFile& f : core->files) f.handle.handle = -1;
    d->driver_data = core;
    // A failed opening releases everything and returns null, so a caller never receives a
    // half-built driver. The function pointers are filled in only after this point.
    if (egdb_core_init(core, format, maxpieces, maxkings_1side_8pcs, cache_mb, directory, msg, crcs) != 0) {
        egdb_core_free(core);
        free(core);
        free(d);
        return nullptr;
    }
    d->egdb_lookup = lookup;
    d->egdb_reset_stats = egdb_core_reset_stats;
    d->egdb_get_stats = egdb_core_get_stats;
    d->egdb_verify = verify;
    d->egdb_close = egdb_core_close;
    d->egdb_get_pieces = get_pieces;
    return d;
}
