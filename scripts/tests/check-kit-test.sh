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
# The baseline is held by its history: the copy gets one, the tree as it is.
git_in() { git -C "$work/src" -c user.name=check -c user.email=check@localhost "$@"; }
git_in init -q && git_in add -A && git_in commit -qm "The tree as it is" ||
  { echo "FAIL: the copy cannot be committed"; exit 1; }
"$check" "$work/src" >/dev/null || { echo "FAIL: the copy is refused before anything is planted"; exit 1; }

# Each planted tree is checked in a copy of its own, in the background, so
# the plants run side by side; `settle` waits for them and fails if any did.
jobs_at="$work/jobs"
mkdir -p "$jobs_at"
planted=0
side_by_side="$(nproc)"
# later VERIFY ARGS...: VERIFY ARGS... COPY runs on a copy of the tree as it
# stands now (its history too); its output is shown only when it fails.
later() {
  planted=$((planted + 1))
  local copy="$jobs_at/$planted"
  cp -a "$work/src" "$copy"
  while [ "$(jobs -rp | wc -l)" -ge "$side_by_side" ]; do wait -n; done
  ( "$@" "$copy" >"$copy.out" 2>&1; echo $? >"$copy.rc"; rm -rf "$copy" ) &
}
settle() {
  wait
  local rc failed=0
  for rc in "$jobs_at"/*.rc; do
    [ -e "$rc" ] || continue
    [ "$(cat "$rc")" = 0 ] || { cat "${rc%.rc}.out"; failed=1; }
  done
  rm -f "$jobs_at"/*
  [ "$planted" -gt 0 ] && [ $failed -eq 0 ] || { [ $failed -eq 1 ] || echo "FAIL: nothing was planted"; exit 1; }
}
# refused WHAT PATTERN COPY: the check refuses COPY, saying PATTERN.
refused() {
  local out rc
  out="$("$check" "$3" 2>&1)"
  rc=$?
  [ $rc -eq 1 ] && grep -qF "$2" <<<"$out" && return 0
  echo "FAIL: $1 is not refused (rc $rc):"; echo "$out"; return 1
}
# passes WHAT COPY: the check passes COPY.
passes() {
  local out
  out="$("$check" "$2" 2>&1)" && return 0
  echo "FAIL: $1:"; echo "$out"; return 1
}

# plant FILE RULE LINE: the check must refuse FILE under RULE, then the file is put back.
plant() {
  local file="$work/src/$1"
  cp "$file" "$work/saved"
  printf '%s\n' "$3" >>"$file"
  later refused "$2 planted in $1" "$1: $2:"
  cp "$work/saved" "$file"
}
plant houses/HouseLists.cpp event-filter 'bool X::eventFilter(QObject *o, QEvent *e) { return false; }'
plant houses/HouseLists.cpp key-press 'void X::keyPressEvent(QKeyEvent *e) {}'
plant houses/HouseLists.h dialog-base 'class TfmNew : public QDialog {};'
plant houses/HouseLists.h dialog-base 'class TfmOther final : public QWidget {};'
plant houses/HouseLists.cpp icd-mask 'void f(QLineEdit *e) { e->setInputMask(QStringLiteral(">n00.00; ")); }'
plant houses/HouseLists.cpp icd-mask 'void g() { SwitchKeyboardLayout(409); }'
plant houses/HouseLists.cpp date-format 'void h(QDateEdit *e) { e->setDisplayFormat(QStringLiteral("dd.MM.yyyy")); }'
plant houses/HouseLists.cpp card-text 'QString t() { return registry().Link(links::PatientCardText)("edFam"); }'
# The patient list named at all outside patients/: every spelling of its
# key's read starts there, whatever follows (an alias, the list found by
# its name, a function returning it, a helper handed it, a member holding
# it, a lambda handed the column, the column in lower case, in a constant,
# a QString, a container, a helper of another file, a field by position),
# and so does any other use of it.
for line in 'int k(TDatamod &dm) { return dm.cdsPatient->FieldByName(QStringLiteral("IDP")).AsInteger(); }' \
            'int k(TDatamod &dm) { ClientDataSet &p = *dm.cdsPatient; return p.FieldByName(QStringLiteral("IDP")).AsInteger(); }' \
            'QVariant k(TDatamod &dm) { ClientDataSet *rows = dm.cdsPatient; return rows->FieldValue(QStringLiteral("IDP")); }' \
            'QVariant k(TDatamod &dm) { return dm.dataSet(QStringLiteral("cdsPatient"))->FieldValue(QStringLiteral("IDP")); }' \
            'QVariant k(TDatamod &dm) { return dm.dataSet(QStringLiteral("cds" "Patient"))->FieldValue(QStringLiteral("IDP")); }' \
            'ClientDataSet *shown() { return Datamod ? Datamod->cdsPatient : nullptr; } int k() { return shown()->FieldByName("IDP").AsInteger(); }' \
            'QString k(TDatamod &dm) { const ClientDataSet *p = dm.cdsPatient; return text(p, "IDP"); }' \
            'Rows::Rows(TDatamod &dm) : m_rows(*dm.cdsPatient) {} int Rows::key() const { return m_rows.FieldByName("IDP").AsInteger(); }' \
            'int k(TDatamod &dm) { auto &p = *dm.cdsPatient; const auto &q = p; return q.FieldByName("IDP").AsInteger(); }' \
            'QString k(TDatamod &dm) { ClientDataSet *p = dm.cdsPatient; const auto ps = [&](const char *c) { return p->FieldByName(QString::fromLatin1(c)).AsString(); }; return ps("IDP"); }' \
            'int k(TDatamod &dm) { return dm.cdsPatient->FieldByName(QStringLiteral("idp")).AsInteger(); }' \
            'const QString kKey = QStringLiteral("IDP"); int k(TDatamod &dm) { return dm.cdsPatient->FieldByName(kKey).AsInteger(); }' \
            'int k(TDatamod &dm) { return dm.cdsPatient->FieldByName(QString("IDP")).AsInteger(); }' \
            'int k(TDatamod &dm) { const QStringList keys{QStringLiteral("IDP")}; for (ClientDataSet *ds : {dm.cdsPatient}) return ds->FieldByName(keys.first()).AsInteger(); return 0; }' \
            'int k(TDatamod &dm) { return dm.cdsPatient->Fields()[0]->AsInteger(); }' \
            'void w(TDatamod &dm, int id) { dm.cdsPatient->FieldByName(QStringLiteral("IDP")).SetAsInteger(id); }' \
            'QDate b(TDatamod &dm) { ClientDataSet &p = *dm.cdsPatient; return p.FieldByName("BIRTHDAY").AsDate(); }' \
            'void a(TDatamod &dm) { ClientDataSet *p = dm.cdsPatient; p->First(); }'; do
  plant houses/HouseLists.cpp patient-key "$line"
done
# The helper of another file is no way round: the file handing it the list names it.
printf '#pragma once\n#include "platform/db/dataset/ClientDataSet.h"\ninline int keyOf(const platform::db::ClientDataSet &ds, const char *c) { return ds.FieldByName(QString::fromLatin1(c)).AsInteger(); }\n' \
  >"$work/src/houses/KeyOf.h"
plant houses/HouseLists.cpp patient-key '#include "houses/KeyOf.h"
int k(TDatamod &dm) { return keyOf(*dm.cdsPatient, "IDP"); }'
rm -f "$work/src/houses/KeyOf.h"
plant ambulance/SmpCallCardPrint.cpp patient-key 'QString k() { ClientDataSet *p = Datamod->cdsPatient; const auto ps = [&](const char *c) { return p->FieldByName(QString::fromLatin1(c)).AsString(); }; return ps("IDP"); }'
plant exchange/RegisterExport.cpp patient-key 'QVariant k(TDatamod &dm) { return (*dm.cdsPatient).FieldByName(QStringLiteral("IDP")).Value(); }'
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
# Every windowless file (in a routines/ folder or named …Routines…), not
# only those named so; and every way to a box or a widget: core's box halves,
# the kit's questions, Qt's dialogs and widget headers (by class or by
# file), a window opened through the registry (a command, a picker, another
# library's link, whatever widget is handed to it), a header of one's own
# that brings any of them, however deep.
for line in 'void f() { ShowApplicationError(QStringLiteral("x")); }' \
            'bool f(const platform::db::ApplyResult &r) { return routines::ShowWriteError(r); }' \
            'bool f() { return platform::ui::kit::askOkCancel(QString(), platform::ui::MessageButton::Ok); }' \
            'QString f() { return QInputDialog::getText(nullptr, QString(), QString()); }' \
            'QString f() { return QFileDialog::getOpenFileName(); }' \
            '#include "core/ApplicationError.h"' \
            '#include "core/RightBoxes.h"' \
            '#include "platform/ui/Messages.h"' \
            '#include "platform/ui/kit/Questions.h"' \
            '#include <QInputDialog>' \
            '#include <QFileDialog>' \
            '#include <QtWidgets/QLineEdit>' \
            '#include <QtWidgets>' \
            '#include <qlineedit.h>' \
            '#include <qerrormessage.h>' \
            'void f(QWidget *parent) { registry().Run(QStringLiteral("acHosp"), parent); }' \
            'void f(QWidget *owner) { Registry &r = registry(); r.Pick(QStringLiteral("DOCTOR"), owner); }' \
            'void f() { if (const auto show = registry().Link(links::ShowProtocol)) show(QString(), QString()); }'; do
  plant core/routines/DispensaryRows.cpp routine-box "$line"
  plant core/routines/ScheduleScriptRoutines.cpp routine-box "$line"
done
plant core/routines/RightCheck.cpp routine-box 'void f() { platform::ui::error(QStringLiteral("x")); }'
touch "$work/src/registers/InsuredRoutinesHelp.cpp"
plant registers/InsuredRoutinesHelp.cpp routine-box '#include "platform/ui/Messages.h"'
rm -f "$work/src/registers/InsuredRoutinesHelp.cpp"
# A helper of one's own: a header that includes a box header, included by
# a header a routine includes.
printf '#pragma once\n#include "platform/ui/kit/Questions.h"\ninline bool sure() { return true; }\n' \
  >"$work/src/outpatient/OwnQuestion.h"
printf '#pragma once\n#include "outpatient/OwnQuestion.h"\n' >"$work/src/outpatient/OwnHelpers.h"
plant outpatient/HospListRoutines.cpp routine-box '#include "outpatient/OwnHelpers.h"'
plant core/routines/DispensaryRows.h routine-box '#include "outpatient/OwnHelpers.h"'
rm -f "$work/src/outpatient/OwnQuestion.h" "$work/src/outpatient/OwnHelpers.h"

# Windowless by shape, whatever the name: a file of core/ or a feature
# library that declares no widget class, defines no member of one, builds,
# shows or registers no window and works on no widget handed to it. Each way
# to a box planted in one is refused under routine-box (and listed by
# --list-windowless), a window opened through the registry with no widget of
# the caller's to open it over among them.
# listed FILE LINE [no]: LINE appended to FILE (made when missing) is
# refused, or with "no" passes.
listed() {
  local file="$work/src/$1"
  [ -f "$file" ] && cp "$file" "$work/saved" || rm -f "$work/saved"
  printf '%s\n' "$2" >>"$file"
  case "${3:-}" in
    no) later passes "$1 refused as windowless for: $2" ;;
    list) later listed_in "$1" "$2" ;;
    *) later refused "a box planted in $1: $2" "$1: routine-box:" ;;
  esac
  if [ -f "$work/saved" ]; then cp "$work/saved" "$file"; else rm -f "$file"; fi
  return 0
}
# listed_in FILE LINE COPY: refused, and listed by --list-windowless.
listed_in() {
  refused "a box planted in $1: $2" "$1: routine-box:" "$3" || return 1
  local list
  list="$("$check" "$3" --list-windowless 2>&1)"
  grep -q "^$1|" <<<"$list" && return 0
  echo "FAIL: $1 is not listed"; echo "$list"; return 1
}
for line in 'void f() { platform::ui::information(QStringLiteral("x")); }' \
            'void f(const platform::ui::Message &m) { platform::ui::messages().show(m); }' \
            'void f() { ShowApplicationError(QStringLiteral("x")); }' \
            'bool f(const platform::db::ApplyResult &r) { return routines::ShowWriteError(r); }' \
            'bool f() { return routines::CheckRight({&TUserInfo::DISP_EDIT}); }' \
            'bool f() { return platform::ui::kit::askOkCancel(QString(), platform::ui::MessageButton::Ok); }' \
            'QString f() { return QInputDialog::getText(nullptr, QString(), QString()); }' \
            'QString f() { return QFileDialog::getOpenFileName(); }' \
            'void f(QWidget *parent) { platform::ui::error(QString(), QString()); }' \
            '#include "platform/ui/Messages.h"' \
            '#include "core/RightBoxes.h"' \
            '#include "platform/ui/kit/WaitCursor.h"' \
            '#include <QMessageBox>' \
            '#include <qlineedit.h>' \
            '#include <qerrormessage.h>' \
            'void f() { registry().Run(QStringLiteral("acHosp"), nullptr); }' \
            'bool f() { return registry().CommandFor(QStringLiteral("acHosp"))(nullptr); }' \
            'void f(const QString &t) { if (const auto show = registry().Link(links::ShowProtocol)) show(t, t); }' \
            'void f(const QString &t) { auto &r = registry(); if (const auto show = r.Link(links::ShowProtocol)) show(t, t); }'; do
  # Alternately a feature library's file and core's.
  if [ "${toggle:-0}" = 0 ]; then listed exchange/ExchangePackages.cpp "$line"; toggle=1
  else listed core/RegistryRules.cpp "$line"; toggle=0; fi
done
listed core/NewlyAdded.cpp 'void f() { platform::ui::warning(QStringLiteral("x")); }' list
# A helper of one's own that shows a box is refused where it shows it; a
# header of one's own that brings a box header, where it is included.
printf '#pragma once\nvoid tellUser(const QString &text);\n' >"$work/src/exchange/OwnTell.h"
listed exchange/OwnTell.cpp '#include "exchange/OwnTell.h"
#include "platform/ui/Messages.h"
void tellUser(const QString &text) { platform::ui::information(text); }'
listed exchange/OwnTell.h '#include "platform/ui/kit/Questions.h"'
rm -f "$work/src/exchange/OwnTell.h"
# Not windowless: a window's own files, the registration that opens windows,
# a delegate, a function working on a widget handed to it; and a box handed
# back is no box shown.
listed houses/RegisterHouses.cpp 'void f() { platform::ui::information(QString()); }' no
listed "$(grep -l 'THousesOnDistrictsFM::' "$work/src"/houses/*.cpp | head -1 | sed "s#$work/src/##")" \
  'void f() { platform::ui::information(QString()); }' no
listed exchange/OwnDelegate.cpp '#include <QStyledItemDelegate>
class OwnDelegate : public QStyledItemDelegate {};
void f() { platform::ui::information(QString()); }' no
listed exchange/OwnField.cpp '#include <QLineEdit>
void f(QLineEdit *e) { platform::ui::information(e->text()); }' no
listed exchange/ExchangePackages.cpp 'platform::ui::Message f() { return platform::ui::informationBox(QStringLiteral("x")); }' no
# A window's print helper opens the print window over the window handed to
# it; the data module's login is the program's, as its boxes are.
listed exchange/ExchangePackages.cpp 'bool f(QWidget *owner) { const auto print = registry().Link(links::PrintReportDocument); return print && print(owner, QString(), {}); }' no
listed core/RegistryRules.cpp 'bool f(TDatamod &dm) { const auto login = registry().Link(links::LoginProcedure); return login && login(dm); }' no
# plant_base WHAT LINE: a window base of its own put into core (not looked
# at itself), and a window on it in houses/: refused in houses/.
plant_base() {
  local base="$work/src/core/TDatamod.h" file="$work/src/houses/HouseLists.h"
  cp "$base" "$work/saved-base"
  cp "$file" "$work/saved"
  printf '%s\n' "$2" >>"$base"
  printf '%s\n' "$3" >>"$file"
  later refused "a window on $1" "houses/HouseLists.h: dialog-base:"
  cp "$work/saved-base" "$base"
  cp "$work/saved" "$file"
}
plant_base "a QDialog of its own" 'class OwnDialogBase : public QDialog {};' 'class TfmHouses2 : public OwnDialogBase {};'
plant_base "a QMainWindow two classes down" 'class Main1 : public QMainWindow {}; class Main2 : public Main1 {};' \
  'class TfmHouses2 final : public core::Main2 {};'
plant_base "a QWidget of its own" 'class PanelBase : public QWidget {};' 'class TfmHouses2 : public PanelBase {};'
# Every Qt window class is a root, however reached: through an alias, a
# template base, behind an export macro; a class of its own named like the
# kit's is not the kit.
for line in 'class TfmWizard : public QWizard {};' \
            'class TfmProgress : public QProgressDialog {};' \
            'class TfmAsk : public QInputDialog {};' \
            'class TfmFiles : public QFileDialog {};' \
            'class TfmBox : public QMessageBox {};' \
            'class HOUSES_EXPORT TfmExported : public QDialog {};' \
            'class Q_DECL_EXPORT TfmExported2 final : public QMainWindow {};' \
            'using HouseDialog = QDialog; class TfmAliased : public HouseDialog {};' \
            'typedef QWizard HouseWizard; class TfmTypedef : public HouseWizard {};' \
            'template <class B> class Mixin : public B {}; class TfmMixed : public Mixin<QDialog> {};' \
            'namespace houses { class Window : public QDialog {}; class TfmOwn : public Window {}; }' \
            'namespace kit { class Window : public QDialog {}; } class TfmOwnKit : public kit::Window {};' \
            'namespace platform::ui { class GridWindow : public QProgressDialog {}; } class TfmOwnGrid : public platform::ui::GridWindow {};'; do
  plant houses/HouseLists.h dialog-base "$line"
done
plant_base "an alias of QDialog in another file" 'using OwnDialogAlias = QDialog;' 'class TfmHouses2 : public OwnDialogAlias {};'
plant_base "a kit-named class of its own in another file" 'namespace platform::ui::kitchen { class Window : public QWizard {}; }' \
  'class TfmHouses2 : public platform::ui::kitchen::Window {};'

# The main window's own library may read its card; a comment is not code;
# a library's tests are not looked at; a window shows boxes, and a routine
# may hand one back (its types' header); core's box halves (the right check
# that windows call) may show one, and core's routines are held to no other
# rule.
# A key read from another list, an alias of the same name in another
# function, the key written into a new row, another value of the patient;
# a window on the kit's bases; a widget on a panel base.
for ok in 'patients/TfmMain.cpp|int k() { return Datamod->cdsPatient->FieldByName("IDP").AsInteger(); }' \
          'patients/TfmMain.cpp|ClientDataSet *l(TDatamod &dm) { return dm.dataSet(QStringLiteral("cdsPatient")); }' \
          'core/CurrentPatient.cpp|int k(TDatamod &dm) { return dm.cdsPatient->FieldByName("IDP").AsInteger(); }' \
          'houses/HouseLists.cpp|int b(TDatamod &dm) { ClientDataSet *p = dm.cdsVisit; return p->FieldByName("IDP").AsInteger(); }' \
          'houses/HouseLists.cpp|QDate b(TDatamod &dm) { return currentPatient().RowOf(dm).Birthday(); } // not from cdsPatient itself' \
          'houses/HouseLists.cpp|ClientDataSet *c(TDatamod &dm) { return dm.dataSet(QStringLiteral("cdsPatientConstParams")); } /* cdsPatient */' \
          'houses/HouseLists.h|class TfmHouses2 : public platform::ui::kit::GridWindow {}; class Panel2 : public MorbidityFrame {};' \
          'houses/HouseLists.cpp|// no keyPressEvent override here: void keyPressEvent(QKeyEvent *)' \
          'houses/THousesOnDistrictsFM.cpp|void f() { platform::ui::error(QStringLiteral("x")); }' \
          'outpatient/HospListRoutines.cpp|platform::ui::Message f() { platform::ui::Message m; m.text = QStringLiteral("ui::error(x)"); return m; }' \
          'outpatient/HospListRoutines.cpp|// a routine no longer calls platform::ui::error( itself' \
          'core/RightBoxes.cpp|void f() { platform::ui::error(QStringLiteral("x")); }' \
          'houses/HouseLists.h|namespace houses { using namespace platform::ui::kit; class TfmHouses3 : public GridWindow {}; }' \
          'houses/HouseLists.h|using HouseGrid = platform::ui::kit::GridWindow; class TfmHouses4 : public HouseGrid {};' \
          'core/routines/DispensaryRows.cpp|#include "platform/ui/MessageTypes.h"' \
          'core/routines/VisitRoutines.cpp|void X::keyPressEvent(QKeyEvent *e) {}' \
          "$(ls "$work/src/houses/tests/"*.cpp | head -1 | sed "s#$work/src/##")|bool T::eventFilter(QObject *, QEvent *) { return false; }" \
          "$(ls "$work/src/houses/tests/"*.cpp | head -1 | sed "s#$work/src/##")|int k(TDatamod &dm) { return dm.cdsPatient->FieldByName(\"IDP\").AsInteger(); }"; do
  file="$work/src/${ok%%|*}"
  cp "$file" "$work/saved"
  printf '%s\n' "${ok#*|}" >>"$file"
  later passes "${ok%%|*} refused for what it may hold"
  cp "$work/saved" "$file"
done
settle

# A line added to the baseline for a new offence is refused, and so is a
# count raised, in the working tree or committed, whatever is changed with
# it; --shrink does not take either in.
baseline="$work/src/scripts/kit-baseline.txt"
head="$(git_in rev-parse HEAD)"
expect_list_refusal() {
  out="$("$check" "$work/src" 2>&1)"
  [ $? -eq 1 ] && grep -qF "$2" <<<"$out" || { echo "FAIL: $1 is not refused:"; echo "$out"; exit 1; }
}
echo 'void X::keyPressEvent(QKeyEvent *e) {}' >>"$work/src/houses/HouseLists.cpp"
echo 'key-press|houses/HouseLists.cpp|1' >>"$baseline"
expect_list_refusal "a line added to the baseline" \
  'kit-baseline.txt: "key-press|houses/HouseLists.cpp|1" was not in the list before'
"$check" "$work/src" --shrink >/dev/null
grep -qF 'houses/HouseLists.cpp' "$baseline" || { echo "FAIL: --shrink took out a line the history refuses"; exit 1; }
git_in commit -qam "A window of its own keys"
expect_list_refusal "a line added to the baseline in a commit" \
  'kit-baseline.txt: commit '"$(git_in rev-parse --short=12 HEAD)"' adds "key-press|houses/HouseLists.cpp|1"'
# … also when a later commit shrinks the list, and whatever else is edited with it.
sed -i '/^event-filter|/d' "$baseline"
git_in commit -qam "Shrunk"
expect_list_refusal "a line added in an earlier commit" 'adds "key-press|houses/HouseLists.cpp|1"'
git_in reset -q --hard "$head"
raised="$(grep -m1 '^dialog-base|' "$baseline")"
file="${raised#dialog-base|}"; file="${file%|*}"
echo 'class TfmOneMore : public QDialog {};' >>"$work/src/$file"
sed -i "s#^$raised\$#${raised%|*}|$(( ${raised##*|} + 1 ))#" "$baseline"
expect_list_refusal "a count raised in the baseline" "was not in the list before"
git_in commit -qam "One more window"
expect_list_refusal "a count raised in a commit" "adds \"${raised%|*}|$(( ${raised##*|} + 1 ))\""
git_in reset -q --hard "$head"

# A merge whose first parent is the side branch: the main line took a line
# out, the side kept it, and the merge keeps it too. Against its first
# parent nothing changed; against the other it brings the line back.
git_in checkout -q -b side
echo '// a side change' >>"$work/src/houses/HouseLists.cpp"
git_in commit -qam "A side change"
git_in checkout -q -
taken="$(grep -m1 '^key-press|' "$baseline")"
taken_file="${taken#key-press|}"; taken_file="${taken_file%|*}"
perl -0pi -e 's/\bvoid\s+(\w+::)?keyPressEvent\s*\(/void $1keyPressGone(/g' "$work/src/$taken_file"
"$check" "$work/src" --shrink >/dev/null
git_in commit -qam "Keys onto the kit"
git_in checkout -q side
git_in merge -q --no-ff --no-commit - >/dev/null 2>&1
git_in checkout "$head" -- "$baseline" "$work/src/$taken_file"
git_in commit -qm "Merged, the line kept"
expect_list_refusal "a line brought back by a merge from the side" \
  'kit-baseline.txt: commit '"$(git_in rev-parse --short=12 HEAD)"' adds "'"$taken"'"'
git_in checkout -q -
git_in reset -q --hard "$head"
git_in branch -q -D side

# A count lowered by hand, or a line taken out, while the file still holds
# the offences: the offences are refused.
sed -i "s#^$raised\$#${raised%|*}|$(( ${raised##*|} - 1 ))#" "$baseline"
expect_list_refusal "a line lowered below the file's count" "$file: dialog-base: ${raised##*|}, the baseline allows"
git_in commit -qam "Lowered"
expect_list_refusal "a line lowered below the file's count, committed" "$file: dialog-base: ${raised##*|}, the baseline allows"
git_in reset -q --hard "$head"

# The file's windows moved onto the kit: its line is stale until shrunk,
# and --shrink writes it out; the shrink committed passes.
perl -0pi -e 's/\bclass\s+(\w+)\s*(final\s*)?:\s*public\s+QDialog\b/class $1 : public platform::ui::kit::Window/g' \
  "$work/src/$file"
expect_list_refusal "a stale baseline line" "$file: dialog-base: 0 now, the baseline still says ${raised##*|}"
"$check" "$work/src" --shrink >/dev/null
grep -qF "dialog-base|$file|" "$baseline" && { echo "FAIL: --shrink kept the stale line"; exit 1; }
"$check" "$work/src" >/dev/null || { echo "FAIL: the shrunk baseline is refused:"; "$check" "$work/src"; exit 1; }
git_in commit -qam "Onto the kit"
"$check" "$work/src" >/dev/null || { echo "FAIL: the shrink committed is refused:"; "$check" "$work/src"; exit 1; }
git_in reset -q --hard "$head"

# Without the history the check fails, and says why: a shallow clone, no git.
git clone -q --depth 1 "file://$work/src" "$work/shallow" 2>/dev/null
out="$("$check" "$work/shallow" 2>&1)"
[ $? -eq 1 ] && grep -qF "the clone is shallow" <<<"$out" || { echo "FAIL: a shallow clone passes:"; echo "$out"; exit 1; }
rm -rf "$work/src/.git"
out="$("$check" "$work/src" 2>&1)"
[ $? -eq 1 ] && grep -qF "no git history" <<<"$out" || { echo "FAIL: a tree without history passes:"; echo "$out"; exit 1; }

echo "the kit holds, and planted offences are refused"
