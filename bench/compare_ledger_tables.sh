#!/usr/bin/env bash
# Runs `adtool flow` (conversion and every ledger step) of two builds on the
# same generated books and compares every table of the two project
# databases value by value, each value with its type, in rowid order; the
# detail ledger and the journals also in the orders their readers use.
# Prints the first differences and fails on any. Then times the readers of
# the detail ledger and the journals on both files (the sqlite3 shell's
# timer, one warming run, median of five) and prints the figures beside.
#   bench/compare_ledger_tables.sh OLD_BUILD NEW_BUILD [LINES|small] [sqlite|dbase]
# Needs the sqlite3 shell. Books and installations go under
# $AD_BENCH_DATA (default /tmp/auditdesk-compare).
set -euo pipefail
old=${1:?old build folder}
new=${2:?new build folder}
size=${3:-small}
format=${4:-sqlite}
work=${AD_BENCH_DATA:-/tmp/auditdesk-compare}/$format-$size
source "$(dirname "$0")/flow_books.sh"
export QT_QPA_PLATFORM=offscreen

mkdir -p "$work"
[ -d "$work/books" ] ||
  "$new/tools/sampledata/sampledata" --seed 1 --size "$size" --format "$format" --out "$work/books" >/dev/null
source=$work/books
[ "$format" = sqlite ] && source=$work/books/books.db

# One table's rows, each value printed exactly with its type.
dump_table() { # database table order
  local cols
  cols=$(sqlite3 "$1" "SELECT group_concat('CASE typeof(\"' || name || '\") WHEN ''real'' THEN printf(''%!.17g'', \"'
    || name || '\") ELSE quote(\"' || name || '\") END || ''/'' || typeof(\"' || name || '\")', ' || ''|'' || ')
    FROM pragma_table_info('$2')")
  sqlite3 "$1" "SELECT rowid || '|' || $cols FROM \"$2\" ORDER BY $3"
}

dump() { # database
  local t
  for t in $(sqlite3 "$1" "SELECT name FROM sqlite_master WHERE type = 'table' AND name NOT LIKE 'sqlite_%'
      AND sql NOT LIKE '%WITHOUT ROWID%' ORDER BY name"); do
    echo "== $t"
    dump_table "$1" "$t" rowid
  done
  echo "== MXZ in the inquiry's order"
  dump_table "$1" MXZ "KMBH, PZRQ, BZ, length(PZBH), PZBH, RQ1, rowid"
  for t in xjrjz yhrjz; do
    echo "== $t in the journal view's order"
    dump_table "$1" "$t" "PZRQ, length(pzbh), PZBH, PZLX, zuseindex, rowid"
  done
}

for side in old new; do
  build=${!side}
  home=$work/$side
  rm -rf "$home"
  mkdir -p "$home/config"
  AUDITDESK_CONFIG_HOME="$home/config" "$build/tools/adtool/adtool" install "$home/install" >/dev/null
  cp "$home/install/DATA/SOURCE.db" "$home/install/DATA/$key.db"
  chmod u+w "$home/install/DATA/$key.db"
  start=$(date +%s.%N)
  AUDITDESK_CONFIG_HOME="$home/config" "$build/tools/adtool/adtool" --home "$home/install/" flow --project "$key" \
    --template "$tpl" --source "$source" --approve-sql >"$home/flow.txt"
  printf "%s: flow %.2f s\n" "$side" "$(echo "$(date +%s.%N) - $start" | bc)"
  dump "$home/install/DATA/$key.db" >"$home/tables.txt"
done

# Median of five timed runs of one statement, every row written out, after one untimed.
time_query() { # database sql
  printf '.timer on\n.output /dev/null\n%s\n' "$(for i in 1 2 3 4 5 6; do echo "$2;"; done)" |
    sqlite3 -readonly "$1" | sed -n 's/^Run Time: real \([0-9.]*\).*/\1/p' | tail -n 5 | sort -n | sed -n 3p
}
while IFS='|' read -r name sql; do
  echo "reader $name: old $(time_query "$work/old/install/DATA/$key.db" "$sql") s," \
    "new $(time_query "$work/new/install/DATA/$key.db" "$sql") s"
done <<'EOF'
查账 detail of 1002|SELECT KMBH1, KMMC1, RQ1, PZLX, PZBH, ZY, JFJE, DFJE, KMFX, QMYE FROM MXZ WHERE KMBH = '1002' AND BZ IN (0, 1, 2, 3, 4, 5) ORDER BY PZRQ, BZ, length(PZBH), PZBH, RQ1, rowid
查账 locate in 1002|SELECT rowid FROM MXZ WHERE KMBH = '1002' AND PZRQ >= (SELECT max(PZRQ) FROM MXZ WHERE KMBH = '1002' AND BZ = 2) ORDER BY PZRQ, BZ, length(PZBH), PZBH, RQ1, rowid LIMIT 1
journal view yhrjz|SELECT PZRQ, PZBH, PZLX, KMBH, ZY, JFJE, DFJE, dfkm, ye, fx, zuseindex FROM yhrjz ORDER BY PZRQ, length(pzbh), PZBH, PZLX, zuseindex, rowid
journal view xjrjz|SELECT PZRQ, PZBH, PZLX, KMBH, ZY, JFJE, DFJE, dfkm, ye, fx, zuseindex FROM xjrjz ORDER BY PZRQ, length(pzbh), PZBH, PZLX, zuseindex, rowid
fetch over MXZ, one quarter|SELECT KMBH, PZRQ, PZBH, ZY, JFJE - DFJE FROM MXZ WHERE PZRQ BETWEEN '20230101' AND '20230331'
EOF

if cmp -s "$work/old/tables.txt" "$work/new/tables.txt"; then
  echo "ok: $(grep -c '^==' "$work/new/tables.txt") tables and orders, $(wc -l <"$work/new/tables.txt") lines alike ($format, $size)"
else
  diff "$work/old/tables.txt" "$work/new/tables.txt" | head -40
  echo "FAILED: the tables differ ($format, $size); see $work/{old,new}/tables.txt"
  exit 1
fi
