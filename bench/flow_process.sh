#!/usr/bin/env bash
# The conversion and the ledger timed as whole processes (`adtool convert`,
# `adtool ledger`), each round beside its yardsticks run by the sqlite3 shell
# as processes on the same files: the plain copy of the client's six tables
# with the conversion's indexes (one transaction, into a fresh file of the
# project's page size) and the GROUP BY month, account scan of the converted
# vouchers. Each figure of a round is the best of TRIES; each ratio is taken
# within its round, so the machine's speed cancels out; the medians over the
# rounds are printed last, with the load beside every round.
#   bench/flow_process.sh BUILD_DIR [LINES] [ROUNDS] [TRIES] [sqlite|dbase]
# Books and the installation go under $AD_BENCH_DATA (default /tmp/auditdesk-process).
set -euo pipefail
build=${1:?build folder}
lines=${2:-1000000}
rounds=${3:-5}
tries=${4:-2}
format=${5:-sqlite}
adtool="$build/tools/adtool/adtool"
work=${AD_BENCH_DATA:-/tmp/auditdesk-process}/$format-$lines
source "$(dirname "$0")/flow_books.sh"
export QT_QPA_PLATFORM=offscreen AUDITDESK_CONFIG_HOME="$work/config"

mkdir -p "$work/config"
# The plain copy reads the client's SQLite tables; dBASE books get SQLite twins of the same seed.
[ -f "$work/sqlite/books.db" ] ||
  "$build/tools/sampledata/sampledata" --seed 1 --size "$lines" --format sqlite --out "$work/sqlite" >/dev/null
[ "$format" = sqlite ] || [ -d "$work/$format" ] ||
  "$build/tools/sampledata/sampledata" --seed 1 --size "$lines" --format "$format" --out "$work/$format" >/dev/null
client=$work/sqlite/books.db
source=$client
[ "$format" = sqlite ] || source=$work/$format
rm -rf "$work/install"
"$adtool" install "$work/install" >/dev/null
project="$work/install/DATA/$key.db"

now() { date +%s.%N; }
fresh_project() {
  rm -f "$project" "$project-wal" "$project-shm"
  cp "$work/install/DATA/SOURCE.db" "$project"
  chmod u+w "$project"
}
convert() {
  fresh_project
  "$adtool" --home "$work/install/" convert --project "$key" --template "$tpl" --source "$source" >/dev/null
}
ledger() {
  "$adtool" --home "$work/install/" ledger --project "$key" --template "$tpl" >"$work/ledger.txt"
}
# Seconds one command takes, as a process.
timed() {
  local start
  start=$(now)
  "$@"
  echo "$(now) - $start" | bc
}
best() { # command…: the best of $tries
  local i b="" t
  for ((i = 0; i < tries; i++)); do
    t=$(timed "$@")
    if [ -z "$b" ] || [ "$(echo "$t < $b" | bc)" = 1 ]; then b=$t; fi
  done
  echo "$b"
}

# The copy's script, from the tables and indexes a conversion made.
convert
{
  # The copy's file gets the project's page size, which the writes depend on.
  echo "PRAGMA page_size = $(sqlite3 "$project" "PRAGMA page_size");"
  echo "PRAGMA journal_mode = WAL;"
  echo "ATTACH 'file:$client?mode=ro' AS client;"
  echo "BEGIN;"
  sqlite3 "$project" "SELECT sql || ';' || char(10) || 'INSERT INTO \"' || t.name || '\" (' ||
      (SELECT group_concat('\"' || name || '\"', ', ') FROM pragma_table_info(t.name) WHERE upper(name) <> 'ZUSEINDEX') ||
      ', ZUSEINDEX) SELECT ' ||
      (SELECT group_concat('\"' || name || '\"', ', ') FROM pragma_table_info(t.name) WHERE upper(name) <> 'ZUSEINDEX') ||
      ', rowid FROM client.\"' || t.name || '\";'
    FROM sqlite_master t WHERE type = 'table' AND name IN ('KMK', 'PZK', 'KMYE', 'WLK', 'CCPK1', 'ccpk2')"
  sqlite3 "$project" "SELECT sql || ';' FROM sqlite_master WHERE type = 'index' AND sql IS NOT NULL
    AND tbl_name IN ('KMK', 'PZK', 'KMYE', 'WLK', 'CCPK1', 'ccpk2')"
  echo "COMMIT;"
} >"$work/copy.sql"
copy() {
  rm -f "$work/copy.db" "$work/copy.db-wal" "$work/copy.db-shm"
  sqlite3 -batch "$work/copy.db" <"$work/copy.sql" >/dev/null
}
scan() {
  sqlite3 -readonly "$project" "SELECT substr(PZRQ,1,6),KMBH,SUM(JFJE),SUM(DFJE) FROM PZK GROUP BY 1,2" >/dev/null
}
copy
scan

median() { sort -n | awk '{ v[NR] = $1 } END { print (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
: >"$work/ratios"
for ((r = 1; r <= rounds; r++)); do
  load=$(cut -d' ' -f1-3 /proc/loadavg)
  c=$(best copy)
  s=$(best scan)
  # Each conversion's ledger runs on it: the best conversion and the best ledger of the tries.
  cv="" lg=""
  for ((i = 0; i < tries; i++)); do
    t=$(timed convert)
    l=$(timed ledger)
    if [ -z "$cv" ] || [ "$(echo "$t < $cv" | bc)" = 1 ]; then cv=$t; fi
    if [ -z "$lg" ] || [ "$(echo "$l < $lg" | bc)" = 1 ]; then lg=$l; fi
  done
  conv_ratio=$(echo "scale=4; $c / $cv" | bc)
  ledger_ratio=$(echo "scale=4; $lg / $s" | bc)
  flow_ratio=$(echo "scale=4; ($cv + $lg) / ($c + $s)" | bc)
  echo "$conv_ratio $ledger_ratio $flow_ratio" >>"$work/ratios"
  printf "round %d (load %s): copy %.2f s, scan %.2f s, convert %.2f s, ledger %.2f s; copy / convert %.2f, ledger / scan %.2f, (convert + ledger) / (copy + scan) %.2f\n" \
    "$r" "$load" "$c" "$s" "$cv" "$lg" "$conv_ratio" "$ledger_ratio" "$flow_ratio"
done
echo "last ledger run: $(tr '\n' ' ' <"$work/ledger.txt")"
printf "%s, %s lines, medians of %d rounds: copy / convert %.2f, ledger / scan %.2f (goal <= 2.0), (convert + ledger) / (copy + scan) %.2f (goal <= 1.3)\n" \
  "$format" "$lines" "$rounds" "$(cut -d' ' -f1 "$work/ratios" | median)" "$(cut -d' ' -f2 "$work/ratios" | median)" \
  "$(cut -d' ' -f3 "$work/ratios" | median)"
