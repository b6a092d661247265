#!/usr/bin/env bash
# scripts/egdb makes the databases of 2 and 3 pieces with the generator and
# links them beside a program; against tables that do not hold the files the
# generator makes, the step fails with a message naming the file, marks
# nothing as made, takes away the folders it linked before, and fails again
# when run again. A generator that cannot write its files says which and why,
# in the terminal and in its log.
# Usage: egdb_test.sh SOURCE_DIR EGDB_GEN WORK_DIR
set -u
source=$1 gen=$2 work=$3
rm -rf "$work"
mkdir -p "$work/program"
fail() {
    echo "FAILED: $*"
    cat "$work/out"
    exit 1
}
run() {  # tables [generator cache]
    EGDB_CACHE=${3:-$work/cache} EGDB_TABLES=$1 EGDB_GEN=${2:-$gen} EGDB_FIRST_PIECES=3 EGDB_BACKGROUND=0 \
        bash "$source/scripts/egdb" "$work/program" >"$work/out" 2>&1
}

cp "$source/egdb/egdb_own_tables.cpp" "$work/tables.cpp"
run "$work/tables.cpp" || fail "the program's own tables"
for f in wld_database/db3.idx wld_database/db3.cpr mtc_database/db3.idx_mtc; do
    cmp -s "$work/program/$f" "$work/cache/small/$f" || fail "$f not linked"
done
[ -f "$work/cache/small/made_for_tables.cpp" ] || fail "not marked as made"

# The tables of another generator: one file's CRC-32 differs.
sed '0,/{"db3.cpr", 0x[0-9a-f]*/s//{"db3.cpr", 0x00000001/' "$work/tables.cpp" >"$work/other.cpp"
cmp -s "$work/tables.cpp" "$work/other.cpp" && fail "the test's tables did not change"
for attempt in first second; do
    run "$work/other.cpp" && fail "the $attempt run with unknown files succeeded"
    grep -q "are not those that" "$work/out" || fail "no message on the $attempt run"
    grep -q "wld_database/db3.cpr: CRC-32 0x" "$work/out" || fail "the file is not named on the $attempt run"
    [ -e "$work/cache/small/made_for_tables.cpp" ] && fail "marked as made on the $attempt run"
    [ -e "$work/program/wld_database" ] || [ -e "$work/program/mtc_database" ] && fail "linked on the $attempt run"
done

# A disk that holds 1 KB a file: the first raw file past it is the
# distances of two kings (2450 bytes).
cat >"$work/full_disk_gen" <<EOF
#!/usr/bin/env bash
ulimit -f 1
trap '' XFSZ
exec "$gen" "\$@"
EOF
chmod +x "$work/full_disk_gen"
run "$work/tables.cpp" "$work/full_disk_gen" "$work/full_cache" && fail "the run on a full disk succeeded"
for where in "$work/out" "$work/full_cache/small/egdb_gen.log"; do
    grep -q "cannot write $work/full_cache/small/raw/m0101.dtc: File too large" "$where" ||
        fail "the raw file and the reason are not in $where"
done
[ -e "$work/full_cache/small/made_for_tables.cpp" ] && fail "marked as made on a full disk"
rm -rf "$work"
echo "passed"
