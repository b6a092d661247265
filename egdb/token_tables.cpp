/*
 * Chooses the runs that tokens stand for and lays them out as a byte list in which tokens share
 * chains of runs. token_layout gathers shapes into groups, finds or makes a place for each group
 * in the list, and writes the chains out; token_shape reads one token back. Both rest on one rule:
 * a token's total length says where it stops, so it may end inside a longer run. The table
 * builders only produce shapes and keep no state between calls.
 */
#include "egdb/token_tables.h"

#include <algorithm>
#include <cstring>
#include <map>

TokenShape token_run(int cls, int len) { return token_runs({cls, len}); }

TokenShape token_runs(std::initializer_list<int> cls_len_pairs) {
    TokenShape t{};
    const int* p = cls_len_pairs.begin();
    // An odd number at the end is ignored, and pairs beyond TOKEN_MAX_RUNS are dropped.
    for (size_t k = 0; k + 1 < cls_len_pairs.size() && t.count < TOKEN_MAX_RUNS; k += 2, ++t.count) {
        t.cls[t.count] = (u8)p[k];
        t.len[t.count] = (u16)p[k + 1];
    }
    return t;
}

u32 token_total(const TokenShape& t) {
    u32 n = 0;
    for (int k = 0; k < t.count; ++k) n += t.len[k];
    return n;
}

namespace {

struct Run {
    u8 cls;
    u16 len;
    bool operator==(const Run& o) const { return cls == o.cls && len == o.len; }
};

// Tokens whose runs before the last are the same and whose last runs share a
// class are served by one chain whose last run is the longest of them.
struct Group {
    std::vector<Run> exact;  // the runs before the last
    u8 last_cls;
    u16 last_len;
    int at;  // run index in the list
};

struct List {
    std::vector<Run> runs;
    std::vector<int> segment;  // per run, the chain it belongs to
    std::vector<bool> pinned;  // used as a whole run before some token's last
};

// A place where the group's exact runs stand in one chain, followed by a run
// of its last class; a run long enough serves as it is, a shorter unpinned
// run that ends its chain may grow.
int find_place(List& l, const Group& g, bool* grow) {
    const size_t k = g.exact.size();
    for (size_t p = 0; p + k < l.runs.size(); ++p) {
        bool ok = true;
        // The segment check keeps a match from running over into the next chain, where the
        // terminator would lie between the runs.
        for (size_t j = 0; j < k && ok; ++j) ok = l.runs[p + j] == g.exact[j] && l.segment[p + j] == l.segment[p];
        if (!ok) continue;
        const size_t q = p + k;
        if (l.segment[q] != l.segment[p] || l.runs[q].cls != g.last_cls) continue;
        if (l.runs[q].len >= g.last_len) {
            *grow = false;
            return (int)p;
        }
        // Growing does not disturb tokens that already end in this run, since their own totals cut
        // it; a token that takes the run whole and goes on would change, hence the pins.
        bool chain_end = q + 1 == l.runs.size() || l.segment[q + 1] != l.segment[q];
        if (chain_end && !l.pinned[q]) {
            *grow = true;
            return (int)p;
        }
    }
    return -1;
}

}  // namespace

