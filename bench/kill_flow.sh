#!/usr/bin/env bash
# Kills `adtool flow` on large generated books at spread moments of its
# conversion and ledger and checks each time that the project database
# passes integrity_check and that its tables (the conversion's and every one
# the ledger writes) either all come from one run or the ledger is marked
# older than the vouchers, in which case `adtool tb` must refuse with the
# message. The runs alternate two different books, so every kill can tell
# old from new. A kill falls just before a chosen commit of the run
# (ADTOOL_KILL_AT_COMMIT), so the same moments are cut on every machine.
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
stale_message=凭证已重新转换，账簿尚未重新生成，请执行分类帐处理。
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

flow() { # books-number [kill-at-commit]
  ADTOOL_KILL_AT_COMMIT=${2:-0} ADTOOL_COMMIT_COUNT_FILE="$work/commits" \
    "$adtool" --home "$work/install/" flow --project "$key" --template "$tpl" \
    --source "$work/books$1/books.db" --approve-sql
}

# Rows and the totals of every REAL column of each table, WLK's client lines
# and the ledger's unit rows apart.
books() {
  local q="" t where cols
  for spec in KMK PZK KMYE "WLK:ZY IS NOT '项目余额数'" CCPK1 ccpk2 FLZ flzyf MXZ FLZLR xjrjz yhrjz CCPK3 WLKSUM \
    wlkshow "WLK:ZY = '项目余额数'"; do
    t=${spec%%:*}
    where=""
    [ "$t" = "$spec" ] || where="WHERE ${spec#*:}"
    if [ -z "$(sqlite3 "$project" "SELECT name FROM sqlite_master WHERE type = 'table' AND name = '$t'")" ]; then
      q="$q SELECT '$t:-';"
      continue
    fi
    cols=$(sqlite3 "$project" "SELECT group_concat('round(total(\"' || name || '\") * 100)', ' || '','' || ')
      FROM pragma_table_info('$t') WHERE upper(type) = 'REAL'")
    q="$q SELECT '$t:' || count(*) ${cols:+|| ',' || $cols} FROM \"$t\" $where;"
  done
  sqlite3 "$project" "$q" | tr '\n' ' '
}
stale() {
  [ "$(sqlite3 "$project" "SELECT count(*) FROM sqlite_master WHERE name = 'books_generation'")" = 1 ] &&
    [ "$(sqlite3 "$project" "SELECT count(*) FROM books_generation WHERE ledger < vouchers")" != 0 ]
}

start=$(date +%s.%N)
flow 1 >/dev/null
full=$(echo "$(date +%s.%N) - $start" | bc)
commits1=$(cat "$work/commits")
fp1=$(books)
flow 2 >/dev/null
commits2=$(cat "$work/commits")
fp2=$(books)
echo "full run: ${full} s; commits: $commits1 (books 1), $commits2 (books 2)"
[ "$fp1" != "$fp2" ] || { echo "FAILED: the two books give the same tables"; exit 1; }

marked=0
for i in $(seq "$kills"); do
  b=$(( (i + 1) % 2 + 1 ))  # books 2 stand now: the first kill runs books 1
  n=$([ "$b" = 1 ] && echo "$commits1" || echo "$commits2")
  at=$(( 1 + (n - 1) * (i - 1) / (kills > 1 ? kills - 1 : 1) ))
  # A run from another state may commit a few times less and end first.
  ended=""
  flow "$b" "$at" >/dev/null 2>&1 && ended=" (the run ended before that commit)"
  check=$(sqlite3 "$project" "PRAGMA integrity_check")
  state=$(books)
  [ "$check" = ok ] || { echo "FAILED: integrity after kill at commit $at: $check"; exit 1; }
  if stale; then
    marked=$((marked + 1))
    out=$("$adtool" --home "$work/install/" tb --project "$key" --month 202312 2>&1) &&
      { echo "FAILED: tb showed a ledger older than the vouchers"; exit 1; }
    grep -q "$stale_message" <<<"$out" || { echo "FAILED: tb did not say the ledger is older: $out"; exit 1; }
    echo "kill of books $b at commit $at/$n$ended: integrity ok; ledger marked older, tb refuses"
  else
    [ "$state" = "$fp1" ] || [ "$state" = "$fp2" ] || { echo "FAILED: unmarked mixed books: $state"; exit 1; }
    echo "kill of books $b at commit $at/$n$ended: integrity ok; books $([ "$state" = "$fp1" ] && echo 1 || echo 2)"
  fi
done

flow 2 >/dev/null || { echo "FAILED: the run after the kills"; exit 1; }
! stale || { echo "FAILED: a complete run left the mark"; exit 1; }
[ "$(books)" = "$fp2" ] || { echo "FAILED: the run after the kills gave other books"; exit 1; }
echo "ok: every kill left one run's books or a marked ledger ($marked marked); the next run cleared it"
