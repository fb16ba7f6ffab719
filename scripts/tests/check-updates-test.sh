#!/usr/bin/env bash
# The update check refuses, planted in a copy of the tree, an UPDATE by key
# alone in a routines file and in a window (whole, split over pieces, its
# name put in with .arg or +), a dataset set to update by key alone, a
# derived write without its reason, and a compare dropped from the compared
# write; and it passes the tree as it is.
#   check-updates-test.sh SOURCE_DIR
set -uo pipefail
check="$(dirname "$0")/../check-updates.py"
src="$(cd "${1:?source folder}" && pwd)"

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# The files planted in, copied: each is checked alone (--only).
for f in core/routines/ReferenceRoutines.cpp references/TInsurCompFM.cpp immunisation/TfrmMain.cpp \
         platform/db/dataset/ClientDataSet.h core/routines/VisitRoutines.cpp platform/db/RowWrite.cpp; do
  mkdir -p "$work/src/$(dirname "$f")" && cp "$src/$f" "$work/src/$f" || { echo "FAIL: no $f"; exit 1; }
done

# refusals FILE RULE: how many times the copy of FILE is refused for RULE.
refusals() {
  "$check" "$work/src" --only "$1" 2>&1 | grep -c "^$1:[0-9]*: $2:"
}
# The same for the file as copied, counted once.
declare -A unplanted
refusals_before() {
  [ -n "${unplanted[$1 $2]:-}" ] || unplanted[$1 $2]="$(refusals "$1" "$2")"
  before="${unplanted[$1 $2]}"
}

# plant FILE RULE LINE: appended to FILE, LINE is refused under RULE there
# once more than before; then the file is put back.
plant() {
  local file="$work/src/$1" before after
  refusals_before "$1" "$2"
  cp "$file" "$work/saved"
  printf '%s\n' "$3" >>"$file"
  after="$(refusals "$1" "$2")"
  cp "$work/saved" "$file"
  if [ "$after" -le "$before" ]; then
    echo "FAIL: $2 planted in $1 is not refused: $3"; exit 1
  fi
}
# change FILE RULE SED: the routine edited by SED is refused under RULE.
change() {
  local file="$work/src/$1" before after
  refusals_before "$1" "$2"
  cp "$file" "$work/saved"
  sed -i -e "$3" "$file"
  if cmp -s "$file" "$work/saved"; then
    echo "FAIL: the edit '$3' changes nothing in $1"; exit 1
  fi
  after="$(refusals "$1" "$2")"
  cp "$work/saved" "$file"
  if [ "$after" -le "$before" ]; then
    echo "FAIL: $1 edited by '$3' is not refused under $2"; exit 1
  fi
}

# By key alone, in a routines file and in a window, in every spelling.
for file in core/routines/ReferenceRoutines.cpp references/TInsurCompFM.cpp; do
  for line in \
      'void planted(Connection &c) { c.execute(QStringLiteral("UPDATE DOCTORS SET FIO = ? WHERE ID = ?"), {}); }' \
      'void planted(Connection &c) { c.execute(QStringLiteral("update doctors d set d.fio = ? where d.id = ?"), {}); }' \
      'const char *planted = "Update DOCTORS "
                             "Set FIO = ? Where ID = ?";' \
      'QString planted() { return QStringLiteral("UPDATE ") + QStringLiteral("DOCTORS SET FIO = ?"); }' \
      'QString planted(const QString &t) { return QStringLiteral("UPDATE %1 SET FIO = ?").arg(t); }' \
      'QString planted(const QString &t) { return QStringLiteral("update ") + t + QStringLiteral(" set FIO = ?"); }' \
      'QString planted() { return QStringLiteral(R"(UPDATE OR INSERT INTO DOCTORS (ID, FIO) VALUES (?, ?) MATCHING (ID))"); }' \
      'QString planted() { return QStringLiteral("merge into DOCTORS d using RDB$DATABASE on 1 = 1"); }'; do
    plant "$file" update-text "$line"
  done
done
# A dataset updated by key alone.
plant immunisation/TfrmMain.cpp key-only-mode 'void planted(ClientDataSet &ds) { ds.Mode = platform::db::UpdateMode::WhereKeyOnly; }'
plant platform/db/dataset/ClientDataSet.h key-only-mode 'enum class Planted { WhereKeyOnly };'
# A derived write whose reason is not said at the call.
for line in \
    'void planted(Connection &c, const char *why) { writeDerived(c, QStringLiteral("T"), QStringLiteral("A = 1"), {}, {}, why); }' \
    'void planted(Connection &c) { platform::db::writeDerived(c, QStringLiteral("T"), QStringLiteral("A = 1"), {}, {}, ""); }' \
    'void planted(Connection &c) { db::writeDerived(c, QStringLiteral("T"), QStringLiteral("A = 1"), {}, {}); }' \
    'auto planted = &platform::db::writeDerived;' \
    'void planted(Connection &c, const char *why) { deleteDerived(c, QStringLiteral("T"), QStringLiteral("A = 1"), {}, why); }' \
    'void planted(Connection &c) { platform::db::deleteDerived(c, QStringLiteral("T"), {}, {}, ""); }' \
    'auto planted = &platform::db::deleteDerived;'; do
  plant core/routines/VisitRoutines.cpp derived-reason "$line"
done
# The compared write made to compare less.
routine=platform/db/RowWrite.cpp
change "$routine" routine-compare '/same.append({comparedForm(c), matchRead(c.read, params), quoted(c.name)});/d'
change "$routine" routine-compare 's/same.append({comparedForm(c), matchRead(c.read, params), quoted(c.name)});/if (!c.read.isNull()) same.append({comparedForm(c), matchRead(c.read, params), quoted(c.name)});/'
change "$routine" routine-compare 's/comparedUpdateText(table, written, same)/comparedUpdateText(table, written, keys)/'
change "$routine" routine-compare 's/throw Error(ErrorKind::Database, QStringLiteral("Поле/qWarning() << (QStringLiteral("Поле/'

# The tree as it is passes.
out="$("$check" "$src" 2>&1)" || { echo "FAIL: the tree as it is is refused:"; echo "$out"; exit 1; }
echo "ok"
