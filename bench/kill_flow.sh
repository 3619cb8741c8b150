#!/usr/bin/env bash
# Kills `adtool flow` at random moments of a conversion and ledger of large
# generated books and checks each time that the project database passes
# integrity_check and holds the previous or the new books, never a mix; the
# last run must succeed.
#   bench/kill_flow.sh BUILD_DIR [LINES] [KILLS]
# Books are generated under $AD_BENCH_DATA (default /tmp/auditdesk-kill).
set -euo pipefail
build=${1:?build folder}
lines=${2:-1000000}
kills=${3:-8}
adtool="$build/tools/adtool/adtool"
sampledata="$build/tools/sampledata/sampledata"
work=${AD_BENCH_DATA:-/tmp/auditdesk-kill}
key=基准公司202301202312
tpl=标准SQLite格式
export QT_QPA_PLATFORM=offscreen AUDITDESK_CONFIG_HOME="$work/config"

mkdir -p "$work/config"
for seed in 1 2; do
  [ -f "$work/books$seed/books.db" ] ||
    "$sampledata" --seed "$seed" --size "$lines" --format sqlite --out "$work/books$seed" >/dev/null
done
rm -rf "$work/install"
"$adtool" install "$work/install" >/dev/null
project="$work/install/DATA/$key.db"
cp "$work/install/DATA/SOURCE.db" "$project"
chmod u+w "$project"

flow() { exec "$adtool" --home "$work/install/" flow --project "$key" --template "$tpl" --source "$1" --approve-sql; }
books() {
  sqlite3 "$project" "SELECT (SELECT count(*) || ':' || round(total(JFJE) - 3 * total(DFJE), 2) FROM PZK) || ' ' ||
    (SELECT count(*) FROM KMK) || ' ' || (SELECT count(*) FROM KMYE) || ' ' ||
    (SELECT count(*) FROM WLK WHERE ZY IS NOT '项目余额数') || ' ' || (SELECT count(*) FROM CCPK1) || ' ' ||
    (SELECT count(*) FROM ccpk2)"
}

start=$(date +%s.%N)
(flow "$work/books1/books.db") >/dev/null
full=$(echo "$(date +%s.%N) - $start" | bc)
previous=$(books)
echo "full run: ${full} s; previous books: $previous"

seen=()
for i in $(seq "$kills"); do
  delay=$(awk -v f="$full" -v s="$RANDOM" 'BEGIN { srand(s); printf "%.2f", rand() * f * 1.1 }')
  (flow "$work/books2/books.db") >/dev/null 2>&1 &
  pid=$!  # adtool itself: the subshell execs it
  sleep "$delay"
  kill -9 "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  check=$(sqlite3 "$project" "PRAGMA integrity_check")
  state=$(books)
  echo "kill after $delay s: integrity $check; books $state"
  [ "$check" = ok ] || { echo "FAILED: integrity"; exit 1; }
  seen+=("$state")
done

(flow "$work/books2/books.db") >/dev/null || { echo "FAILED: the run after the kills"; exit 1; }
current=$(books)
echo "new books: $current"
for s in "${seen[@]}"; do
  [ "$s" = "$previous" ] || [ "$s" = "$current" ] || { echo "FAILED: mixed books $s"; exit 1; }
done
echo "ok: every kill left the previous or the new books"
