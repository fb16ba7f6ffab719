#!/usr/bin/env bash
# The kit check passes on the tree as it is; planted in a copy, each thing
# it refuses is refused by name, and a baseline line left above what a file
# now holds is refused as stale.
#   check-kit-test.sh SOURCE_DIR
set -uo pipefail
check="$(dirname "$0")/../check-kit.py"
src="$(cd "${1:?source folder}" && pwd)"

out="$("$check" "$src" 2>&1)" || { echo "FAIL: the tree as it is is refused:"; echo "$out"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
(cd "$src" && find . -path './build*' -prune -o -path './.git' -prune -o -type f \
   \( -name '*.h' -o -name '*.cpp' -o -name CMakeLists.txt -o -name kit-baseline.txt \) -print0 |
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

# The main window's own library may read its card; a comment is not code;
# a library's tests are not looked at.
for ok in 'patients/TfmMain.cpp|int k() { return Datamod->cdsPatient->FieldByName("IDP").AsInteger(); }' \
          'houses/HouseLists.cpp|// no keyPressEvent override here: void keyPressEvent(QKeyEvent *)' \
          "$(ls "$work/src/houses/tests/"*.cpp | head -1 | sed "s#$work/src/##")|bool T::eventFilter(QObject *, QEvent *) { return false; }"; do
  file="$work/src/${ok%%|*}"
  cp "$file" "$work/saved"
  printf '%s\n' "${ok#*|}" >>"$file"
  out="$("$check" "$work/src" 2>&1)" || { echo "FAIL: ${ok%%|*} refused for what it may hold:"; echo "$out"; exit 1; }
  cp "$work/saved" "$file"
done

# A baseline line above what its file holds is stale until shrunk.
echo 'key-press|houses/HouseLists.cpp|3' >>"$work/src/scripts/kit-baseline.txt"
out="$("$check" "$work/src" 2>&1)"
[ $? -eq 1 ] && grep -qF "houses/HouseLists.cpp: key-press: 0 now, the baseline still says 3" <<<"$out" \
  || { echo "FAIL: a stale baseline line is not refused:"; echo "$out"; exit 1; }
"$check" "$work/src" --shrink >/dev/null
grep -qF 'houses/HouseLists.cpp' "$work/src/scripts/kit-baseline.txt" && { echo "FAIL: --shrink kept the stale line"; exit 1; }
"$check" "$work/src" >/dev/null || { echo "FAIL: the shrunk baseline is refused"; exit 1; }

echo "the kit holds, and planted offences are refused"
