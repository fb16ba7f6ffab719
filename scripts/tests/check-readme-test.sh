#!/usr/bin/env bash
# The README's commands can all run, and the check fails naming the command
# when a script the README shows is renamed or a tool is missing, when a
# command ends programs by name, or stops a job nothing started.
#   check-readme-test.sh SOURCE_DIR BUILD_DIR
set -uo pipefail
source_dir="${1:?source folder}"
build="${2:?build folder}"
check="$source_dir/scripts/check-readme-commands.py"

out="$("$check" "$source_dir/README.md" "$source_dir" "$build" 2>&1)" || {
  echo "FAIL: the README shows commands that cannot run:"; echo "$out"; exit 1; }
echo "$out"

tmp="$(mktemp -d)"
trap 'rm -rf "$tmp"' EXIT
mkdir -p "$tmp/scripts" "$tmp/build/app"
printf '#!/bin/sh\n' >"$tmp/scripts/run.sh"
printf '#!/bin/sh\n' >"$tmp/build/app/Vellor"
chmod +x "$tmp/scripts/run.sh" "$tmp/build/app/Vellor"
printf 'not run\n' >"$tmp/scripts/plain.sh"
cat >"$tmp/README.md" <<'MD'
Text with `scripts/renamed.sh` in prose only.

    VELLOR_ADMIN_PASSWORD=x xvfb-run -a scripts/run.sh   # fine
    build/app/Vellor --home DIR &
    scripts/test.sh -R Ini

```
DISPLAY=:1 no-such-tool-here -window root | sort
scripts/plain.sh
kill %1
kill %2
pkill -x Vellor
```
MD
out="$("$check" "$tmp/README.md" "$tmp" "$tmp/build" 2>&1)"
rc=$?
if [ $rc -ne 1 ]; then echo "FAIL: the check answered $rc on a README with broken commands:"; echo "$out"; exit 1; fi
for expected in "README.md:5: scripts/test.sh is not there" "README.md:8: no-such-tool-here is not installed" \
                "README.md:9: scripts/plain.sh is not executable" "README.md:11: %2 names no job the README started" \
                "README.md:12: pkill ends other users' programs too"; do
  grep -qF "$expected" <<<"$out" || { echo "FAIL: missing «$expected» in:"; echo "$out"; exit 1; }
done
if [ "$(grep -c . <<<"$out")" -ne 5 ]; then echo "FAIL: more than the five broken commands named:"; echo "$out"; exit 1; fi
echo "the check names a renamed script, a missing tool, a file that cannot run, a job never started and a kill by name"
