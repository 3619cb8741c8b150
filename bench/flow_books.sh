# Shared by the scripts that run `adtool flow` on generated books: the
# project's key, the template of $format, and the sqlite3 shell they need.
key=基准公司202301202312
case $format in
  sqlite) tpl=标准SQLite格式 ;;
  dbase) tpl=标准DBF格式 ;;
  *) echo "format: sqlite or dbase" >&2; exit 2 ;;
esac
command -v sqlite3 >/dev/null || { echo "skipped: the sqlite3 shell is not on PATH"; exit 0; }