// Returns 1 when a token is longer than 65,535 positions or the chains do not fit the list, before
// any output is written. run_length and run_offset need an entry for each shape; a negative
// terminator writes none.
int token_layout(const std::vector<TokenShape>& shapes, int terminator, u8* run_list, int list_bytes,
                 u16* run_length, u16* run_offset) {
    std::map<std::pair<std::vector<std::pair<int, int>>, int>, size_t> index;
    std::vector<Group> groups;
    std::vector<int> group_of(shapes.size(), -1);
    for (size_t i = 0; i < shapes.size(); ++i) {
        const TokenShape& t = shapes[i];
        // An empty shape joins no group and ends up with length 0 and offset 0.
        if (t.count == 0) continue;
        if (token_total(t) > 0xffff) return 1;
        std::vector<std::pair<int, int>> key;
        for (int k = 0; k + 1 < t.count; ++k) key.push_back({t.cls[k], t.len[k]});
        auto [it, fresh] = index.insert({{key, t.cls[t.count - 1]}, groups.size()});
        if (fresh) {
            Group g{};
            for (auto& r : key) g.exact.push_back(Run{(u8)r.first, (u16)r.second});
            g.last_cls = t.cls[t.count - 1];
            groups.push_back(g);
        }
        Group& g = groups[it->second];
        // Runs 0:5, 1:2 and 0:5, 1:9 (class:length) form one group with last length 9; both get
        // the same offset, with totals 7 and 14.
        g.last_len = std::max(g.last_len, t.len[t.count - 1]);
        group_of[i] = (int)it->second;
    }
    // Longer chains first: the shorter ones then find their place inside them.
    std::vector<size_t> order(groups.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    std::stable_sort(order.begin(), order.end(),
                     [&](size_t a, size_t b) { return groups[a].exact.size() > groups[b].exact.size(); });
    List l;
    int chains = 0;
    for (size_t gi : order) {
        Group& g = groups[gi];
        bool grow = false;
        int at = find_place(l, g, &grow);
        if (at < 0) {
            at = (int)l.runs.size();
            for (const Run& r : g.exact) l.runs.push_back(r);
            l.runs.push_back(Run{g.last_cls, g.last_len});
            // The resize fills just the added entries, so the new runs alone get the new chain
            // number.
            l.segment.resize(l.runs.size(), chains++);
            l.pinned.resize(l.runs.size(), false);
        } else if (grow) {
            l.runs[at + g.exact.size()].len = g.last_len;
        }
        for (size_t j = 0; j < g.exact.size(); ++j) l.pinned[at + j] = true;
        g.at = at;
    }
    // Chain by chain, with the terminator after each.
    std::vector<int> byte_of(l.runs.size());
    int bytes = 0;
    for (size_t r = 0; r < l.runs.size(); ++r) {
        byte_of[r] = bytes;
        // A run takes three bytes: its class, then its length with the low byte first.
        bytes += 3;
        bool chain_end = r + 1 == l.runs.size() || l.segment[r + 1] != l.segment[r];
        if (chain_end && terminator >= 0) bytes += 1;
    }
    if (bytes > list_bytes || bytes > 0xffff) return 1;
    memset(run_list, 0, (size_t)list_bytes);
    for (size_t r = 0; r < l.runs.size(); ++r) {
        u8* p = run_list + byte_of[r];
        p[0] = l.runs[r].cls;
        p[1] = (u8)(l.runs[r].len & 0xff);
        p[2] = (u8)(l.runs[r].len >> 8);
        bool chain_end = r + 1 == l.runs.size() || l.segment[r + 1] != l.segment[r];
        if (chain_end && terminator >= 0) p[3] = (u8)terminator;
    }
    for (size_t i = 0; i < shapes.size(); ++i) {
        run_length[i] = (u16)(group_of[i] < 0 ? 0 : token_total(shapes[i]));
        run_offset[i] = (u16)(group_of[i] < 0 ? 0 : byte_of[groups[group_of[i]].at]);
    }
    return 0;
}

std::vector<TokenShape> token_tunstall(const TokenModel& m, int words, int max_runs) {
    // Fixed point with 31 fraction bits: the product of two probabilities of at most ONE still
    // fits in 64 bits.
    const u64 ONE = 1ULL << 31;
    // Transition probabilities scaled to ONE.
    u64 trans[3][3];
    for (int a = 0; a < 3; ++a) {
        u64 others = 0;
        for (int c = 0; c < 3; ++c) others += c == a ? 0 : m.p[c];
        for (int b = 0; b < 3; ++b) {
            // What stay leaves over is shared among the other classes by their p: with p 500000,
            // 300000, 200000 and stay[0] 900000, class 0 goes to class 1 with 60000 and to class 2
            // with 40000 millionths.
            u64 millionths = a == b ? m.stay[a] : others ? (u64)(1000000 - m.stay[a]) * m.p[b] / others : 0;
            trans[a][b] = millionths * ONE / 1000000;
        }
    }
    struct Word {
        TokenShape shape;
        u64 prob;
        u32 total;
    };
    std::vector<Word> leaves, kept;
    for (int c = 0; c < 3; ++c) leaves.push_back(Word{token_run(c, 1), (u64)m.p[c] * ONE / 1000000, 1});
    for (;;) {
        int best = -1;
        // The likeliest word is extended next, the first one on a tie; a word of 65,535 positions
        // cannot grow, as lengths are 16 bits.
        for (int i = 0; i < (int)leaves.size(); ++i)
            if (leaves[i].total < 0xffff && (best < 0 || leaves[i].prob > leaves[best].prob)) best = i;
        if (best < 0) break;
        const Word w = leaves[best];
        const int last = w.shape.cls[w.shape.count - 1];
        std::vector<Word> children;
        for (int c = 0; c < 3; ++c) {
            Word x = w;
            if (c == last) {
                ++x.shape.len[x.shape.count - 1];
            } else {
                // A word with all its runs used can only lengthen the last one, which leaves it a
                // single child.
                if (x.shape.count >= max_runs) continue;
                x.shape.cls[x.shape.count] = (u8)c;
                x.shape.len[x.shape.count++] = 1;
            }
            x.prob = w.prob * trans[last][c] / ONE;
            x.total = w.total + 1;
            children.push_back(x);
        }
        const bool complete = children.size() == 3;
        // With all three children a word is no longer needed and the table grows by two; otherwise
        // it stays in kept, for data that goes on with a class no child covers.
        if ((int)(leaves.size() + kept.size() + children.size()) - (complete ? 1 : 0) > words) break;
        leaves.erase(leaves.begin() + best);
        if (!complete) kept.push_back(w);
        leaves.insert(leaves.end(), children.begin(), children.end());
    }
    std::vector<TokenShape> out;
    for (const Word& w : leaves) out.push_back(w.shape);
    for (const Word& w : kept) out.push_back(w.shape);
    return out;
}

std::vector<TokenShape> token_sparse_table() {
    std::vector<TokenShape> c;
    for (int t = 0; t < 12; ++t) c.push_back(token_run(0, 93 + t));
    // Class 0 runs from 118 down to 1, each followed by one position of class 1 (even t) or 2 (odd
    // t); with the 12 long runs and 8 short ones that makes 256 tokens.
    for (int t = 12; t < 248; ++t) c.push_back(token_runs({0, 124 - t / 2, t % 2 ? 2 : 1, 1}));
    for (int cls = 1; cls <= 2; ++cls)
        for (int n : {1, 3, 7, 15}) c.push_back(token_run(cls, n));
    return c;
}

std::vector<TokenShape> token_model_table(const TokenModel& m, int max_runs, int extra_classes, int longest) {
    const int long_runs = 8;
    // Room is left for the 8 long runs and for one single-position token per class, so the total
    // stays within 256.
    std::vector<TokenShape> c = token_tunstall(m, 256 - long_runs - 3 - extra_classes, max_runs);
    for (int cls = 0; cls < 3 + extra_classes; ++cls) c.push_back(token_run(cls, 1));
    for (int cls = 0; cls < 3; ++cls) {
        u32 top = 0;
        for (const TokenShape& t : c)
            if (t.count == 1 && t.cls[0] == cls && t.len[0] > top) top = t.len[0];
        const int n = cls == 0 ? long_runs - 2 : 1;
        for (int k = 0; k < n; ++k) {
            // Each long run is about 1.9 times the one before: from 10 come 20, 39, 75, 143 and
            // 272, and the last for class 0 is longest itself. Classes 1 and 2 get one step each.
            top = top * 19 / 10 + 1;
            if (top > (u32)longest || (cls == 0 && k == n - 1)) top = (u32)longest;
            c.push_back(token_run(cls, (int)top));
        }
    }
    // Unused places are filled with empty shapes.
    c.resize(256);
    return c;
}

// Walks the list from the token's offset until its total is reached, cutting the last run: a total
// of 7 over the runs 0:5, 1:9 gives 0:5, 1:2. The terminator is not looked at.
TokenShape token_shape(const TokenTable& t, const u8* run_list, int list_bytes, int max_runs, u8 x) {
    TokenShape s{};
    u32 need = t.run_length[x], p = t.run_offset[x];
    for (u32 sum = 0; sum < need && s.count < max_runs && p + 3 <= (u32)list_bytes; p += 3) {
        u32 len = (u32)run_list[p + 1] | (u32)run_list[p + 2] << 8;
        if (len > need - sum) len = need - sum;
        s.cls[s.count] = run_list[p];
        s.len[s.count++] = (u16)len;
        sum += len;
        if (sum == need) return s;
    }
    // A total that max_runs or the list's end leaves unreached gives an empty shape, not a partial
    // one.
    return need == 0 ? s : TokenShape{};
}
