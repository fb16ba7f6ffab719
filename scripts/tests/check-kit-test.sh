#!/usr/bin/env bash
# The kit check passes on the tree as it is; planted in a copy, each thing
# it refuses is refused by name, a baseline line left above what a file now
# holds is refused as stale, and a line added to the baseline (or a count
# raised) is refused: the baseline only shrinks.
#   check-kit-test.sh SOURCE_DIR
set -uo pipefail
check="$(dirname "$0")/../check-kit.py"
src="$(cd "${1:?source folder}" && pwd)"

out="$("$check" "$src" 2>&1)" || { echo "FAIL: the tree as it is is refused:"; echo "$out"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$src" && find . -path './build*' -prune -o -path './.git' -prune -o -type f \
   \( -name '*.h' -o -name '*.cpp' -o -name CMakeLists.txt -o -name 'kit-baseline.txt*' \) -print0 |
   tar --null -T - -cf - | (mkdir -p "$work/src" && tar -xf - -C "$work/src"))
"$check" "$work/src" >/dev/null || { echo "FAIL: the copy is refused before anything is planted"; exit 1; }

# plant FILE RULE LINE: the check must refuse FILE under RULE, then the file is put back.
plant() {
  local file="$work/src/$1"
  cp "$file" "$work/saved"
  printf '%s\n' "$3" >>"$file"
  out="$("$check" "$work/src" 2>&1)"
  rc=$?
  cp "$work/saved" "$file"
  if [ $rc -ne 1 ] || ! grep -qF "$1: $2:" <<<"$out"; then
    echo "FAIL: $2 planted in $1 is not refused (rc $rc):"; echo "$out"; exit 1
  fi
}
plant houses/HouseLists.cpp event-filter 'bool X::eventFilter(QObject *o, QEvent *e) { return false; }'
plant houses/HouseLists.cpp key-press 'void X::keyPressEvent(QKeyEvent *e) {}'
plant houses/HouseLists.h dialog-base 'class TfmNew : public QDialog {};'
plant houses/HouseLists.h dialog-base 'class TfmOther final : public QWidget {};'
plant houses/HouseLists.cpp icd-mask 'void f(QLineEdit *e) { e->setInputMask(QStringLiteral(">n00.00; ")); }'
plant houses/HouseLists.cpp icd-mask 'void g() { SwitchKeyboardLayout(409); }'
plant houses/HouseLists.cpp date-format 'void h(QDateEdit *e) { e->setDisplayFormat(QStringLiteral("dd.MM.yyyy")); }'
plant houses/HouseLists.cpp card-text 'QString t() { return registry().Link(links::PatientCardText)("edFam"); }'
plant houses/HouseLists.cpp patient-key 'int k(TDatamod &dm) { return dm.cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(); }'
# The key by any other spelling: an alias, the list found by its name, a
# function returning it, a helper handed it, a member holding it.
plant houses/HouseLists.cpp patient-key 'int k(TDatamod &dm) { ClientDataSet &p = *dm.cdsPatient; return p.FieldByName(QStringLiteral("IDP")).AsInteger(); }'
plant houses/HouseLists.cpp patient-key 'QVariant k(TDatamod &dm) { ClientDataSet *rows = dm.cdsPatient; return rows->FieldValue(QStringLiteral("IDP")); }'
plant houses/HouseLists.cpp patient-key 'QVariant k(TDatamod &dm) { return dm.dataSet(QStringLiteral("cdsPatient"))->FieldValue(QStringLiteral("IDP")); }'
plant houses/HouseLists.cpp patient-key 'ClientDataSet *shown() { return Datamod ? Datamod->cdsPatient : nullptr; } int k() { return shown()->FieldByName("IDP").AsInteger(); }'
plant houses/HouseLists.cpp patient-key 'QString k(TDatamod &dm) { const ClientDataSet *p = dm.cdsPatient; return text(p, "IDP"); }'
plant houses/HouseLists.cpp patient-key 'Rows::Rows(TDatamod &dm) : m_rows(*dm.cdsPatient) {} int Rows::key() const { return m_rows.FieldByName("IDP").AsInteger(); }'
plant houses/HouseLists.cpp patient-key 'int k(TDatamod &dm) { auto &p = *dm.cdsPatient; const auto &q = p; return q.FieldByName("IDP").AsInteger(); }'
# A box raised from a routines file, by any of its ways: the message
# service, its short forms, a boxed write or right check, the kit's boxes, a
# header that brings them.
for line in 'void f() { platform::ui::error(QStringLiteral("x")); }' \
            'void f(const platform::ui::Message &m) { platform::ui::messages().show(m); }' \
            'bool f() { return ui::askYesNo(QStringLiteral("?")) == ui::MessageButton::Yes; }' \
            'bool f() { return routines::CheckRight({&TUserInfo::DISP_EDIT}); }' \
            'bool f(platform::db::Connection &c) { return platform::db::guardedWrite(c, QString(), [] {}); }' \
            'void f(const platform::db::ApplyResult &r) { kit::showApplyError(r); }' \
            'void f() { QMessageBox::warning(nullptr, QString(), QString()); }' \
            '#include "platform/ui/kit/ErrorText.h"' \
            '#include "platform/db/GuardedWrite.h"'; do
  plant outpatient/HospListRoutines.cpp routine-box "$line"
