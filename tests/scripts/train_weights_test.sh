#!/usr/bin/env bash
# scripts/train_weights with stand-in tools that only log how they are called,
# in a copy of the script's tree (it writes data/weights.bin beside itself):
# a round plays the chunks its games fill and no more, each round's fit reads
# the chunks of every round so far, in order, and runs on that round's share
# of THREADS (the last number for the rounds after), and the last round's
# weights become data/weights.bin.
# Usage: train_weights_test.sh SOURCE_DIR WORK_DIR
set -u
source=$1 work=$2
rm -rf "$work"
mkdir -p "$work/tree/scripts" "$work/tree/data" "$work/tools"
work=$(cd "$work" && pwd)
cp "$source/scripts/train_weights" "$work/tree/scripts/"
fail() {
    echo "FAILED: $*"
    cat "$work/out" "$work/calls"
    exit 1
}

stub() {  # name, body
    printf '#!/usr/bin/env bash\n%s\n' "$2" >"$work/tools/$1"
    chmod +x "$work/tools/$1"
}
# The value after an option, from the arguments "$@".
opt='val() { local o=$1; shift; while [ $# -gt 0 ]; do [ "$1" = "$o" ] && { echo "$2"; return; }; shift; done; }'
stub make_weights 'echo start >"$1"'
stub gen_positions "$opt"'
[ "$1" = --list-openings ] && { echo opening >"$2"; exit 0; }
out=$(val --out "$@")
echo "seed $(val --seed "$@") games $(val --games "$@")" >"$out"
echo "$out: games $(val --games "$@"), positions 1, 1.0 s"'
stub train_weights "$opt"'
inputs=()
for a in "$@"; do [[ $a == */round*/chunk-*.bin ]] && inputs+=("${a#"$WORK"/}"); done
echo "fit $(val --init "$@" | sed "s|^$WORK/||") threads $(val --threads "$@") ${inputs[*]}" >>"$CALLS"
echo "weights of fit $(val --out "$@")" >"$(val --out "$@")"'
stub selfplay 'echo "A wins 1, draws 0, losses 0"'

CALLS=$work/calls WORK=$work/train TOOLS=$work/tools WLD=none ROUNDS="1000:8 1500:8 500:8" CHUNK=500 THREADS="8 6" WORKERS=2 \
    MATCH_GAMES=2 FINAL_GAMES=0 bash "$work/tree/scripts/train_weights" "$work/train" >"$work/out" 2>&1 ||
    fail "the script failed"
for r in 1 2 3; do
    [ -f "$work/train/round$r/chunk-0.bin" ] || fail "round $r: no chunk 0"
done
[ -f "$work/train/round2/chunk-2.bin" ] || fail "round 2: no chunk 2"
[ -e "$work/train/round2/chunk-3.bin" ] && fail "round 2 played a chunk beyond its games"
[ -e "$work/train/round1/chunk-2.bin" ] && fail "round 1 played a chunk beyond its games"
grep -q '^seed 200002 games 500$' "$work/train/round2/chunk-2.bin" || fail "round 2 chunk 2 has another seed"
cat >"$work/expected" <<EOF
fit start.bin threads 8 round1/chunk-0.bin round1/chunk-1.bin
fit round1/weights.bin threads 6 round1/chunk-0.bin round1/chunk-1.bin round2/chunk-0.bin round2/chunk-1.bin round2/chunk-2.bin
fit round2/weights.bin threads 6 round1/chunk-0.bin round1/chunk-1.bin round2/chunk-0.bin round2/chunk-1.bin round2/chunk-2.bin round3/chunk-0.bin
EOF
diff "$work/expected" "$work/calls" >/dev/null || fail "the fits were called otherwise"
cmp -s "$work/train/round3/weights.bin" "$work/tree/data/weights.bin" || fail "data/weights.bin is not round 3's"

# A single number serves every round.
: >"$work/calls"
rm -f "$work/train"/round*/weights.bin
CALLS=$work/calls WORK=$work/train TOOLS=$work/tools WLD=none ROUNDS="1000:8 1500:8" CHUNK=500 THREADS=3 WORKERS=2 \
    MATCH_GAMES=0 FINAL_GAMES=0 bash "$work/tree/scripts/train_weights" "$work/train" >"$work/out" 2>&1 ||
    fail "the script failed with one thread count"
[ "$(grep -c ' threads 3 ' "$work/calls")" = 2 ] || fail "one thread count did not serve both rounds"
rm -rf "$work"
echo "passed"
