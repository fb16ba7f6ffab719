#!/usr/bin/env bash
# The update check refuses, planted in a copy of the tree, an UPDATE by key
# alone in a routines file and in a window (whole, split over pieces, its
# name put in with .arg or +), a DELETE text past the compared delete and
# deleteDerived (the same spellings), a dataset set to update by key alone, a
# derived write without its reason, a write permit taken outside the data
# layer, and a compare dropped from the compared write; in a copy of the
# schema's PSQL, a procedure's or a view trigger's write by a key handed in
# that compares nothing, a derived write without its reason, a stale or an
# added baseline line; and it passes the tree as it is.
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
# A delete past the compared delete and deleteDerived, in every spelling.
for file in core/routines/ReferenceRoutines.cpp references/TInsurCompFM.cpp; do
  for line in \
      'void planted(Connection &c) { c.execute(QStringLiteral("DELETE FROM DOCTORS WHERE ID = ?"), {}); }' \
      'void planted(Connection &c) { c.execute(QStringLiteral("delete from doctors d where d.id = ?"), {}); }' \
      'const char *planted = "Delete "
                             "From DOCTORS Where ID = ?";' \
      'QString planted() { return QStringLiteral("DELETE ") + QStringLiteral("FROM DOCTORS"); }' \
      'QString planted(const QString &t) { return QStringLiteral("DELETE FROM %1 WHERE ID = ?").arg(t); }' \
      'QString planted() { return QStringLiteral(R"(EXECUTE BLOCK AS BEGIN DELETE FROM DOCTORS; END)"); }'; do
    plant "$file" delete-text "$line"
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
# A write permit taken past the data layer's routines.
for line in \
    'void planted(Connection &c) { platform::db::WritePermit p("x"); c.execute(QStringLiteral("T")); }' \
    'using Planted = platform::db::WritePermit;'; do
  plant core/routines/VisitRoutines.cpp write-permit "$line"
done
# The compared write made to compare less.
routine=platform/db/RowWrite.cpp
change "$routine" routine-compare '/same.append({comparedForm(c), matchRead(c.read, params), quoted(c.name)});/d'
change "$routine" routine-compare 's/same.append({comparedForm(c), matchRead(c.read, params), quoted(c.name)});/if (!c.read.isNull()) same.append({comparedForm(c), matchRead(c.read, params), quoted(c.name)});/'
change "$routine" routine-compare 's/comparedUpdateText(table, written, same)/comparedUpdateText(table, written, keys)/'
change "$routine" routine-compare 's/throw Error(ErrorKind::Database, QStringLiteral("Поле/qWarning() << (QStringLiteral("Поле/'

# The schema's PSQL, in a copy of its sources with the baseline and its
# history; a table of our own to write.
psql="$work/psql"
mkdir -p "$psql/schema" "$psql/scripts"
cp -r "$src/schema/main" "$src/schema/report" "$psql/schema/" && cp "$src/scripts/psql-baseline.txt" "$psql/scripts/" ||
  { echo "FAIL: no schema or baseline to copy"; exit 1; }
sed -i -e '/^-- @section tables$/a CREATE TABLE PLANTED (ID INTEGER NOT NULL, A INTEGER, B INTEGER);' \
       -e '/^-- @section primary_keys$/a ALTER TABLE PLANTED ADD CONSTRAINT PK_PLANTED PRIMARY KEY (ID);' \
  "$psql/schema/main/12_users.sql"
# A write by key that the copy's baseline lists, for the baseline's own
# cases below: planted before the copy's first commit, as one of today's.
base_by_key='  UPDATE PLANTED SET B = :A WHERE ID = :ID;'
printf 'CREATE PROCEDURE PLANTED_BASE (ID INTEGER, A INTEGER)\nAS\nBEGIN\n%s\nEND^\n\n' "$base_by_key" >"$work/base"
sed -i "/^-- @section procedures\$/r $work/base" "$psql/schema/main/12_users.sql"
line="$("$check" "$psql" --schema 2>&1 | sed -n 's/.*(\(main:PLANTED_BASE|UPDATE PLANTED [0-9a-f]*\))$/\1/p')"
[ -n "$line" ] || { echo "FAIL: the planted write by key is not refused"; exit 1; }
line="psql-write|$line|1"
echo "$line" >>"$psql/scripts/psql-baseline.txt"
git_in() { git -C "$psql" -c user.name=check -c user.email=check@localhost "$@"; }
git_in init -q && git_in add -A && git_in commit -qm "The schema as it is" ||
  { echo "FAIL: the schema's copy cannot be committed"; exit 1; }