done
plant reports/CatalogueRoutines.h routine-box 'inline void f() { using namespace platform::ui; information(QString()); }'
# The shared routines every library's windows call are held to it too.
for line in 'void f() { platform::ui::information(QStringLiteral("x")); }' \
            'bool f(platform::db::Connection &c) { return platform::db::guardedWrite(c, QString(), [] {}); }' \
            'void f(const QString &s, const platform::db::Error &e) { platform::db::showDatabaseError(s, e); }' \
            'bool f() { return routines::CheckRight({&TUserInfo::VISITS_EDIT}); }' \
            '#include "platform/db/GuardedWrite.h"'; do
  plant core/routines/VisitRoutines.cpp routine-box "$line"
done
plant core/routines/KladrRoutines.h routine-box 'inline bool f() { return platform::ui::askYesNo(QString()) == platform::ui::MessageButton::Yes; }'
# plant_base WHAT LINE: a window base of its own put into core (not looked
# at itself), and a window on it in houses/: refused in houses/.
plant_base() {
  local base="$work/src/core/TDatamod.h" file="$work/src/houses/HouseLists.h"
  cp "$base" "$work/saved-base"
  cp "$file" "$work/saved"
  printf '%s\n' "$2" >>"$base"
  printf '%s\n' "$3" >>"$file"
  out="$("$check" "$work/src" 2>&1)"
  rc=$?
  cp "$work/saved-base" "$base"
  cp "$work/saved" "$file"
  if [ $rc -ne 1 ] || ! grep -qF "houses/HouseLists.h: dialog-base:" <<<"$out"; then
    echo "FAIL: a window on $1 is not refused (rc $rc):"; echo "$out"; exit 1
  fi
}
plant_base "a QDialog of its own" 'class OwnDialogBase : public QDialog {};' 'class TfmHouses2 : public OwnDialogBase {};'
plant_base "a QMainWindow two classes down" 'class Main1 : public QMainWindow {}; class Main2 : public Main1 {};' \
  'class TfmHouses2 final : public core::Main2 {};'
plant_base "a QWidget of its own" 'class PanelBase : public QWidget {};' 'class TfmHouses2 : public PanelBase {};'

# The main window's own library may read its card; a comment is not code;
# a library's tests are not looked at; a window shows boxes, and a routine
# may hand one back; core's helpers beside its routines (the right check
# that windows call) may show one, and core's routines are held to no other
# rule.
# A key read from another list, an alias of the same name in another
# function, the key written into a new row, another value of the patient;
# a window on the kit's bases; a widget on a panel base.
for ok in 'patients/TfmMain.cpp|int k() { return Datamod->cdsPatient->FieldByName("IDP").AsInteger(); }' \
          'houses/HouseLists.cpp|void a(TDatamod &dm) { ClientDataSet *p = dm.cdsPatient; p->First(); } int b(TDatamod &dm) { ClientDataSet *p = dm.cdsVisit; return p->FieldByName("IDP").AsInteger(); }' \
          'houses/HouseLists.cpp|void w(TDatamod &dm, int id) { dm.cdsPatient->FieldByName(QStringLiteral("IDP")).SetAsInteger(id); }' \
          'houses/HouseLists.cpp|QDate b(TDatamod &dm) { ClientDataSet &p = *dm.cdsPatient; return p.FieldByName("BIRTHDAY").AsDate(); }' \
          'houses/HouseLists.h|class TfmHouses2 : public platform::ui::kit::GridWindow {}; class Panel2 : public MorbidityFrame {};' \
          'houses/HouseLists.cpp|// no keyPressEvent override here: void keyPressEvent(QKeyEvent *)' \
          'houses/HouseLists.cpp|void f() { platform::ui::error(QStringLiteral("x")); }' \
          'outpatient/HospListRoutines.cpp|platform::ui::Message f() { platform::ui::Message m; m.text = QStringLiteral("ui::error(x)"); return m; }' \
          'outpatient/HospListRoutines.cpp|// a routine no longer calls platform::ui::error( itself' \
          'core/routines/RightCheck.cpp|void f() { platform::ui::error(QStringLiteral("x")); }' \
          'core/DatamodEvents.cpp|void f() { platform::ui::error(QStringLiteral("x")); }' \
          'core/routines/VisitRoutines.cpp|void X::keyPressEvent(QKeyEvent *e) {}' \
          "$(ls "$work/src/houses/tests/"*.cpp | head -1 | sed "s#$work/src/##")|bool T::eventFilter(QObject *, QEvent *) { return false; }"; do
  file="$work/src/${ok%%|*}"
  cp "$file" "$work/saved"
  printf '%s\n' "${ok#*|}" >>"$file"
  out="$("$check" "$work/src" 2>&1)" || { echo "FAIL: ${ok%%|*} refused for what it may hold:"; echo "$out"; exit 1; }
  cp "$work/saved" "$file"
