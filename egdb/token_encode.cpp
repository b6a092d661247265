#include "egdb/token_encode.h"

#include <algorithm>

void value_runs_add(ValueRuns* r, int v, u64 n) {
    r->positions += n;
    if (!r->value.empty() && r->value.back() == v && (u64)r->len.back() + n <= 0xffffffffu) {
        r->len.back() += (u32)n;
        return;
    }
    while (n > 0) {
        u32 part = n > 0xffffffffu ? 0xffffffffu : (u32)n;
        r->value.push_back((u8)v);
        r->len.push_back(part);
        n -= part;
    }
}

void value_runs_read(ValueRuns* r, int (*value)(const void* ctx, u64 i), const void* ctx, u64 count) {
    *r = ValueRuns{};
    for (u64 i = 0; i < count;) {
        const int v = value(ctx, i);
        u64 n = 1;
        while (i + n < count && value(ctx, i + n) == v) ++n;
        value_runs_add(r, v, n);
        i += n;
    }
}

void run_place_advance(const ValueRuns& runs, RunPlace* at, u64 n) {
    while (n > 0 && at->r < runs.len.size()) {
        u64 rest = runs.len[at->r] - at->o;
        if (n < rest) {
            at->o += (u32)n;
            at->pos += n;
            return;
        }
        n -= rest;
        at->pos += rest;
        ++at->r;
        at->o = 0;
    }
}

void token_matcher_init(TokenMatcher* m, const TokenTable& t, const u8* run_list, int list_bytes, int max_runs) {
    for (int c = 0; c < 8; ++c) {
        m->single[c].clear();
        m->multi[c].clear();
    }
    for (int x = 0; x < 256; ++x) {
        m->shape[x] = token_shape(t, run_list, list_bytes, max_runs, (u8)x);
        m->total[x] = token_total(m->shape[x]);
        const TokenShape& s = m->shape[x];
        if (s.count == 0 || s.cls[0] >= 8) continue;
        if (s.count == 1) m->single[s.cls[0]].push_back({s.len[0], (u8)x});
        else m->multi[s.cls[0]].push_back({s.len[0], (u8)x});
    }
    for (int c = 0; c < 8; ++c) {
        std::sort(m->single[c].begin(), m->single[c].end());
        std::sort(m->multi[c].begin(), m->multi[c].end(), [m](const std::pair<u32, u8>& a, const std::pair<u32, u8>& b) {
            if (a.first != b.first) return a.first < b.first;
            return m->total[a.second] > m->total[b.second];
        });
    }
    m->nodes.assign(1, TokenNode{});
    for (int x = 0; x < 256; ++x) {
        const TokenShape& s = m->shape[x];
        if (s.count == 0) continue;
        u32 node = 0;
        for (int k = 0; k + 1 < s.count; ++k) {
            const u32 key = (u32)s.cls[k] << 16 | s.len[k];
            u32 next = 0;
            for (const auto& c : m->nodes[node].children)
                if (c.first == key) next = c.second;
            if (!next) {
                next = (u32)m->nodes.size();
                m->nodes[node].children.push_back({key, next});
                m->nodes.emplace_back();
            }
            node = next;
        }
        m->nodes[node].ends.push_back({(u32)s.cls[s.count - 1] << 16 | s.len[s.count - 1], (u8)x});
    }
    for (TokenNode& n : m->nodes) {
        std::sort(n.children.begin(), n.children.end());
        std::sort(n.ends.begin(), n.ends.end(), [](const std::pair<u32, u8>& a, const std::pair<u32, u8>& b) {
            if (a.first >> 16 != b.first >> 16) return a.first >> 16 < b.first >> 16;
            return a.first > b.first;
        });
    }
}

// Runs after the first, each a whole run of the data but the last, which the
// data's run must at least fill; a run of the token that the data's last run
// does not fill reaches past the data's end, where anything goes.
static bool rest_matches(const TokenShape& s, const ValueRuns& runs, const u8* class_of, size_t r) {
    const size_t n = runs.len.size();
    for (int k = 1; k < s.count; ++k) {
        const size_t q = r + k;
        if (q >= n) return true;
        if (class_of[runs.value[q]] != s.cls[k]) return false;
        const bool data_ends = q + 1 == n;
        if (runs.len[q] < s.len[k]) return data_ends;
        if (k + 1 < s.count && runs.len[q] != s.len[k]) return false;
    }
    return true;
}

// Near the end of the data: the token that goes on past a run covers it all
// and more, and the last run may take any token that reaches past it.
static int match_at_end(const TokenMatcher& m, const ValueRuns& runs, const u8* class_of, RunPlace at, u32* covered) {
    const int c = class_of[runs.value[at.r]];
    const u32 rest = runs.len[at.r] - at.o;
    const auto& multi = m.multi[c];
    auto it = std::lower_bound(multi.begin(), multi.end(), std::pair<u32, u8>{rest, 0},
                               [](const std::pair<u32, u8>& a, const std::pair<u32, u8>& b) { return a.first < b.first; });
    for (; it != multi.end() && it->first == rest; ++it)
        if (rest_matches(m.shape[it->second], runs, class_of, at.r)) {
            *covered = m.total[it->second];
            return it->second;
        }
    const bool last_run = at.r + 1 == runs.len.size();
    const auto& single = m.single[c];
    auto s = std::upper_bound(single.begin(), single.end(), std::pair<u32, u8>{rest, 255});
    if (last_run) {
        // The data's last run: a token that covers all of it ends the data.
        auto longer = std::lower_bound(single.begin(), single.end(), std::pair<u32, u8>{rest, 0});
        if (longer != single.end()) {
            *covered = longer->first;
            return longer->second;
        }
        for (const auto& t : multi)
            if (t.first >= rest) {
                *covered = m.total[t.second];
                return t.second;
            }
    }
    if (s == single.begin()) return -1;
    --s;
    *covered = s->first;
    return s->second;
}

// Down the tree while the data's runs are those of a node's children; at
// each node the token whose last run is the longest that the data's run
// fills. A deeper token covers more positions than any above it.
int token_match(const TokenMatcher& m, const ValueRuns& runs, const u8* class_of, RunPlace at, u32* covered) {
    const size_t n = runs.len.size();
    if (at.r >= n) return -1;
    if (at.r + TOKEN_MAX_RUNS >= n) return match_at_end(m, runs, class_of, at, covered);
    int best = -1;
    u32 before = 0;
    u32 node = 0;
    for (size_t q = at.r;; ++q) {
        const u32 cls = class_of[runs.value[q]];
        // Tokens are at most 65,535 long: a longer run matches only as a last run.
        const u32 full = runs.len[q] - (q == at.r ? at.o : 0);
        const u32 len = full > 0xffff ? 0xffff : full;
        const TokenNode& nd = m.nodes[node];
        auto e = std::lower_bound(nd.ends.begin(), nd.ends.end(), std::pair<u32, u8>{cls << 16 | len, 255},
                                  [](const std::pair<u32, u8>& a, const std::pair<u32, u8>& b) {
                                      if (a.first >> 16 != b.first >> 16) return a.first >> 16 < b.first >> 16;
                                      return a.first > b.first;
                                  });
        if (e != nd.ends.end() && e->first >> 16 == cls) {
            best = e->second;
            *covered = before + (e->first & 0xffff);
        }
        const u32 key = cls << 16 | len;
        auto c = std::lower_bound(nd.children.begin(), nd.children.end(), std::pair<u32, u32>{key, 0});
        if (c == nd.children.end() || c->first != key || full > 0xffff) return best;
        node = c->second;
        before += len;
    }
}