out="$("$check" "$psql" --schema 2>&1)" || { echo "FAIL: the schema's copy is refused as it is:"; echo "$out"; exit 1; }

# Each case below is planted as a routine of its own (PLANTED_<n>), all at
# once, at the head of its section: a case refused must be refused as a
# psql-write in its routine, a case that passes must not be.
procedure='CREATE PROCEDURE PLANTED_%d (ID INTEGER, A INTEGER, A_READ INTEGER)\nAS\nDECLARE VARIABLE V INTEGER;\nBEGIN\n%b\nEND^'
view_trigger='CREATE TRIGGER PLANTED_%d FOR IMUN_SHEM_ITEMS\nACTIVE BEFORE UPDATE POSITION 5\nAS\nBEGIN\n%b\nEND^'
table_trigger='CREATE TRIGGER PLANTED_%d FOR PLANTED\nACTIVE AFTER UPDATE POSITION 0\nAS\nBEGIN\n%b\nEND^'
n=0
declare -A expected described
: >"$work/procedure" && : >"$work/view" && : >"$work/table"
while IFS='|' read -r expect where what body; do
  n=$((n + 1))
  expected[$n]="$expect"; described[$n]="a $where's $what"
  case "$where" in
    procedure) printf "$procedure\n\n" "$n" "$body" >>"$work/procedure" ;;
    view) printf "$view_trigger\n\n" "$n" "$body" >>"$work/view" ;;
    table) printf "$table_trigger\n\n" "$n" "$body" >>"$work/table" ;;
  esac
done <<'PLANTS'
refused|procedure|update by key|  UPDATE PLANTED SET A = :A WHERE ID = :ID;
passes|procedure|update compared as read|  UPDATE PLANTED SET A = :A WHERE ID = :ID AND A IS NOT DISTINCT FROM :A_READ;
passes|procedure|update compared by =, lower case, aliased|  update planted p set p.a = :a where p.id = :id and p.a = :a_read;
refused|procedure|update comparing one of two columns|  UPDATE PLANTED SET A = :A, B = 1 WHERE ID = :ID AND A IS NOT DISTINCT FROM :A_READ;
refused|procedure|update compared with the value it writes|  UPDATE PLANTED SET A = :A WHERE ID = :ID AND A IS NOT DISTINCT FROM :A;
refused|procedure|update compared only in an OR|  UPDATE PLANTED SET A = :A WHERE ID = :ID AND (A IS NOT DISTINCT FROM :A_READ OR 1 = 1);
refused|procedure|update by a bare parameter, lower case, aliased|  update planted as p set p.a = a where p.id = id;
refused|procedure|update by a variable set from the key|  V = :ID + 0;\n  UPDATE PLANTED SET A = :A WHERE ID = :V;
refused|procedure|update by a variable selected by the key|  SELECT ID FROM PLANTED WHERE B = :ID INTO :V;\n  UPDATE PLANTED SET A = :A WHERE ID = :V;
refused|procedure|update compared with what it read itself|  SELECT A FROM PLANTED WHERE ID = :ID INTO :V;\n  UPDATE PLANTED SET A = :A WHERE ID = :ID AND A IS NOT DISTINCT FROM :V;
passes|procedure|sweep by a condition|  UPDATE PLANTED SET A = 0 WHERE B IS NULL;
refused|procedure|delete by key|  DELETE FROM PLANTED WHERE ID = :ID;
refused|procedure|delete by a column beyond the key alone|  DELETE FROM PLANTED WHERE A = :A_READ;
passes|procedure|delete compared beyond the key|  DELETE FROM PLANTED WHERE ID = :ID AND A IS NOT DISTINCT FROM :A_READ;
refused|procedure|update or insert|  UPDATE OR INSERT INTO PLANTED (ID, A) VALUES (:ID, :A) MATCHING (ID);
refused|procedure|merge|  MERGE INTO PLANTED P USING RDB$DATABASE ON P.ID = :ID WHEN MATCHED THEN UPDATE SET A = :A;
passes|procedure|derived write, its reason at the statement|  /* derived: the count of the rows below */ UPDATE PLANTED SET A = :A WHERE ID = :ID;
passes|procedure|derived delete, its reason on the line before|  /* derived: the rows go with their parent */\n  DELETE FROM PLANTED WHERE ID = :ID;
refused|procedure|derived write with an empty reason|  /* derived: */ UPDATE PLANTED SET A = :A WHERE ID = :ID;
refused|procedure|derived mark not directly before the write|  /* derived: the count */ V = 1;\n  UPDATE PLANTED SET A = :A WHERE ID = :ID;
refused|procedure|write in a text run by EXECUTE STATEMENT|  EXECUTE STATEMENT 'update planted set a = ' || :A || ' where id = ' || :ID;
passes|procedure|derived write in a text run by EXECUTE STATEMENT|  /* derived: the rows of a load */ EXECUTE STATEMENT 'DELETE FROM PLANTED WHERE B IS NULL';
refused|view|update by OLD's key|  UPDATE IMUN_SHEM SET IMUN_POSITION = NEW.IMUN_POSITION WHERE IDS = OLD.IDS;
passes|view|update compared with OLD|  UPDATE IMUN_SHEM SET IMUN_POSITION = NEW.IMUN_POSITION WHERE IDS = OLD.IDS AND IMUN_POSITION IS NOT DISTINCT FROM OLD.IMUN_POSITION;
refused|view|update compared with NEW|  UPDATE IMUN_SHEM SET IMUN_POSITION = NEW.IMUN_POSITION WHERE IDS = OLD.IDS AND IMUN_POSITION IS NOT DISTINCT FROM NEW.IMUN_POSITION;
refused|view|delete by OLD's key|  DELETE FROM IMUN_SHEM WHERE IDS = OLD.IDS;
refused|table|write of its own table's other rows by OLD|  UPDATE PLANTED SET A = A - 1 WHERE B = OLD.B AND A > OLD.A;
passes|table|cascade to another table by its own row's key|  UPDATE USERS SET LOGIN_NAME = NULL WHERE ID_USERS = NEW.ID;
PLANTS
sed -i -e "/^-- @section procedures\$/r $work/procedure" -e "/^-- @section table_triggers\$/r $work/table" \
  "$psql/schema/main/12_users.sql"