done

# A line added to the baseline for a new offence is refused, and so is a
# count raised; --shrink does not take either in.
baseline="$work/src/scripts/kit-baseline.txt"
cp "$baseline" "$work/saved-baseline"
cp "$work/src/houses/HouseLists.cpp" "$work/saved"
echo 'void X::keyPressEvent(QKeyEvent *e) {}' >>"$work/src/houses/HouseLists.cpp"
echo 'key-press|houses/HouseLists.cpp|1' >>"$baseline"
out="$("$check" "$work/src" 2>&1)"
[ $? -eq 1 ] && grep -qF 'kit-baseline.txt: "key-press|houses/HouseLists.cpp|1" was not in the list before' <<<"$out" \
  || { echo "FAIL: a line added to the baseline is not refused:"; echo "$out"; exit 1; }
"$check" "$work/src" --shrink >/dev/null
grep -qF 'houses/HouseLists.cpp' "$baseline" && { echo "FAIL: --shrink took in the added line"; exit 1; }
cp "$work/saved" "$work/src/houses/HouseLists.cpp"
cp "$work/saved-baseline" "$baseline"
raised="$(grep -m1 '^dialog-base|' "$work/saved-baseline")"
file="${raised#dialog-base|}"; file="${file%|*}"
cp "$work/src/$file" "$work/saved"
echo 'class TfmOneMore : public QDialog {};' >>"$work/src/$file"
sed -i "s#^$raised\$#${raised%|*}|$(( ${raised##*|} + 1 ))#" "$baseline"
out="$("$check" "$work/src" 2>&1)"
[ $? -eq 1 ] && grep -qF "was not in the list before" <<<"$out" \
  || { echo "FAIL: a count raised in the baseline is not refused:"; echo "$out"; exit 1; }
cp "$work/saved" "$work/src/$file"
cp "$work/saved-baseline" "$baseline"

# A line lowered or taken out by hand is refused until --shrink.
sed -i "s#^$raised\$#${raised%|*}|$(( ${raised##*|} - 1 ))#" "$baseline"
out="$("$check" "$work/src" 2>&1)"
[ $? -eq 1 ] && grep -qF "run check-kit.py --shrink" <<<"$out" \
  || { echo "FAIL: a line lowered by hand is not refused:"; echo "$out"; exit 1; }
grep -vxF "$raised" "$work/saved-baseline" >"$baseline"
out="$("$check" "$work/src" 2>&1)"
[ $? -eq 1 ] && grep -qF "run check-kit.py --shrink" <<<"$out" \
  || { echo "FAIL: a line taken out by hand is not refused:"; echo "$out"; exit 1; }
cp "$work/saved-baseline" "$baseline"

# The file's windows moved onto the kit: its line is stale until shrunk,
# and --shrink writes it out with its digest.
perl -0pi -e 's/\bclass\s+(\w+)\s*(final\s*)?:\s*public\s+QDialog\b/class $1 : public platform::ui::kit::Window/g' \
  "$work/src/$file"
out="$("$check" "$work/src" 2>&1)"
[ $? -eq 1 ] && grep -qF "$file: dialog-base: 0 now, the baseline still says ${raised##*|}" <<<"$out" \
  || { echo "FAIL: a stale baseline line is not refused:"; echo "$out"; exit 1; }
"$check" "$work/src" --shrink >/dev/null
grep -qF "dialog-base|$file|" "$baseline" && { echo "FAIL: --shrink kept the stale line"; exit 1; }
"$check" "$work/src" >/dev/null || { echo "FAIL: the shrunk baseline is refused:"; "$check" "$work/src"; exit 1; }

echo "the kit holds, and planted offences are refused"
