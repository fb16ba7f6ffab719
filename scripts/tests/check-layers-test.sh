#!/usr/bin/env bash
# The layer check passes on the tree as it is and fails, naming the file or
# target, on a wrong include or link planted in a copy of it; another
# library's api/ header or target planted the same way passes.
#   check-layers-test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
check="$(dirname "$0")/../check-layers.py"
src="$(cd "${1:?source folder}" && pwd)"
build="${2:?build folder}"

out="$("$check" "$src" "$build" 2>&1)" || { echo "FAIL: the tree as it is is refused:"; echo "$out"; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
# A copy of the code alone (no build folders), and of the link list.
(cd "$src" && find . -path './build*' -prune -o -path './.git' -prune -o -type f \
   \( -name '*.h' -o -name '*.cpp' -o -name CMakeLists.txt -o -name 'feature-cycles.txt*' \) -print0 |
   tar --null -T - -cf - | (mkdir -p "$work/src" && tar -xf - -C "$work/src"))
mkdir -p "$work/build"
sed "s#|$src#|$work/src#" "$build/layer-links.txt" >"$work/build/layer-links.txt"

# expect_refusal WHAT PATTERN: the check must fail and print PATTERN.
expect_refusal() {
  out="$("$check" "$work/src" "$work/build" 2>&1)"
  rc=$?
  if [ $rc -ne 1 ]; then echo "FAIL: with $1 the check answered $rc:"; echo "$out"; exit 1; fi
  if ! grep -qF "$2" <<<"$out"; then echo "FAIL: with $1 the check does not say \"$2\":"; echo "$out"; exit 1; fi
}

# The list of cycles is held by its history: the copy gets one.
git_in() { git -C "$work/src" -c user.name=check -c user.email=check@localhost "$@"; }
git_in init -q && git_in add -A && git_in commit -qm "The tree as it is" ||
  { echo "FAIL: the copy cannot be committed"; exit 1; }
"$check" "$work/src" "$work/build" >/dev/null || { echo "FAIL: the copy is refused before anything is planted"; exit 1; }

planted="$work/src/core/TDatamod.cpp"
cp "$planted" "$work/saved"
echo '#include "patients/TfmMain.h"' >>"$planted"
expect_refusal "core including the main window" \
  "core/TDatamod.cpp:$(wc -l <"$planted"): includes \"patients/TfmMain.h\": core core/ must not depend on feature library patients/"
cp "$work/saved" "$planted"

planted="$work/src/platform/text/CodePage.cpp"
cp "$planted" "$work/saved"
echo '#include "core/TDatamod.h"' >>"$planted"
expect_refusal "platform including core" "platform/text/CodePage.cpp"
cp "$work/saved" "$planted"

# Another library's window: refused; its api/ header: accepted.
planted="$work/src/references/ReferenceBooks.cpp"
cp "$planted" "$work/saved"
echo '#include "patients/TfmMain.h"' >>"$planted"
expect_refusal "one feature library including another's window" \
  "feature library references/ must not depend on feature library patients/ beyond its api/"
cp "$work/saved" "$planted"
# (in a library the other one does not reach back: that would make a pair)
planted="$work/src/houses/HouseLists.cpp"
cp "$planted" "$work/saved"
echo '#include "patients/api/MainWindowLinks.h"' >>"$planted"
out="$("$check" "$work/src" "$work/build" 2>&1)" ||
  { echo "FAIL: an include of another library's api/ header is refused:"; echo "$out"; exit 1; }
cp "$work/saved" "$planted"

# A feature library's tests keep its layer too: the program is assembled in app/tests/.
planted="$(ls "$work/src/houses/tests/"*.cpp | head -1)"
cp "$planted" "$work/saved"
echo '#include "references/TReferencesFM.h"' >>"$planted"
expect_refusal "a feature library's test including another's window" \
  "feature library houses/ must not depend on feature library references/ beyond its api/"
cp "$work/saved" "$planted"

# Another library's window reached by a path that climbs or does not start
# at the root: refused, though it names no top folder first.
for line in '#include "../patients/TfmMain.h"' '#include "./../patients/TfmMain.h"' \
            '#include "api/../../patients/TfmMain.h"' '#include <../patients/TfmMain.h>' \
            '#include "..\\patients\\TfmMain.h"' '#include "/patients/TfmMain.h"'; do
  planted="$work/src/references/ReferenceBooks.cpp"
  cp "$planted" "$work/saved"
  printf '%s\n' "$line" >>"$planted"
  expect_refusal "$line" "an include starts at the project root"
  cp "$work/saved" "$planted"
done
# (the same from an api header)
planted="$work/src/references/api/ReferenceLinks.h"
cp "$planted" "$work/saved"
echo '#include "../TReferencesFM.h"' >>"$planted"
expect_refusal "an api header climbing to its library's window" "an include starts at the project root"
cp "$work/saved" "$planted"

# An api header over its own library's window: refused.
planted="$work/src/references/api/ReferenceLinks.h"
cp "$planted" "$work/saved"
echo '#include "references/TReferencesFM.h"' >>"$planted"
expect_refusal "an api header including its library's window" \
  "api folder references/api/ must not depend on references/ beyond its api/"
cp "$work/saved" "$planted"

# Two api folders including each other: refused as a cycle. (One way
# only, between libraries of which one already reaches the other.)
saved_other="$work/saved-other"
planted="$work/src/visits/api/VisitEditorLinks.h"
other="$work/src/patients/api/MainWindowLinks.h"
cp "$planted" "$work/saved"
cp "$other" "$saved_other"
echo '#include "patients/api/MainWindowLinks.h"' >>"$planted"
"$check" "$work/src" "$work/build" >/dev/null ||
  { echo "FAIL: one api header including another is refused"; exit 1; }
echo '#include "visits/api/VisitEditorLinks.h"' >>"$other"
expect_refusal "two api headers including each other" "api cycle: patients/api -> visits/api -> patients/api"
cp "$work/saved" "$planted"
cp "$saved_other" "$other"

# Core's tests keep core's layer.
planted="$(ls "$work/src/core/tests/"*.cpp | head -1)"
cp "$planted" "$work/saved"
echo '#include "references/ReferenceBooks.h"' >>"$planted"
expect_refusal "core's tests including a feature library" \
  "must not depend on feature library references/"
cp "$work/saved" "$planted"

cp "$work/build/layer-links.txt" "$work/saved"
sed -i 's/^\(references|[^|]*|[^|]*|\)/\1patients;/' "$work/build/layer-links.txt"
expect_refusal "references linking patients" "target references links patients"
cp "$work/saved" "$work/build/layer-links.txt"
sed -i 's/^\(schedule|[^|]*|[^|]*|\)/\1patients_api;/' "$work/build/layer-links.txt"
"$check" "$work/src" "$work/build" >/dev/null || { echo "FAIL: schedule linking patients_api is refused"; exit 1; }
cp "$work/saved" "$work/build/layer-links.txt"
sed -i 's/^\(references_api|[^|]*|[^|]*|\)/\1patients_api;/; s/^\(patients_api|[^|]*|[^|]*|\)/\1references_api;/' \
  "$work/build/layer-links.txt"
expect_refusal "two api targets linking each other" "api cycle: patients/api -> references/api -> patients/api"
sed -i 's/^\(references_api|[^|]*|[^|]*|\)/\1references;/' "$work/saved"
cp "$work/saved" "$work/build/layer-links.txt"
expect_refusal "an api target linking its library" \
  "target references_api links references: api folder references/api/ must not depend on references/ beyond its api/"
sed -i 's/^\(references_api|[^|]*|[^|]*|\)references;/\1/' "$work/saved"
sed -i 's/^\(core|[^|]*|[^|]*|\)/\1Qt6::Widgets;/' "$work/saved"
cp "$work/saved" "$work/build/layer-links.txt"
expect_refusal "core linking Qt widgets" "target core links Qt6::Widgets: core is windowless"

sed "s#|$src#|$work/src#" "$build/layer-links.txt" >"$work/build/layer-links.txt"
# Two libraries that come to need each other: refused, though each edge
# alone is allowed, and still refused with their edges added to the list.
planted="$work/src/registers/FullListRoutines.cpp"
other="$work/src/statforms/PassportFills.cpp"
cycles="$work/src/scripts/feature-cycles.txt"
cp "$planted" "$work/saved-a"
cp "$other" "$work/saved-b"
cp "$cycles" "$work/saved-cycles"
echo '#include "statforms/api/StatFormLinks.h"' >>"$planted"
"$check" "$work/src" "$work/build" >/dev/null || { echo "FAIL: one library reaching another's api is refused"; exit 1; }
echo '#include "registers/api/InsuredRefreshLink.h"' >>"$other"
expect_refusal "two libraries reaching each other" "libraries registers/ and statforms/ need each other"
printf 'registers>statforms\nstatforms>registers\n' >>"$cycles"
expect_refusal "a new pair added to the list" 'feature-cycles.txt: "registers>statforms" was not in the list before'
"$check" "$work/src" "$work/build" --shrink >/dev/null
expect_refusal "a new pair added to the list and shrunk" 'feature-cycles.txt: "registers>statforms" was not in the list before'
cp "$work/saved-a" "$planted"
cp "$work/saved-b" "$other"
cp "$work/saved-cycles" "$cycles"

# Three libraries in a ring, no two of them reaching each other: refused.
planted="$work/src/statforms/PassportFills.cpp"
other="$work/src/classifiers/TfmDetInv.cpp"
cp "$planted" "$work/saved-a"
cp "$other" "$work/saved-b"
echo '#include "classifiers/api/ClassifierLinks.h"' >>"$planted"
echo '#include "reports/api/ReportLinks.h"' >>"$other"
expect_refusal "a ring of three libraries" "a cycle of feature libraries: classifiers/ -> reports/ -> statforms/ -> classifiers/"
cp "$work/saved-a" "$planted"
cp "$work/saved-b" "$other"

# Four new libraries in a ring, none reaching another but the next: refused.
for pair in ringa:ringb ringb:ringc ringc:ringd ringd:ringa; do
  from="${pair%%:*}" to="${pair#*:}"
  mkdir -p "$work/src/$from/api"
  touch "$work/src/$from/CMakeLists.txt" "$work/src/$from/api/Link.h"
  echo "#include \"$to/api/Link.h\"" >"$work/src/$from/Window.cpp"
done
expect_refusal "a ring of four libraries" "a cycle of feature libraries: ringa/ -> ringb/ -> ringc/ -> ringd/ -> ringa/"
rm -rf "$work/src/ringa" "$work/src/ringb" "$work/src/ringc" "$work/src/ringd"

# A listed edge that no longer lies on a cycle is refused until shrunk.
echo 'houses>schedule' >>"$cycles"
expect_refusal "a listed edge not on a cycle" "houses/ -> schedule/ no longer lies on a cycle"
cp "$work/saved-cycles" "$cycles"
"$check" "$work/src" "$work/build" >/dev/null || { echo "FAIL: the list put back is refused"; exit 1; }

# The list only shrinks by its history: a pair added with its edges in a
# commit is refused, also after a later commit; a line taken out committed
# (its edge gone) passes.
head="$(git_in rev-parse HEAD)"
echo '#include "statforms/api/StatFormLinks.h"' >>"$work/src/registers/FullListRoutines.cpp"
echo '#include "registers/api/InsuredRefreshLink.h"' >>"$work/src/statforms/PassportFills.cpp"
printf 'registers>statforms\nstatforms>registers\n' >>"$cycles"
git_in commit -qam "Registers and forms need each other"
expect_refusal "a pair added in a commit" "feature-cycles.txt: commit $(git_in rev-parse --short=12 HEAD) adds \"registers>statforms\""
echo '// nothing more' >>"$work/src/houses/HouseLists.cpp"
git_in commit -qam "Later"
expect_refusal "a pair added in an earlier commit" 'adds "registers>statforms"'
git_in reset -q --hard "$head"

# Without the history the check fails, and says why.
git clone -q --depth 1 "file://$work/src" "$work/shallow" 2>/dev/null
sed "s#|$work/src#|$work/shallow#" "$work/build/layer-links.txt" >"$work/shallow-links.txt"
mkdir -p "$work/shallow-build" && mv "$work/shallow-links.txt" "$work/shallow-build/layer-links.txt"
out="$("$check" "$work/shallow" "$work/shallow-build" 2>&1)"
[ $? -eq 1 ] && grep -qF "the clone is shallow" <<<"$out" || { echo "FAIL: a shallow clone passes:"; echo "$out"; exit 1; }
rm -rf "$work/src/.git"
expect_refusal "a tree without history" "no git history"

echo "the layers hold, and planted wrong edges are refused"