sed -i "/^-- @section view_triggers\$/r $work/view" "$psql/schema/main/10_immunisation.sql"
out="$("$check" "$psql" --schema 2>&1)"
for ((k = 1; k <= n; k++)); do
  if grep -q ": psql-write: [a-z]* PLANTED_$k:" <<<"$out"; then
    [ "${expected[$k]}" = refused ] || { echo "FAIL: ${described[$k]} is refused:"; echo "$out"; exit 1; }
  else
    [ "${expected[$k]}" = passes ] || { echo "FAIL: ${described[$k]} is not refused:"; echo "$out"; exit 1; }
  fi
done
git_in checkout -q -- schema

# A baseline line that matches nothing is refused until taken out
# (--shrink); a line added to the baseline is refused, in the working tree
# and committed.
psql_refused() {
  local out
  out="$("$check" "$psql" --schema 2>&1)"
  [ $? -eq 1 ] && grep -qF "$2" <<<"$out" && return 0
  echo "FAIL: $1 is not refused:"; echo "$out"; exit 1
}
baseline="$psql/scripts/psql-baseline.txt"
by_key="$base_by_key"
compared='  /* derived: the planted row keeps a copy of A */ UPDATE PLANTED SET B = :A WHERE ID = :ID;'
sed -i "s#^$by_key\$#$compared#" "$psql/schema/main/12_users.sql"
psql_refused "a stale baseline line" "psql-baseline.txt: $line: 0 now: stale"
"$check" "$psql" --schema --shrink >/dev/null
grep -qF "$line" "$baseline" && { echo "FAIL: --shrink kept the stale line"; exit 1; }
out="$("$check" "$psql" --schema 2>&1)" || { echo "FAIL: the shrunk baseline is refused:"; echo "$out"; exit 1; }
git_in commit -qam "Compared"
# (the mark's "*" taken as itself)
sed -i "s#^$(sed 's/[][\.*^$#]/\\&/g' <<<"$compared")\$#$by_key#" "$psql/schema/main/12_users.sql"
psql_refused "a derived mark taken out again" "12_users.sql:"
echo "$line" >>"$baseline"
psql_refused "a line added to the baseline" "psql-baseline.txt: \"$line\" was not in the list before"
git_in commit -qam "By key again"
psql_refused "a line added to the baseline in a commit" "adds \"$line\""

# The tree as it is passes.
out="$("$check" "$src" 2>&1)" || { echo "FAIL: the tree as it is is refused:"; echo "$out"; exit 1; }
echo "ok"
