/*
 * Prints PDN as text, either from the tokens of a file or from games already built as node lists.
 * dump_pdn_tokens reads the whole file, translates its line ends and scans until the end token,
 * while dump_pdn_games walks the lists. Both hand a type and its payload to dump_item, so the two
 * outputs share one wording.
 */
#include "app/game/pdn_dump.h"

#include <string>

static void dump_item(u32 type, const PdnPayload& p, FILE* out) {
    switch (type) {
    case PDN_HEADER: std::fprintf(out, "header: '%s' %s\n", p.text ? p.text : "", p.value ? p.value : ""); break;
    case PDN_COMMENT: std::fprintf(out, "comment: '%s'\n", p.text ? p.text : ""); break;
    case PDN_MOVE_NUMBER: std::fputs("move number:\n", out); break;
    case PDN_DRAW: std::fputs("draw:\n", out); break;
    case PDN_RESULT_UNKNOWN: std::fputs("result unknown:\n", out); break;
    case PDN_BLACK_WIN: std::fputs("black win:\n", out); break;
    case PDN_WHITE_WIN: std::fputs("white win:\n", out); break;
    // A capture over several squares shows its two ends alone: 31x22x13 comes out as 31x13.
    case PDN_MOVE: std::fprintf(out, "move: %d%c%d\n", p.from, p.capture ? 'x' : '-', p.to); break;
    case PDN_END: std::fputs("terminator:\n", out); break;
    case PDN_FEN: std::fprintf(out, "embedded fen: %s\n", p.text ? p.text : ""); break;
    default: break;
    }
}

int dump_pdn_tokens(const char* file_name, FILE* out) {
    FILE* f = std::fopen(file_name, "rb");
    if (!f) {
        std::fprintf(out, "Cannot open %s for reading\n", file_name);
        return 1;
    }
    std::string text;
    char chunk[16384];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
    std::fclose(f);
    text.resize(drop_carriage_returns(text.data(), text.size()));
    const char* cursor = text.c_str();
    for (;;) {
        PdnPayload token;
        u32 type = get_pdn_token(&cursor, &token, 1);
        dump_item(type, token, out);
        // The scan was told to allocate, so each token's strings are freed here once they are
        // printed.
        free_pdn_payload(&token);
        if (type == PDN_END) return 0;
    }
}

void dump_pdn_games(PdnNode* const* games, FILE* out) {
    for (PdnNode* const* g = games; g && *g; ++g)
        for (const PdnNode* n = *g; n; n = n->next) dump_item(n->type, n->data, out);
}
